// The ghost map against a plain model of its rules, over long runs of random marks, moves (up,
// down, sideways, overlapping, partly off the screen), writes, screen switches and resizes.
#include "platform/posix/terminal/ghost_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tolvane::posix {
namespace {

// The rules written out cell by cell: a copy of the moved marks, the source cleared, the copy
// set as ghosts at the destination; cells off the screen hold no mark and take none.
class PlainMap {
 public:
  void Resize(int rows, int cols) {
    std::vector<uint8_t> shown(static_cast<size_t>(rows) * cols, 0);
    std::vector<uint8_t> other(shown.size(), 0);
    for (int r = 0; r < rows && r < rows_; ++r) {
      for (int c = 0; c < cols && c < cols_; ++c) {
        shown[static_cast<size_t>(r) * cols + c] = shown_[static_cast<size_t>(r) * cols_ + c];
        other[static_cast<size_t>(r) * cols + c] = other_[static_cast<size_t>(r) * cols_ + c];
      }
    }
    shown_ = shown;
    other_ = other;
    rows_ = rows;
    cols_ = cols;
  }
  uint8_t At(int r, int c) const {
    return r >= 0 && r < rows_ && c >= 0 && c < cols_ ? shown_[static_cast<size_t>(r) * cols_ + c]
                                                      : 0;
  }
  void Set(int r, int c, uint8_t mark) {
    if (r >= 0 && r < rows_ && c >= 0 && c < cols_) {
      shown_[static_cast<size_t>(r) * cols_ + c] = mark;
    }
  }
  void Clear(const CellRect& rect) {
    for (int r = rect.Top; r < rect.Bottom; ++r) {
      for (int c = rect.Left; c < rect.Right; ++c) {
        Set(r, c, GhostMap::kNone);
      }
    }
  }
  void Move(const CellRect& dest, const CellRect& src) {
    int height = src.Bottom - src.Top;
    int width = src.Right - src.Left;
    if (height <= 0 || width <= 0 || dest.Bottom - dest.Top != height ||
        dest.Right - dest.Left != width) {
      return;
    }
    std::vector<uint8_t> moved(static_cast<size_t>(height) * width);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        moved[static_cast<size_t>(r) * width + c] =
            At(src.Top + r, src.Left + c) == GhostMap::kNone ? GhostMap::kNone : GhostMap::kGhost;
      }
    }
    Clear(src);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        Set(dest.Top + r, dest.Left + c, moved[static_cast<size_t>(r) * width + c]);
      }
    }
  }
  void SelectScreen(bool alternate) {
    if (alternate != alternate_) {
      std::swap(shown_, other_);
      if (alternate) {
        std::fill(shown_.begin(), shown_.end(), 0);
      }
      alternate_ = alternate;
    }
  }
  bool HasGhosts() const {
    return std::find(shown_.begin(), shown_.end(), GhostMap::kGhost) != shown_.end();
  }

 private:
  int rows_ = 0;
  int cols_ = 0;
  bool alternate_ = false;
  std::vector<uint8_t> shown_;
  std::vector<uint8_t> other_;
};

struct MapRun {
  int Rows, Cols;
  unsigned Seed;
  bool OffScreen;  // rectangles may reach past the edges
};

class GhostMapRulesTest : public ::testing::TestWithParam<MapRun> {};

