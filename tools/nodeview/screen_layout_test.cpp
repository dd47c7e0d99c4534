/*
 * Puts the runs of the layout functions on a grid of characters and compares what then stands in
 * the cells, at the place where a companion reads the addresses. Successive calls of Put draw over
 * each other, so a test can repeat an update on a screen that is already filled and see what is
 * left of the old text. The cases vary the screen size to reach the heights and widths at which
 * parts of the layout drop out.
 */
#include "screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodeview {
namespace {

// A screen of characters that takes runs the way the terminal backends do: cut at the edges.
class Grid {
 public:
  // Both sizes must be positive: they become unsigned lengths here, and a negative one would turn
  // into a huge number.
  explicit Grid(ScreenSize size)
      : size_(size), rows_(static_cast<size_t>(size.Rows), std::string(size.Cols, ' ')) {}

  // Puts the runs; counts those that write a non-blank character on the given row.
  void Put(const std::vector<TextRun>& runs) {
    for (const TextRun& run : runs) {
      for (size_t i = 0; i < run.Text.size(); ++i) {
        const int col = run.Col + static_cast<int>(i);
        // Cuts each character by itself, so a run that crosses the right edge keeps the part that
        // fits.
        if (run.Row < 0 || run.Row >= size_.Rows || col < 0 || col >= size_.Cols) {
          continue;
        }
        rows_[static_cast<size_t>(run.Row)][static_cast<size_t>(col)] = run.Text[i];
      }
      // Counted by run, not by cell: blanks written on the status row look like an untouched row
      // in the grid, and only this counter reveals them.
      if (run.Row == kStatusRow) {
        ++statusRowRuns_;
      }
    }
  }

  // Gives fewer than count characters when the row ends first. The row must exist and col must not
  // lie beyond its width.
  std::string Cells(int row, int col, int count) const {
    return rows_[static_cast<size_t>(row)].substr(static_cast<size_t>(col),
                                                  static_cast<size_t>(count));
  }
  const std::string& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  int StatusRowRuns() const { return statusRowRuns_; }

