// A drawing of ours between the child's last character and a combining mark or a repeat (REP)
// that the child writes next: the mark must still join that character, the repeat repeat it.
// libvterm, as the terminal here, joins a mark to and repeats only the character written last, as
// terminals do; so a drawing prints the child's last character again just left of the cursor when
// it is plain ASCII (one cell on every terminal).
// The terminal's screen is compared with one that got the child's bytes alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/overlay_render.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {
namespace {

// The bytes of a refresh, through the buffer the program renders into.
std::string Rendered(const RefreshFrame& frame) {
  static char buffer[kRefreshCapacity];
  return std::string(buffer, RenderRefresh(frame, buffer, sizeof buffer));
}

constexpr int kLineRow = 5;
constexpr int kLineCol = 30;
constexpr const char* kLine = "North";

struct ReprintCase {
  const char* name;
  const char* child;  // the child's bytes before the drawing
  const char* next;   // and after it
  bool reprinted;     // the drawing prints the child's last character again
};

void PrintTo(const ReprintCase& c, std::ostream* os) { *os << c.name; }

const ReprintCase kCases[] = {
    {"a mark after a letter", "\x1b[12;20He", "\xcc\x81", true},
    {"two marks after a letter", "\x1b[12;20Ha", "\xcc\x8a\xcc\x81", true},
    {"a letter, then more text", "\x1b[12;20He", "xyz", true},
    {"a wide character is left alone", "\x1b[12;20H\xe6\x97\xa5", "x", false},
    {"insert mode does not push the row", "\x1b[12;1Habcd\x1b[12;2H\x1b[4hZ", "\xcc\x81", true},
    {"origin mode in a scroll region", "\x1b[10;20r\x1b[?6h\x1b[3;5He", "\xcc\x81", true},
    {"line drawing shifted in is left alone", "\x1b)0\x0e\x1b[12;20Hq", "qx", false},
    {"line drawing in G0 is left alone", "\x1b(0\x1b[12;20Hq", "qx", false},
    {"a letter in the child's colors", "\x1b[12;20H\x1b[1;31me", "\xcc\x81", true},
    {"a tab follows: nothing to print", "\x1b[12;20He\t", "\xcc\x81", false},
    {"a sequence follows: nothing to print", "\x1b[12;20He\x1b[m", "xy", false},
    {"the letter under our line stays under it", "\x1b[6;32He", "\x1b[12;1Hx", false},
    {"a repeat after a letter", "\x1b[12;20He", "\x1b[3b", true},
    {"a repeat after a letter of ASCII shifted in", "\x1b)B\x0e\x1b[12;20He", "\x1b[3b", true},
};

class LastGlyphReprint : public ::testing::TestWithParam<ReprintCase> {};

TEST_P(LastGlyphReprint, TheChildsCellsAreTheChildsAloneAroundADrawing) {
  const ReprintCase& c = GetParam();
  ScreenModel terminal(25, 80);
  ScreenModel alone(25, 80);
  StreamTracker tracker;
  PendingWrap last{};
  FeedChildOutput(c.child, std::strlen(c.child), &tracker, &terminal, &last);

  RefreshFrame frame{};
  frame.Modes = tracker.Modes();
  frame.Utf8Terminal = true;
  AddRun(&frame.Cells, kLineRow, kLineCol, 5, "\x1b[0;93;40m", kLine, false);
  frame.ReprintGlyph = last.Glyph;
  frame.Wrap = last;
  std::string bytes;
  bytes = Rendered(frame);
  // After DECRC: one cell back and the character, or the end of the burst.
  size_t restore = bytes.find(
      "\x1b"
      "8");
  ASSERT_NE(restore, std::string::npos) << bytes;
  EXPECT_EQ(bytes.compare(restore + 2, 3, "\x1b[D") == 0, c.reprinted) << bytes;
  terminal.Feed(bytes.data(), bytes.size());
  terminal.Feed(c.next, std::strlen(c.next));
  alone.Feed(c.child, std::strlen(c.child));
  alone.Feed(c.next, std::strlen(c.next));

  int row = 0;
  int col = 0;
  int aloneRow = 0;
  int aloneCol = 0;
  terminal.Cursor(&row, &col);
  alone.Cursor(&aloneRow, &aloneCol);
  EXPECT_EQ(row, aloneRow);
  EXPECT_EQ(col, aloneCol);
  for (int r = 0; r < 25; ++r) {
    for (int k = 0; k < 80; ++k) {
      ModelCell got{};
      ModelCell want{};
      ASSERT_TRUE(terminal.Cell(r, k, &got));
      ASSERT_TRUE(alone.Cell(r, k, &want));
      if (r == kLineRow && k >= kLineCol && k < kLineCol + 5) {
        EXPECT_EQ(got.Chars[0], static_cast<uint32_t>(kLine[k - kLineCol])) << "ours at " << k;
        continue;
      }
      EXPECT_EQ(std::memcmp(got.Chars, want.Chars, sizeof got.Chars), 0)
          << "cell " << r << "," << k << ": U+" << std::hex << got.Chars[0] << " U+" << got.Chars[1]
          << ", alone U+" << want.Chars[0] << " U+" << want.Chars[1];
      EXPECT_EQ(got.Pen.Bold, want.Pen.Bold) << "cell " << r << "," << k;
      EXPECT_EQ(got.Pen.Foreground.Index, want.Pen.Foreground.Index) << "cell " << r << "," << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LastGlyphReprint, ::testing::ValuesIn(kCases));

TEST(LastGlyphRecord, OnlyPlainAsciiJustLeftOfTheCursorIsRecordedForPrintingAgain) {
  struct Case {
    const char* child;
    bool glyph;
  };
  const Case cases[] = {
      {"\x1b[3;10He", true},
      {"\x1b[3;10He\xcc\x81", false},        // a mark: the cursor stays
      {"\x1b[3;10H\xc3\xa9", false},         // not ASCII: its width is the terminal's
      {"\x1b[3;80HFG", false},               // wrapped to the next row
      {"\x1b*B\x1b[3;10H\x1bNq", false},     // behind a single shift
      {"\x1b(0\x1b[3;10Hq", false},          // in the line-drawing set
      {"\x1b)B\x0e\x1b[3;10Hq", true},       // in G1 shifted in, ASCII there too
      {"\x1b[?7l\x1b[3;80HF", false},        // overwrites the last cell without moving
      {"\x1b[3;80HF", false},                // the wrap pending: printed again only when forced
      {"\x1b[3;10He\xc3x", true},            // U+FFFD for the cut character in a cell before it
      {"\x1b[3;10He\xc3\nx", true},          // the line feed cut it: U+FFFD in front of the LF
      {"\x1b[3;79Ha\xc3\x1b[3;79H0", true},  // the same behind the last column, cut by the CUP
  };
  for (const Case& c : cases) {
    ScreenModel model(25, 80);
    StreamTracker tracker;
    PendingWrap last{};
    FeedChildOutput(c.child, std::strlen(c.child), &tracker, &model, &last);
    EXPECT_EQ(last.Glyph, c.glyph) << c.child;
  }
}

TEST(LastGlyphRecord, ACombiningMarkInTheLastColumnIsNoPendingWrap) {
  // The mark leaves the cursor in the last column; printed again alone (as a forced drawing
  // does for a pending wrap) it would stand in a cell by itself.
  struct Case {
    const char* child;
    bool wrap;
  };
  const Case cases[] = {
      {"\x1b[3;80HF", true},
      {"\x1b[3;79He\xcc\x81", false},  // the mark joined column 78; the cursor is in 79
      {"\x1b[3;80HF\xcc\x81", false},  // the mark joined the last column
  };
  for (const Case& c : cases) {
    for (size_t split = 0; split <= std::strlen(c.child); ++split) {
      ScreenModel model(25, 80);
      StreamTracker tracker;
      PendingWrap last{};
      FeedChildOutput(c.child, split, &tracker, &model, &last);
      FeedChildOutput(c.child + split, std::strlen(c.child) - split, &tracker, &model, &last);
      EXPECT_EQ(last.Set, c.wrap) << c.child + 1 << ", split at " << split;
    }
  }
}

}  // namespace
}  // namespace tolvane::posix
