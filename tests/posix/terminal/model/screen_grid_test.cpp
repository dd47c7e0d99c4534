// The grid beneath the screen model: its packed cells give back every pen and every mark, the
// side store of marks stays bounded while cells that moves copied keep theirs, and a row erased
// whole reads as its blank up to where it is written again.
#include "platform/posix/terminal/screen_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/terminal/screen_model.h"
#include "same_pen.h"

namespace tolvane::posix {
namespace {

CellColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return CellColor{ColorKind::kRgb, 0, r, g, b}; }
CellColor Indexed(uint8_t index) { return CellColor{ColorKind::kIndexed, index, 0, 0, 0}; }

// Pens whose fields sit next to each other in the packed words: a field that spills into its
// neighbour, or a cell flag that lands in a pen bit, changes one of them.
std::vector<CellPen> Pens() {
  std::vector<CellPen> pens;
  pens.push_back(CellPen{});
  CellPen all{true, 3, true, true, true, true, Rgb(255, 255, 255), Rgb(255, 255, 255)};
  pens.push_back(all);
  pens.push_back(CellPen{false, 1, false, false, false, false, Indexed(255), Indexed(0)});
  pens.push_back(CellPen{true, 0, false, false, false, true, Rgb(1, 2, 3), CellColor{}});
  pens.push_back(CellPen{false, 2, true, false, true, false, CellColor{}, Rgb(254, 0, 128)});
  pens.push_back(CellPen{false, 3, false, true, false, false, Indexed(7), Rgb(0, 0, 1)});
  return pens;
}

TEST(ScreenGrid, EveryPenAndFlagComesBackFromItsCell) {
  ScreenGrid grid;
  grid.Resize(3, 4);
  for (const CellPen& pen : Pens()) {
    GridPen packed = PackPen(pen);
    EXPECT_TRUE(SamePen(UnpackPen(packed), pen));
    EXPECT_EQ(packed.Back & kCellFlags, 0u) << "a pen that sets a cell's flag";
    for (bool isProtected : {false, true}) {
      grid.PutSingle(0, 0, 0x65e5, true, packed, isProtected);  // wide, its half at column 1
      grid.PutSingle(0, 3, 'x', false, packed, isProtected);
      const uint32_t marked[kCellChars] = {'e', 0x301, 0x302, 0x303, 0x304, 0x305};
      grid.Put(1, 0, marked, 1, packed, isProtected);
      for (const GridCell* cell : {grid.At(0, 0), grid.At(0, 1), grid.At(0, 3), grid.At(1, 0)}) {
        EXPECT_TRUE(SamePen(UnpackPen(GridPen{cell->Front, cell->Back}), pen));
        EXPECT_EQ((cell->Back & kCellProtected) != 0, isProtected);
      }
      EXPECT_EQ(grid.At(0, 0)->Back & (kCellWide | kCellTwo), kCellWide | kCellTwo);
      EXPECT_EQ(grid.At(0, 1)->Char, kRightHalf);
      EXPECT_EQ(grid.At(0, 3)->Back & (kCellWide | kCellTwo | kCellMarks), 0u);
      uint32_t chars[kCellChars];
      ASSERT_EQ(grid.Chars(*grid.At(1, 0), chars), kCellChars);
      EXPECT_EQ(std::vector<uint32_t>(chars, chars + kCellChars),
                std::vector<uint32_t>(marked, marked + kCellChars));
      // An erase leaves the pen and no flag of the cell before it.
      grid.Erase(GridRect{0, 2, 0, 4}, packed, false);
      EXPECT_EQ(grid.At(1, 0)->Back & kCellFlags, 0u);
      EXPECT_TRUE(SamePen(UnpackPen(GridPen{grid.At(1, 2)->Front, grid.At(1, 2)->Back}), pen));
    }
  }
}

// Every cell of a screen gets a character with marks of its own, again and again, while moves of
// part of a row copy some of them: the store stays within a bound, and every cell reads its own
// marks, the copies too.
TEST(ScreenGrid, MarksStayBoundedAndKeptThroughCompaction) {
  constexpr int kRows = 6;
  constexpr int kCols = 7;
  ScreenGrid grid;
  grid.Resize(kRows, kCols);
  GridPen pen = PackPen(CellPen{});
  std::vector<uint32_t> expected(kRows * kCols, 0);  // each cell's mark
  size_t most = 0;
  for (uint32_t round = 0; round < 3000; ++round) {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        uint32_t mark = 0x300 + (round * 31 + static_cast<uint32_t>(r * kCols + c)) % 0x70;
        const uint32_t chars[kCellChars] = {'a', mark, 0, 0, 0, 0};
        // (Row 0 keeps its marks through hundreds of compactions, the others through a few.)
        bool writes = r == 0 ? round % 1000 == 7 : (round + static_cast<uint32_t>(r)) % 5 != 0;
        if (writes) {
          grid.Put(r, c, chars, 1, pen, false);
          expected[static_cast<size_t>(r * kCols + c)] = mark;
        }
      }
    }
    // Columns 0-2 of row 1 go to columns 3-5 of row 4: copies that share the store's entries.
    grid.Move(GridRect{4, 5, 3, 6}, GridRect{1, 2, 0, 3});
    for (int k = 0; k < 3; ++k) {
      expected[static_cast<size_t>(4 * kCols + 3 + k)] = expected[static_cast<size_t>(kCols + k)];
    }
    most = std::max(most, grid.MarkEntries());
  }
  EXPECT_LE(most, static_cast<size_t>(2 * 2 * kRows * kCols + 256));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      uint32_t chars[kCellChars];
      ASSERT_EQ(grid.Chars(*grid.At(r, c), chars), 2) << r << "," << c;
      EXPECT_EQ(chars[0], 'a');
      EXPECT_EQ(chars[1], expected[static_cast<size_t>(r * kCols + c)]) << r << "," << c;
    }
  }
}

