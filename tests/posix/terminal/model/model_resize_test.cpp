// The screen model through resizes that libvterm 0.1.4 gets wrong, of the window or of a row made
// double width: the cursor stays on what the screen shows, and writing after the resize does not
// crash the program.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

struct ResizeCase {
  const char* name;
  int rows, cols;        // the screen before
  const char* before;    // what the child wrote before the resize
  int newRows, newCols;  // the screen after
  const char* after;     // what the child writes after it
};

void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class ModelResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ModelResize, KeepsTheCursorOnTheScreen) {
  const ResizeCase& c = GetParam();
  ScreenModel model(c.rows, c.cols);
  model.Feed(c.before, std::char_traits<char>::length(c.before));
  model.Resize(c.newRows, c.newCols);
  int row = -1;
  int col = -1;
  model.Cursor(&row, &col);
  EXPECT_GE(row, 0);
  EXPECT_LT(row, c.newRows);
  EXPECT_GE(col, 0);
  EXPECT_LT(col, c.newCols);
  model.Feed(c.after, std::char_traits<char>::length(c.after));
  model.Cursor(&row, &col);
  ModelCell cell{};
  ASSERT_TRUE(model.Cell(row, col > 0 ? col - 1 : 0, &cell));
  EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>('d'));
}

const ResizeCase kResizeCases[] = {
    // Text below a restored cursor, then a shrink: libvterm 0.1.4 put the cursor at row -3, and
    // a glyph in insert mode then wrote through a null row (found by the output fuzzer).
    {"ShrinkBelowRestoredCursorInsertMode", 10, 40,
     "\x1b[6H>\x1b"
     "8\x1b[4h",
     3, 93, "d"},
    {"ShrinkBelowRestoredCursor", 10, 40,
     "\x1b[6H>\x1b"
     "8",
     3, 40, "d"},
    {"ShrinkWithCursorAtBottom", 25, 80, "\x1b[25;80Hx\x1b[25;1H", 5, 20, "d"},
    {"GrowAfterShrink", 10, 40, "\x1b[9Habc\x1b[H", 2, 10, "\x1b[4hd"},
    // A scroll region past the new bottom: libvterm 0.1.4 kept it, and a line feed or a scroll
    // at its end moved a negative length of cells (found by fuzzing the screen model).
    {"ScrollRegionPastTheNewBottomLineFeed", 24, 80, "\x1b[5;20r\x1b[20;1H", 3, 2, "\n\n\n\nd"},
    {"ScrollRegionPastTheNewBottomScrollUp", 24, 80, "\x1b[5;20r", 3, 2, "\x1b[S\x1b[2Sd"},
};
TEST(ModelResizeCursor, StaysWhereItWasWhenTheRegionIsReset) {
  ScreenModel model(24, 80);
  const char before[] = "\x1b[5;20r\x1b[3;7H";
  model.Feed(before, sizeof before - 1);
  model.Resize(10, 40);
  int row = -1;
  int col = -1;
  model.Cursor(&row, &col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 6);
  const char after[] = "\x1b[10;1H\nx";  // the region is the whole screen again
  model.Feed(after, sizeof after - 1);
  model.Cursor(&row, &col);
  EXPECT_EQ(row, 9);
}

