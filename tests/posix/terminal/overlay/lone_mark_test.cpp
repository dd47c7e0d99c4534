// A combining mark that the child writes where there is no character to join: libvterm keeps it
// alone in its cell, and the terminal shows it on a blank. A repaint of ours must print it so,
// or the mark, printed alone, joins the cell on its left and the rest of the run lands one cell
// to the left.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "platform/posix/terminal/overlay_render.h"
#include "platform/posix/terminal/refresh_builder.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {
namespace {

struct MarkCase {
  const char* Name;
  const char* Child;  // ends with the cell read at row 1, column 0
  uint32_t First;
  uint32_t Second;
};

const MarkCase kMarks[] = {
    {"a mark with nothing to join", "\x1b[2;1H\xcc\x81\r\n", ' ', 0x301},
    {"a mark behind a letter", "\x1b[2;1Ha\xcc\x81", 'a', 0x301},
    {"a mark after the cursor moved", "\x1b[1;5Hx\x1b[2;1H\xdb\x97\r\n", ' ', 0x6d7},
    {"a letter outside ASCII", "\x1b[2;1H\xc3\xa9", 0xe9, 0},
};

class LoneMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(LoneMark, ReadsAsTheTerminalShowsIt) {
  const MarkCase& c = GetParam();
  ScreenModel model(4, 10);
  std::string child = c.Child;
  model.Feed(child.data(), child.size());
  ModelCell cell{};
  ASSERT_TRUE(model.Cell(1, 0, &cell));
  EXPECT_EQ(cell.Chars[0], c.First);
  EXPECT_EQ(cell.Chars[1], c.Second);
  EXPECT_EQ(cell.Chars[2], 0u);
  EXPECT_EQ(cell.Width, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, LoneMark, ::testing::ValuesIn(kMarks), CaseName());

// The child's row "abc" + lone mark + "efgh" under our cells at columns 2-5; the screen scrolls,
// and the repair of the moved copy is fed to a terminal that saw everything else as well.
TEST(LoneMarkRepair, TheRestOfTheRunStaysInItsCells) {
  ScreenModel model(10, 20);
  ScreenModel terminal(10, 20);
  StreamTracker tracker;
  auto child = [&](const std::string& bytes) {
    tracker.Feed(bytes.data(), bytes.size());
    model.Feed(bytes.data(), bytes.size());
    terminal.Feed(bytes.data(), bytes.size());
  };
  auto refresh = [&](const OverlayLayer& overlay) {
    RefreshFrame frame{};
    ComposeRefresh(overlay, 437, true, &model, &frame);
    frame.Modes = tracker.Modes();
    frame.Utf8Terminal = true;
    static char buffer[kRefreshCapacity];
    std::string bytes(buffer, RenderRefresh(frame, buffer, sizeof buffer));
    terminal.Feed(bytes.data(), bytes.size());
    return frame;
  };
  child("\x1b[6;1Habcdefgh\x1b[6;4H\xcc\x81\r\n");

  OverlayLayer overlay;
  overlay.Resize(10, 20);
  const Attribute colors[4] = {14, 14, 14, 14};
  overlay.WriteAttributes(colors, 4, CellPos{2, 5});
  overlay.WriteCharacters("WXYZ", 4, CellPos{2, 5});
  refresh(overlay);
  overlay.ClearPending();

  child("\x1b[10;1H\n");  // the whole screen scrolls up one row: our copy is now on row 4
  RefreshFrame repair = refresh(overlay);
  ASSERT_EQ(repair.Ghosts.size(), 1u);
  EXPECT_STREQ(repair.Ghosts[0].Text, "c \xcc\x81\x65\x66");  // c, the mark on a blank, e, f

  for (int col = 0; col < 8; ++col) {
    ModelCell shown{};
    ModelCell modeled{};
    ASSERT_TRUE(terminal.Cell(4, col, &shown));
    ASSERT_TRUE(model.Cell(4, col, &modeled));
    EXPECT_EQ(shown.Chars[0], modeled.Chars[0]) << "column " << col;
    EXPECT_EQ(shown.Chars[1], modeled.Chars[1]) << "column " << col;
  }
}

}  // namespace
}  // namespace tolvane::posix