// A row of 40 columns erased whole, then written in part, erased to its end, or made wider or
// narrower: what each cell shows, as one string of characters ('.' empty, 'W' and '|' a wide
// character and its half) and one of pens ('A', 'B', 'd' the default).
struct BlankCase {
  const char* Name;
  void (*Steps)(ScreenGrid* grid, const GridPen& a, const GridPen& b);
  std::string Chars;
  std::string Pens;
};

std::string Run(char c, int count) { return std::string(static_cast<size_t>(count), c); }

const BlankCase kBlankCases[] = {
    {"written at column 3 of a row erased with pen A",
     [](ScreenGrid* g, const GridPen& a, const GridPen& b) {
       g->Erase(GridRect{0, 1, 0, 40}, a, false);
       g->PutSingle(0, 3, 'x', false, b, false);
     },
     "...x" + Run('.', 36), "AAAB" + Run('A', 36)},
    {"written at its end, then erased to the end from column 2 with the row's blank",
     [](ScreenGrid* g, const GridPen& a, const GridPen& /*b*/) {
       g->Erase(GridRect{0, 1, 0, 40}, a, false);
       g->PutSingle(0, 0, 'p', false, a, false);
       g->PutSingle(0, 39, 'q', false, a, false);
       g->Erase(GridRect{0, 1, 2, 40}, a, false);
       g->PutSingle(0, 1, 'r', false, a, false);
     },
     "pr" + Run('.', 38), Run('A', 40)},
    {"erased to the end with another pen than the row's blank",
     [](ScreenGrid* g, const GridPen& a, const GridPen& b) {
       g->Erase(GridRect{0, 1, 0, 40}, a, false);
       g->PutSingle(0, 0, 'p', false, a, false);
       g->Erase(GridRect{0, 1, 5, 40}, b, false);
     },
     "p" + Run('.', 39), Run('A', 5) + Run('B', 35)},
    {"a wide character whose half falls past the cells filled so far",
     [](ScreenGrid* g, const GridPen& a, const GridPen& b) {
       g->Erase(GridRect{0, 1, 0, 40}, a, false);
       g->PutSingle(0, 0, 'x', false, a, false);
       g->PutSingle(0, 31, 0x65e5, true, b, false);
     },
     "x" + Run('.', 30) + "W|" + Run('.', 7), Run('A', 31) + "BB" + Run('A', 7)},
    {"made wider: the row's blank up to its old end, empty cells past it",
     [](ScreenGrid* g, const GridPen& a, const GridPen& b) {
       g->Erase(GridRect{0, 1, 0, 40}, a, false);
       g->PutSingle(0, 1, 'x', false, b, false);
       g->Resize(3, 50);
     },
     ".x" + Run('.', 48), "AB" + Run('A', 38) + Run('d', 10)},
    {"made narrower, then wider again",
     [](ScreenGrid* g, const GridPen& a, const GridPen& b) {
       g->Erase(GridRect{0, 1, 0, 40}, a, false);
       g->PutSingle(0, 1, 'x', false, b, false);
       g->Resize(3, 4);
       g->Resize(3, 6);
     },
     ".x....", "ABAAdd"},
    {"a selective erase passes over a protected cell of a row filled in part",
     [](ScreenGrid* g, const GridPen& a, const GridPen& b) {
       g->Erase(GridRect{0, 1, 0, 40}, a, false);
       g->PutSingle(0, 1, 'k', false, a, true);
       g->PutSingle(0, 2, 'x', false, a, false);
       g->Erase(GridRect{0, 1, 0, 40}, b, true);
     },
     ".k" + Run('.', 38), "BA" + Run('B', 38)},
};

class GridBlankRow : public ::testing::TestWithParam<BlankCase> {};