// A cursor saved below or right of what a shrink leaves: libvterm 0.1.4 kept it there, a restore
// put the cursor off the screen, and a DECDWL then crashed the program (found by fuzzing the
// screen model). It comes back onto the screen; the pen of the moment and the saved one are kept.
TEST(ModelResizeSavedCursor, ComesBackOntoTheScreenWithBothPensKept) {
  struct Case {
    const char* save;
    const char* restore;
  };
  const Case cases[] = {{"\x1b[20;50H\x1b"
                         "7",
                         "\x1b"
                         "8"},
                        {"\x1b[20;50H\x1b[?1049h", "\x1b[?1049l"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restore);
    ScreenModel model(24, 80);
    model.Feed(c.save, std::char_traits<char>::length(c.save));
    const char red[] = "\x1b[H\x1b[31m";
    model.Feed(red, sizeof red - 1);
    model.Resize(3, 10);
    EXPECT_EQ(model.Pen().Foreground.Kind, ColorKind::kIndexed);
    EXPECT_EQ(model.Pen().Foreground.Index, 1);
    int row = -1;
    int col = -1;
    model.Cursor(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    model.Feed(c.restore, std::char_traits<char>::length(c.restore));
    model.Cursor(&row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 9);
    EXPECT_EQ(model.Pen().Foreground.Kind, ColorKind::kDefault);
    const char after[] = "\x1b#6x\x1b[K\x1b#5\tx";
    model.Feed(after, sizeof after - 1);
    model.Cursor(&row, &col);
    EXPECT_TRUE(row >= 0 && row < 3 && col >= 0 && col < 10) << row << "," << col;
  }
}

// A row made double width (ESC # 6, # 3, # 4) shows half the columns: a cursor past them goes to
// the row's last column, as on terminals (libvterm 0.1.4 left it past the half, and its own DECRC
// then moved it, so that a drawing of ours seemed to move the child's cursor).
TEST(ModelResizeRow, ACursorPastTheHalfOfADoubledRowGoesToItsLastColumn) {
  for (const char* doubling : {"\x1b#6", "\x1b#3", "\x1b#4"}) {
    SCOPED_TRACE(doubling + 1);
    ScreenModel model(10, 82);
    const std::string bytes = std::string("\x1b[1;60H") + doubling;
    model.Feed(bytes.data(), bytes.size());
    int row = -1;
    int col = -1;
    model.Cursor(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 40);
    const char left[] = "\x1b[1;20H\x1b#6";  // a cursor in the first half stays
    model.Feed(left, sizeof left - 1);
    model.Cursor(&row, &col);
    EXPECT_EQ(col, 19);
  }
}

// libvterm 0.1.4 leaves the cursor on the right half of a wide character in the last two columns,
// and after a resize a character written there takes that half (or, in insert mode, pushes the
// half on alone): a half then stood without the other, and libvterm read the cell before a lone
// right half as two wide. Printed again as the model read them (a repair of ours), a wide
// character spilled into the next cell, and an ASCII character took two. The model shows such
// halves blank, as a terminal shows a wide character that lost a half.
TEST(ModelResizeWide, HalvesOfAWideCharacterReadBlankWhenApart) {
  struct Case {
    const char* before;  // on a screen of 25 rows and 10 columns
    int rows, cols;      // the resize
    const char* after;
  };
  const Case cases[] = {
      {"\x1b[6;7H\xe4\xb8\xad\xe6\x96\x87", 3, 102, "23"},        // CJK on columns 6-9
      {"\x1b[6;7H\xe4\xb8\xad\xe6\x96\x87", 13, 42, "\x1b[4h8"},  // the same, insert mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    ScreenModel model(25, 10);
    model.Feed(c.before, std::char_traits<char>::length(c.before));
    ModelCell cell{};
    ASSERT_TRUE(model.Cell(5, 8, &cell));
    ASSERT_EQ(cell.Width, 2);
    model.Resize(28, 57);
    model.Resize(c.rows, c.cols);
    model.Feed(c.after, std::char_traits<char>::length(c.after));
    for (int row = 0; row < c.rows; ++row) {
      bool wideBefore = false;
      for (int col = 0; col < c.cols; ++col) {
        ASSERT_TRUE(model.Cell(row, col, &cell));
        if (cell.Width == 2) {
          EXPECT_GE(cell.Chars[0], 0x1100u) << "two cells wide at " << row << "," << col;
        } else if (cell.Width == 0) {
          EXPECT_TRUE(wideBefore) << "a right half alone at " << row << "," << col;
        } else if (cell.Chars[0] != 0) {
          EXPECT_LT(cell.Chars[0], 0x1100u) << "one cell wide at " << row << "," << col;
        }
        wideBefore = cell.Width == 2;
      }
    }
  }
}

// A narrow character written over the left half of a wide one: libvterm keeps the right half
// behind it and gives the character width 2. It reads one cell wide, the half blank; a character
// that libvterm takes for wide still reads two (a repair prints what the model reads).
TEST(ModelCellWidth, ComesFromTheCharacterAndNotFromAStrayHalf) {
  struct Case {
    const char* bytes;  // the cell at row 0, column 0
    uint32_t first;
    int width;
  };
  const Case cases[] = {
      {"\xe6\x96\x87\x1b[1;1H\xef\xbf\xbd", 0xfffd, 1},  // U+FFFD over the left half
      {"\xe6\x96\x87\x1b[1;1H\xe2\x94\x80", 0x2500, 1},  // a line-drawing character
      {"\xe6\x96\x87\x1b[1;1Hx", 'x', 1},
      {"\xe6\x96\x87", 0x6587, 2},
      {"\xe2\x8c\x9a", 0x231a, 2},  // wide in libvterm's table (an emoji)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ScreenModel model(3, 10);
    model.Feed(c.bytes, std::char_traits<char>::length(c.bytes));
    ModelCell cell{};
    ASSERT_TRUE(model.Cell(0, 0, &cell));
    EXPECT_EQ(cell.Chars[0], c.first);
    EXPECT_EQ(cell.Width, c.width);
    ASSERT_TRUE(model.Cell(0, 1, &cell));
    EXPECT_EQ(cell.Width, c.width == 2 ? 0 : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelResize, ::testing::ValuesIn(kResizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tolvane::posix
