// The repaint after a stop: a terminal that the shell wrote on meanwhile, fed the repaint, shows
// the child's screen again cell for cell, with the child's cursor, pen, modes and character sets.
#include "platform/posix/terminal/screen_repaint.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"
#include "same_pen.h"

namespace tolvane::posix {
namespace {

constexpr int kRows = 12;
constexpr int kCols = 30;

// What a shell with job control writes while the child is stopped: its line editor takes pastes
// and the keypad while it reads a line, and the region is reset (as our stop leaves it).
constexpr char kShellText[] =
    "\x1b[r\x1b[0m\r\n[1]+  Stopped                 tolvane\r\n\x1b[?2004h\x1b[?1h\x1b=$ "
    "\x1b[1;32mfg\x1b[0m\x1b[?2004l\x1b[?1l\x1b>\r\ntolvane\r\n\x1b[H\x1b[2J$ ";

struct Terminal {
  ScreenModel Model{kRows, kCols};
  StreamTracker Tracker;
  PendingWrap Wrap{};

  void Feed(const std::string& bytes) {
    FeedChildOutput(bytes.data(), bytes.size(), &Tracker, &Model, &Wrap, false);
  }
};

struct RepaintCase {
  const char* Name;
  const char* Child;  // the child's output before the stop
  const char* After;  // the child's output after the continue, relayed to both
};

const RepaintCase kCases[] = {
    {"colors, wide characters and a combining mark",
     "\x1b[2J\x1b[H\x1b[1;31mred\x1b[0m plain \x1b[44;4mblue\x1b[0m\r\n\xe4\xb8\xad\xe6\x96\x87 "
     "e\xcc\x81 \x1b[38;2;10;20;30mrgb\x1b[38;5;200m idx",
     "\r\nnext"},
    {"origin mode in a scroll region", "\x1b[2J\x1b[3;8r\x1b[?6h\x1b[2;5Hin region\x1b[33m",
     "\x1b[1;1Htop of region\x1b[10;1Hbottom"},
    {"line drawing in G0, then G1 shifted in", "\x1b[2J\x1b(0lqqk\x1b(B\r\n\x1b)0\x0eqqx",
     "qq\x0f ascii"},
    {"insert mode and no wrap", "\x1b[2J\x1b[3;1Habcdef\x1b[3;2H\x1b[4h\x1b[?7l", "XY"},
    {"the alternate screen, the cursor hidden", "main\x1b[?1049h\x1b[2J\x1b[?25l\x1b[5;5Halt",
     " more\x1b[?1049l"},
    {"a scroll region with a bottom margin", "\x1b[2J\x1b[3;8r\x1b[8;1Hbottom",
     "\r\none\r\ntwo\r\nthree"},
    {"origin mode in a region that ends above the last row", "\x1b[2J\x1b[4;9r\x1b[?6h\x1b[6;3Hin",
     "\r\na\r\nb\r\nc\r\nd\x1b[1;1Htop"},
    {"mouse, paste, cursor keys and keypad",
     "\x1b[2J\x1b[?1000h\x1b[?1006h\x1b[?2004h\x1b[?1h\x1b=\x1b[?25lmodes", " on"},
    {"a full last row", "\x1b[2J\x1b[12;1H0123456789012345678901234567890\x1b[6;7H", "ok"},
};

class ScreenRepaintTest : public ::testing::TestWithParam<RepaintCase> {};

TEST_P(ScreenRepaintTest, TheShellsTextGivesWayToTheChildsScreen) {
  const RepaintCase& c = GetParam();
  Terminal child;  // the model: what the child's screen holds
  Terminal real;   // the terminal: the same, then the shell's text, then our repaint
  child.Feed(c.Child);
  real.Feed(c.Child);
  real.Feed(kShellText);
  std::string repaint;
  AppendScreenRepaint(child.Model, child.Tracker.Modes(), true, &repaint);
  real.Feed(repaint);

  const StreamModes& want = child.Tracker.Modes();
  const StreamModes& got = real.Tracker.Modes();
  EXPECT_EQ(got.Insert, want.Insert);
  EXPECT_EQ(got.Origin, want.Origin);
  EXPECT_EQ(got.AutoWrap, want.AutoWrap);
  EXPECT_EQ(got.CursorVisible, want.CursorVisible);
  EXPECT_EQ(got.SyncUpdate, want.SyncUpdate);
  EXPECT_STREQ(got.G0, want.G0);
  EXPECT_EQ(got.Shift, want.Shift);
  EXPECT_EQ(got.ScrollTop, want.ScrollTop);
  EXPECT_EQ(got.ScrollBottom, want.ScrollBottom);
  EXPECT_EQ(got.Mouse, want.Mouse);
  EXPECT_EQ(got.BracketedPaste, want.BracketedPaste);
  EXPECT_EQ(got.CursorKeys, want.CursorKeys);
  EXPECT_EQ(got.Keypad, want.Keypad);
  EXPECT_TRUE(SamePen(real.Model.Pen(), child.Model.Pen()));

  // The child goes on: what it writes next lands the same on both.
  child.Feed(c.After);
  real.Feed(c.After);
  int childRow = 0;
  int childCol = 0;
  int realRow = 0;
  int realCol = 0;
  child.Model.Cursor(&childRow, &childCol);
  real.Model.Cursor(&realRow, &realCol);
  EXPECT_EQ(realRow, childRow);
  EXPECT_EQ(realCol, childCol);
  int differ = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      ModelCell a{};
      ModelCell b{};
      child.Model.Cell(row, col, &a);
      real.Model.Cell(row, col, &b);
      for (ModelCell* cell : {&a, &b}) {
        if (cell->Chars[0] == 0 && cell->Width == 1) {
          cell->Chars[0] = ' ';  // an empty cell shows as a blank
        }
      }
      bool same = a.Width == b.Width && SamePen(a.Pen, b.Pen);
      for (int i = 0; same && i < 6; ++i) {
        same = a.Chars[i] == b.Chars[i];
      }
      if (!same && differ++ < 3) {
        ADD_FAILURE() << "cell " << row << "," << col << ": U+" << std::hex << b.Chars[0]
                      << " where the child has U+" << a.Chars[0];
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

// At a stop or a signal's end the terminal goes back to the shell with none of the child's
// modes on, whichever leave is written (the one from the modes or the fatal handler's text).
TEST_P(ScreenRepaintTest, TheLeaveTurnsEveryModeOfTheChildOff) {
  const RepaintCase& c = GetParam();
  std::string withModes =
      std::string(c.Child) + "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?1h\x1b=\x1b[2;6r";
  for (int variant = 0; variant < 2; ++variant) {
    Terminal real;
    real.Feed(withModes);
    std::string leave;
    if (variant == 0) {
      AppendLeave(real.Tracker.Modes(), &leave);
    } else {
      leave = real.Tracker.Modes().AltScreen ? kLeaveAlt : kLeaveMain;
    }
    int row = 0;
    int col = 0;
    real.Model.Cursor(&row, &col);
    bool alt = real.Tracker.Modes().AltScreen;
    real.Feed(leave);
    const StreamModes& m = real.Tracker.Modes();
    SCOPED_TRACE(variant == 0 ? "from the modes" : "the fatal handler's text");
    EXPECT_FALSE(m.AltScreen);
    EXPECT_EQ(m.Mouse, 0);
    EXPECT_FALSE(m.BracketedPaste);
    EXPECT_FALSE(m.CursorKeys);
    EXPECT_FALSE(m.Keypad);
    EXPECT_EQ(m.ScrollTop, 1);
    EXPECT_EQ(m.ScrollBottom, 0);
    EXPECT_TRUE(m.WholeScreenScrolls);
    if (variant == 0) {  // the fatal handler's restore shows the cursor after its text
      EXPECT_TRUE(m.CursorVisible);
    }
    if (!alt) {  // the region's reset keeps the cursor where the child left it
      int afterRow = -1;
      int afterCol = -1;
      real.Model.Cursor(&afterRow, &afterCol);
      EXPECT_EQ(afterRow, row);
      EXPECT_EQ(afterCol, col);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenRepaintTest, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace tolvane::posix