TEST_P(GhostMapRulesTest, EveryStepLeavesTheMarksThePlainRulesGive) {
  const MapRun& run = GetParam();
  std::mt19937 random(run.Seed);
  auto pick = [&random](int low, int high) {  // inclusive
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  GhostMap map;
  PlainMap plain;
  int rows = run.Rows;
  int cols = run.Cols;
  map.Resize(rows, cols);
  plain.Resize(rows, cols);
  int slack = run.OffScreen ? 3 : 0;
  auto rect = [&](int height, int width) {
    int top = pick(-slack, rows - height + slack);
    int left = pick(-slack, cols - width + slack);
    if (!run.OffScreen) {
      top = pick(0, rows - height);
      left = pick(0, cols - width);
    }
    return CellRect{top, top + height, left, left + width};
  };
  for (int step = 0; step < 4000; ++step) {
    int kind = pick(0, 99);
    if (kind < 30) {
      int r = pick(-1, rows);
      int c = pick(-1, cols);
      auto mark = static_cast<GhostMap::Mark>(pick(0, 2) == 0 ? GhostMap::kNone : GhostMap::kDrawn);
      map.Set(r, c, mark);
      plain.Set(r, c, mark);
    } else if (kind < 40) {
      CellRect area = rect(pick(1, rows), pick(1, cols));
      map.Clear(area);
      plain.Clear(area);
    } else if (kind < 90) {
      // a scroll (whole rows up or down), or a shift of part of one row or of a block
      int height = pick(1, rows);
      int width = pick(0, 2) == 0 ? cols : pick(1, cols);
      CellRect src = rect(height, width);
      CellRect dest = src;
      int down = pick(-2, 2);
      int right = pick(0, 1) == 0 ? 0 : pick(-3, 3);
      dest.Top += down;
      dest.Bottom += down;
      dest.Left += right;
      dest.Right += right;
      if (!run.OffScreen &&
          (dest.Top < 0 || dest.Bottom > rows || dest.Left < 0 || dest.Right > cols)) {
        continue;
      }
      map.Move(dest, src);
      plain.Move(dest, src);
    } else if (kind < 97) {
      bool alternate = pick(0, 1) == 1;
      map.SelectScreen(alternate);
      plain.SelectScreen(alternate);
    } else {
      rows = pick(2, run.Rows + 2);
      cols = pick(2, run.Cols + 2);
      map.Resize(rows, cols);
      plain.Resize(rows, cols);
    }
    for (int r = -1; r <= rows; ++r) {
      for (int c = -1; c <= cols; ++c) {
        ASSERT_EQ(map.At(r, c), plain.At(r, c))
            << "cell " << r << "," << c << " after step " << step << " (kind " << kind << ")";
      }
    }
    ASSERT_EQ(map.HasGhosts(), plain.HasGhosts()) << "after step " << step;
  }
}

const MapRun kRuns[] = {
    {6, 8, 1, false},  {6, 8, 2, true}, {24, 80, 3, false},
    {24, 80, 4, true}, {1, 1, 5, true}, {3, 40, 6, false},
};

INSTANTIATE_TEST_SUITE_P(Table, GhostMapRulesTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<MapRun>& info) {
                           const MapRun& r = info.param;
                           return std::to_string(r.Rows) + "x" + std::to_string(r.Cols) + "_seed" +
                                  std::to_string(r.Seed) + (r.OffScreen ? "_off_screen" : "");
                         });

// A map that held marks and lost them all moves nothing again, and one marked after that moves
// its mark: the count of marks follows every change.
TEST(GhostMapCount, TheCountFollowsSetsClearsAndMoves) {
  GhostMap map;
  map.Resize(4, 4);
  map.Move(CellRect{0, 3, 0, 4}, CellRect{1, 4, 0, 4});
  EXPECT_FALSE(map.HasGhosts());
  map.Set(3, 1, GhostMap::kDrawn);
  map.Move(CellRect{0, 3, 0, 4}, CellRect{1, 4, 0, 4});  // up one row
  EXPECT_EQ(map.At(2, 1), GhostMap::kGhost);
  EXPECT_EQ(map.At(3, 1), GhostMap::kNone);
  map.Clear(CellRect{2, 3, 1, 2});
  EXPECT_FALSE(map.HasGhosts());
  map.Set(0, 0, GhostMap::kDrawn);
  map.Set(0, 0, GhostMap::kDrawn);  // twice on one cell is one mark
  map.Set(0, 0, GhostMap::kNone);
  map.Set(1, 0, GhostMap::kDrawn);
  map.Move(CellRect{1, 2, 1, 4}, CellRect{1, 2, 0, 3});  // right one column
  EXPECT_EQ(map.At(1, 1), GhostMap::kGhost);
  EXPECT_EQ(map.At(1, 0), GhostMap::kNone);
  EXPECT_TRUE(map.HasGhosts());
}

}  // namespace
}  // namespace tolvane::posix