 private:
  ScreenSize size_;
  std::vector<std::string> rows_;
  int statusRowRuns_ = 0;
};

// What a companion reads: 16 characters at column 44.
std::string Captured(const Grid& grid, int row) { return grid.Cells(row, kAddressColumn, 16); }

struct LayoutCase {
  ScreenSize Size;
  Frame Shown;
  const char* Row2Capture;  // the 16 characters at column 44 of row 2
  const char* Row3Capture;
};

// With 64 columns the address field, 44 + 20, ends exactly at the edge and the counter beside it
// is cut off. With 8 rows there is no room for the ticker. The 20 digits fill the whole field, of
// which the capture sees the first 16.
const LayoutCase kLayoutCases[] = {
    {{80, 25}, {"2:5020/1.7", "1:234/56"}, "2:5020/1.7      ", "1:234/56        "},
    {{132, 50}, {"4:920/3", ""}, "4:920/3         ", "                "},
    {{80, 12}, {"", "3:633/410"}, "                ", "3:633/410       "},
    {{64, 8}, {"1:234/56.7", "2:464/12"}, "1:234/56.7      ", "2:464/12        "},
    {{80, 25}, {"12345678901234567890", "-"}, "1234567890123456", "-               "},
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, AddressesStandAloneAtColumn44AndRow5StaysEmpty) {
  const LayoutCase& c = GetParam();
  const HeaderState header{c.Shown, 4, 8, 3.0, 7};
  const TickerState ticker{3725.4, 1.2, 9.5, 18, 3, 'x'};
  Grid grid(c.Size);
  grid.Put(ScreenRuns(header, c.Size));
  // Drawn on the same grid as the header, so the checks of row 5 below cover both.
  grid.Put(TickerRuns(ticker, c.Size));

  EXPECT_EQ(Captured(grid, kFirstAddressRow), c.Row2Capture);
  EXPECT_EQ(Captured(grid, kSecondAddressRow), c.Row3Capture);
  EXPECT_EQ(grid.StatusRowRuns(), 0);
  EXPECT_EQ(grid.Row(kStatusRow), std::string(c.Size.Cols, ' '));
  // The header has text left of the addresses and the last row says how to quit.
  EXPECT_NE(grid.Cells(kFirstAddressRow, 0, kAddressColumn).find("Address:"), std::string::npos);
  // The line starts at column 1, so the text is found at position 1 and not at 0.
  EXPECT_EQ(grid.Row(c.Size.Rows - 1).find("q quits (exit code 7)"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest, testing::ValuesIn(kLayoutCases));

TEST(LayoutTest, AShorterAddressLeavesNothingOfTheLongerOne) {
  const ScreenSize size{80, 25};
  Grid grid(size);
  // The first address has 17 characters, more than the 16 captured below, so any part not blanked
  // by the second drawing would show.
  grid.Put(ScreenRuns(HeaderState{{"2:5030/12345.6789", "1:234/56.7"}, 0, 2, 3.0, 0}, size));
  // Only the address rows are drawn again, as on a change of frame. Frame number 1 of two entries
  // reads "Entry 2/2".
  grid.Put(AddressRuns(HeaderState{{"1:2/3", ""}, 1, 2, 3.0, 0}, size));
  EXPECT_EQ(Captured(grid, kFirstAddressRow), "1:2/3           ");
  EXPECT_EQ(Captured(grid, kSecondAddressRow), "                ");
  EXPECT_NE(grid.Row(kFirstAddressRow).find("Entry 2/2"), std::string::npos);
}

struct TickerCase {
  ScreenSize Size;
  int Row;  // where the ticker stands; -1: nowhere
  TickerState Ticker;
  const char* Line;  // the start of the ticker line
  const char* Keys;  // the start of the key line
};

// 3725.46 seconds must show as .4, since the clock cuts where rounding would give .5. The blanks
// after "Tick 18" show that no end time follows when it is below 0. The escape character has no
// printable form and appears as its hex code. The last screen is one row too short for a ticker.
const TickerCase kTickerCases[] = {
    {{80, 25},
     10,
     {3725.46, 1.24, -1.0, 18, 0, 0},
     "  Online 01:02:05.4   Next change in 1.2 s   Tick 18   ",
     "  Keys pressed 0   "},
    {{80, 12},
     9,
     {0.0, 3.0, 2.5, 1, 2, 'x'},
     "  Online 00:00:00.0   Next change in 3.0 s   Tick 1   Ends in 2.5 s",
     "  Keys pressed 2, last 'x'"},
    {{80, 25},
     10,
     {1.0, 0.0, -1.0, 5, 1, '\x1b'},
     "  Online 00:00:01.0",
     "  Keys pressed 1, last 0x1B"},
    {{80, 8}, -1, {1.0, 0.0, -1.0, 5, 0, 0}, "", ""},
};

class TickerTest : public testing::TestWithParam<TickerCase> {};

TEST_P(TickerTest, StandsBelowTheHeaderAndAboveTheLastRow) {
  const TickerCase& c = GetParam();
  Grid grid(c.Size);
  const std::vector<TextRun> runs = TickerRuns(c.Ticker, c.Size);
  grid.Put(runs);
  // Returns before the row is used as an index into the grid.
  if (c.Row < 0) {
    EXPECT_TRUE(runs.empty());
    return;
  }
  ASSERT_EQ(runs.size(), 2u);
  // rfind with position 0 can match only at the start, so this compares the beginning of the row
  // and ignores the padding.
  EXPECT_EQ(grid.Row(c.Row).rfind(c.Line, 0), 0u) << grid.Row(c.Row);
  EXPECT_EQ(grid.Row(c.Row + 1).rfind(c.Keys, 0), 0u) << grid.Row(c.Row + 1);
  // The key line must stay above the last row, which ScreenRuns uses for the exit hint.
  EXPECT_LT(c.Row + 1, c.Size.Rows - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickerTest, testing::ValuesIn(kTickerCases));

}  // namespace
}  // namespace nodeview