TEST_P(GridBlankRow, ShowsWhatWasWritten) {
  const BlankCase& c = GetParam();
  CellPen penA{};
  penA.Background = Indexed(4);
  CellPen penB{};
  penB.Foreground = Rgb(9, 8, 7);
  GridPen a = PackPen(penA);
  GridPen b = PackPen(penB);
  ScreenGrid grid;
  grid.Resize(3, 40);
  c.Steps(&grid, a, b);
  std::string chars;
  std::string pens;
  for (int col = 0; col < grid.Cols(); ++col) {
    const GridCell* cell = grid.At(0, col);
    chars += cell->Char == 0            ? '.'
             : cell->Char == kRightHalf ? '|'
             : cell->Char == 0x65e5     ? 'W'
                                        : static_cast<char>(cell->Char);
    GridPen pen{cell->Front, cell->Back & ~kCellFlags};
    pens += pen.Front == a.Front && pen.Back == a.Back   ? 'A'
            : pen.Front == b.Front && pen.Back == b.Back ? 'B'
            : pen.Front == 0 && pen.Back == 0            ? 'd'
                                                         : '?';
  }
  EXPECT_EQ(chars, c.Chars);
  EXPECT_EQ(pens, c.Pens);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridBlankRow, ::testing::ValuesIn(kBlankCases),
                         [](const ::testing::TestParamInfo<BlankCase>& info) {
                           std::string name;
                           for (const char* p = info.param.Name; *p != 0; ++p) {
                             bool kept = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                                         (*p >= '0' && *p <= '9');
                             if (kept) {
                               name += *p;
                             } else if (!name.empty() && name.back() != '_') {
                               name += '_';
                             }
                           }
                           return name;
                         });

// Through the model: lines of characters with marks scroll through a small screen far longer
// than the side store's first bound, and the screen reads the last lines written, marks and all.
TEST(ScreenGrid, ModelKeepsMarksOfScrolledLines) {
  ScreenModel model(4, 6);
  std::string line;
  for (int n = 0; n < 2000; ++n) {
    line = "\r\n";
    for (int k = 0; k < 5; ++k) {
      line += static_cast<char>('a' + (n + k) % 26);
      line += "\xcc\x81";  // U+0301
      if ((n + k) % 3 == 0) {
        line += "\xcc\x88";  // U+0308
      }
    }
    model.Feed(line.data(), line.size());
  }
  for (int row = 0; row < 4; ++row) {
    int n = 2000 - 4 + row;  // the row's line
    for (int k = 0; k < 5; ++k) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(row, k, &cell));
      EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>('a' + (n + k) % 26)) << row << "," << k;
      EXPECT_EQ(cell.Chars[1], 0x301u);
      EXPECT_EQ(cell.Chars[2], (n + k) % 3 == 0 ? 0x308u : 0u) << row << "," << k;
      EXPECT_EQ(cell.Width, 1);
    }
  }
}

}  // namespace
}  // namespace tolvane::posix

namespace tolvane::posix {
namespace {

// The alternate screen gets its cells only when it is first shown: at the size of that moment,
// every cell empty, the main screen's cells untouched by it, and both kept through later resizes.
TEST(ScreenGrid, TheAlternateScreenStartsEmptyWhereverItIsFirstShown) {
  ScreenGrid grid;
  grid.Resize(3, 4);
  GridPen pen = PackPen(CellPen{true, 0, false, false, false, false, Indexed(2), Indexed(5)});
  grid.PutSingle(0, 0, 'm', false, pen, false);
  grid.Erase(GridRect{1, 2, 0, 4}, pen, false);
  grid.Resize(5, 9);
  grid.SelectScreen(true);
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 9; ++col) {
      const GridCell* cell = grid.At(row, col);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->Char, 0u) << row << "," << col;
      EXPECT_TRUE(SamePen(UnpackPen(GridPen{cell->Front, cell->Back}), CellPen{}))
          << row << "," << col;
    }
  }
  grid.PutSingle(4, 8, 'a', false, pen, false);
  grid.Resize(6, 10);
  EXPECT_EQ(grid.At(4, 8)->Char, static_cast<uint32_t>('a'));
  EXPECT_EQ(grid.At(5, 9)->Char, 0u);
  grid.SelectScreen(false);
  EXPECT_EQ(grid.At(0, 0)->Char, static_cast<uint32_t>('m'));
  EXPECT_EQ(grid.At(4, 8)->Char, 0u);
  // The erased row's blank up to its old end, empty cells past it.
  EXPECT_TRUE(
      SamePen(UnpackPen(GridPen{grid.At(1, 3)->Front, grid.At(1, 3)->Back}), UnpackPen(pen)));
  EXPECT_TRUE(SamePen(UnpackPen(GridPen{grid.At(1, 4)->Front, grid.At(1, 4)->Back}), CellPen{}));
}

}  // namespace
}  // namespace tolvane::posix
