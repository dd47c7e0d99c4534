// The bytes of one refresh for each state of the child's stream, and what a terminal makes of them.
#include "platform/posix/terminal/overlay_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_name.h"
#include "common/text.h"
#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/screen_model.h"

namespace tolvane::posix {
namespace {

// The bytes of a refresh, through the buffer the program renders into.
std::string Rendered(const RefreshFrame& frame) {
  // Each call overwrites this one buffer, so the bytes are copied into the returned string at
  // once. The string takes the length that RenderRefresh returns, and a length of zero gives the
  // empty string that the case with nothing to draw expects.
  static char buffer[kRefreshCapacity];
  return std::string(buffer, RenderRefresh(frame, buffer, sizeof buffer));
}

StreamModes Modes() {
  StreamModes m{};
  m.AutoWrap = true;
  m.CursorVisible = true;
  CopyText(m.G0, "B");
  m.ScrollTop = 1;
  return m;
}

// Both pens begin with a reset (0), so a run of ours takes over no bold, reverse or color from the
// child's pen.
const char kYellow[] = "\x1b[0;93;40m";
const char kRed[] = "\x1b[0;91;40m";

RefreshFrame LineAt(int col, const char* text) {
  RefreshFrame frame{};
  frame.Modes = Modes();
  frame.Utf8Terminal = true;
  AddRun(&frame.Cells, 5, col, static_cast<int>(std::strlen(text)), kYellow, text, false);
  return frame;
}

struct GoldenCase {
  const char* Name;
  RefreshFrame Frame;
  std::string Bytes;
};

std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;
  // The frame that the other cases vary: open a synchronized update, hide the cursor, save it,
  // move, pen and text, then restore, show and close in the opposite order. The literals are split
  // before 7 and 8 because a hex escape takes every hex digit after it: "\x1b7" in one piece would
  // be a single escape.
  cases.push_back({"plain", LineAt(10, "AB"),
                   "\x1b[?2026h\x1b[?25l\x1b"
                   "7\x1b[6;11H\x1b[0;93;40mAB\x1b"
                   "8\x1b[?25h"
                   "\x1b[?2026l"});
  {
    RefreshFrame f = LineAt(0, "A");
    // The update mode does not nest. A closing ?2026l of ours would end the child's own update
    // early, so neither the opening nor the closing bytes may appear.
    f.Modes.SyncUpdate = true;
    cases.push_back({"child inside a synchronized update", f,
                     "\x1b[?25l\x1b"
                     "7\x1b[6;1H\x1b[0;93;40mA\x1b"
                     "8\x1b[?25h"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    // With the cursor hidden already there is nothing to hide, and a ?25h at the end would show a
    // cursor that the child wants hidden.
    f.Modes.CursorVisible = false;
    cases.push_back({"cursor hidden by the child", f,
                     "\x1b[?2026h\x1b"
                     "7\x1b[6;1H\x1b[0;93;40mA\x1b"
                     "8\x1b[?2026l"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    // In insert mode our text would push the rest of the row to the right instead of replacing
    // cells. DECSC does not save this mode, so it is switched off and on again explicitly.
    f.Modes.Insert = true;
    cases.push_back({"insert mode", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b[4l\x1b[6;1H\x1b[0;93;40mA\x1b[4h\x1b"
                     "8"
                     "\x1b[?25h\x1b[?2026l"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    f.Modes.Origin = true;
    f.Modes.ScrollTop = 10;
    cases.push_back({"origin mode", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b[?6l\x1b[6;1H\x1b[0;93;40mA\x1b[?6h\x1b"
                     "8"
                     "\x1b[?25h\x1b[?2026l"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    CopyText(f.Modes.G0, "0");
    cases.push_back({"G0 holds the DEC graphics", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b(B\x1b[6;1H\x1b[0;93;40mA\x1b(0\x1b"
                     "8"
                     "\x1b[?25h\x1b[?2026l"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    // SI (0x0f) brings G0 back into use for our text, and SO (0x0e) returns the child to G1.
    f.Modes.Shift = 1;
    cases.push_back({"shifted out to G1", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x0f\x1b[6;1H\x1b[0;93;40mA\x0e\x1b"
                     "8"
                     "\x1b[?25h\x1b[?2026l"});
  }
  {
    // The modes are undone in the reverse of the order in which they were set aside: insert,
    // origin, G0, shift on the way in, then shift, G0, origin, insert on the way out.
    RefreshFrame f = LineAt(0, "A");
    f.Modes.Insert = true;
    f.Modes.Origin = true;
    CopyText(f.Modes.G0, "0");
    f.Modes.Shift = 1;
    f.Modes.SyncUpdate = true;
    f.Modes.CursorVisible = false;
    cases.push_back({"every mode at once", f,
                     "\x1b"
                     "7\x1b[4l\x1b[?6l\x1b(B\x0f\x1b[6;1H\x1b[0;93;40mA\x0e\x1b(0\x1b[?6h"
                     "\x1b[4h\x1b"
                     "8"});
  }
  {
    RefreshFrame f = LineAt(10, "AB");
    // The first run covers columns 10 and 11, so the cursor already stands at 12 and this run
    // needs a pen but no move. The next one, at 20, needs both.
    AddRun(&f.Cells, 5, 12, 1, kRed, "C", false);
    AddRun(&f.Cells, 5, 20, 1, kRed, "D", false);
    // Added last, yet expected first in the bytes: the renderer takes the ghosts before the cells,
    // whatever the order of the calls.
    AddRun(&f.Ghosts, 4, 10, 2, "\x1b[0m", "xy", false);
    cases.push_back({"ghosts first, then runs; a run next to the last needs no move", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b[5;11H\x1b[0mxy\x1b[6;11H\x1b[0;93;40mAB"
                     "\x1b[0;91;40mC\x1b[6;21H\x1b[0;91;40mD\x1b"
                     "8\x1b[?25h\x1b[?2026l"});
  }
  {
    RefreshFrame f = LineAt(10, "A");
    CopyText(f.Modes.G0, "0");
    // G0 is made ASCII once for the whole drawing, switched to the graphics set just for this run,
    // and switched back after it. The child's own "0" returns at the end. The next ghost starts at
    // 10 + 3 = 13, so it needs no move, though its pen is sent again.
    AddRun(&f.Ghosts, 4, 10, 3, "\x1b[0m", "tqu", true);
    AddRun(&f.Ghosts, 4, 13, 1, "\x1b[0m", "a", false);
    cases.push_back({"a line-drawn ghost with the set of its own, G0 ASCII again after it", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b(B\x1b[5;11H\x1b[0m\x1b(0tqu\x1b(B\x1b[0ma\x1b[6;11H\x1b[0;93;40mA"
                     "\x1b(0\x1b"
                     "8\x1b[?25h\x1b[?2026l"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    f.ReprintGlyph = true;
    // Row 2 and column 79 count from 0 and come out as 3;80. The glyph is printed after the
    // restore, so it gets the child's pen and leaves the cursor where the child had it, with the
    // wrap pending again.
    f.Wrap = PendingWrap{true, 2, 79, "F", 1, false};
    cases.push_back({"forced with the wrap pending: the last glyph again", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b[6;1H\x1b[0;93;40mA\x1b"
                     "8\x1b[3;80HF"
                     "\x1b[?25h\x1b[?2026l"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    f.Modes.Origin = true;
    f.Modes.ScrollTop = 10;
    f.ReprintGlyph = true;
    f.Wrap = PendingWrap{true, 12, 78, "\xe6\x97\xa5", 3, false};
    cases.push_back({"a wide glyph reprinted inside a scroll region", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b[?6l\x1b[6;1H\x1b[0;93;40mA\x1b[?6h\x1b"
                     "8"
                     "\x1b[4;79H\xe6\x97\xa5\x1b[?25h\x1b[?2026l"});
  }
  {
    RefreshFrame f{};
    f.Modes = Modes();
    f.HasTitle = true;
    // ESC and BEL are dropped and the printable rest stays, here "]0;x". A BEL left in the text
    // would end the title early, and an ESC could start a sequence of its own.
    f.Title = "TOLV \x1b]0;x\x07mail";
    f.Utf8Terminal = true;
    cases.push_back({"a title alone, controls taken out", f, "\x1b]2;TOLV ]0;xmail\x07"});
  }
  {
    RefreshFrame f = LineAt(0, "A");
    f.HasTitle = true;
    // Bytes above 0x7f pass through unchanged, and the title follows the end of the synchronized
    // update.
    f.Title = "Zo\xc3\xab";
    f.Utf8Terminal = true;
    cases.push_back({"cells and a title", f,
                     "\x1b[?2026h\x1b[?25l\x1b"
                     "7\x1b[6;1H\x1b[0;93;40mA\x1b"
                     "8\x1b[?25h"
                     "\x1b[?2026l\x1b]2;Zo\xc3\xab\x07"});
  }
  {
    RefreshFrame f{};
    f.Modes = Modes();
    cases.push_back({"nothing to draw", f, ""});
  }
  return cases;
}

TEST(OverlayRender, GoldenBytesForEachState) {
  for (const GoldenCase& c : GoldenCases()) {
    std::string bytes;
    bytes = Rendered(c.Frame);
    EXPECT_EQ(bytes, c.Bytes) << c.Name;
  }
}

// A terminal (libvterm here) that the child left in a fragile state: after our refresh and the
// child's next character, the line stands on row 5 and the child's text goes on as if we had
// never drawn.
struct ReparseCase {
  const char* Name;
  const char* Child;   // the child's state before the refresh
  const char* Next;    // the child's next output after it
  int Row, Col;        // where the child's next character must land
  uint32_t Character;  // and what it must be
  bool Red;            // in the child's pen
};

// In the case that restores, the child saved 5;5 in green and then moved to 12;20 in red. Its ESC
// 8 must bring back 5;5, so Z lands at 4, 4 and is not red. A save of ours in between would have
// replaced that slot, and Z would stand at 11, 19 in red.
const ReparseCase kReparse[] = {
    {"plain text", "\x1b[12;20H\x1b[31m", "Z", 11, 19, 'Z', true},
    {"origin mode with a region", "\x1b[10;20r\x1b[?6h\x1b[3;5H\x1b[31m", "Z", 11, 4, 'Z', true},
    {"DEC graphics in G0", "\x1b(0\x1b[12;20H", "q", 11, 19, 0x2500, false},
    {"DEC graphics shifted in through G1", "\x1b)0\x0e\x1b[12;20H", "q", 11, 19, 0x2500, false},
    {"insert mode", "\x1b[12;1Habc\x1b[12;2H\x1b[4h", "Z", 11, 1, 'Z', false},
    // The child holds a save: the drawing leaves the terminal's slot alone, and gives the cursor
    // and the pen back from the model.
    {"a saved cursor held, then restored",
     "\x1b[5;5H\x1b[32m\x1b"
     "7\x1b[12;20H\x1b[31m",
     "\x1b"
     "8Z",
     4, 4, 'Z', false},
    {"a saved cursor held, text before the restore",
     "\x1b"
     "7\x1b[12;20H\x1b[31m",
     "Z", 11, 19, 'Z', true},
    {"a saved cursor held in origin mode",
     "\x1b[10;20r\x1b[?6h\x1b"
     "7\x1b[3;5H\x1b[31m",
     "Z", 11, 4, 'Z', true},
    {"a saved cursor held in DEC graphics", "\x1b(0\x1b[s\x1b[12;20H", "q", 11, 19, 0x2500, false},
};

class ReparseTest : public ::testing::TestWithParam<ReparseCase> {};

// One libvterm screen plays both parts: it supplies the cursor and pen for the frame, as the model
// does, and then receives the refresh, as the real terminal does.
TEST_P(ReparseTest, TheChildsStateSurvivesTheRefresh) {
  const ReparseCase& c = GetParam();
  ScreenModel terminal(25, 80);
  StreamTracker tracker;
  PendingWrap wrap{};
  FeedChildOutput(c.Child, std::strlen(c.Child), &tracker, &terminal, &wrap);

  RefreshFrame frame = LineAt(30, "North");
  frame.Modes = tracker.Modes();
  // The cursor and pen must be read before our bytes are fed, while they are still the child's. A
  // drawing that may not use save and restore depends on them to put both back.
  terminal.Cursor(&frame.CursorRow, &frame.CursorCol);  // as ComposeRefresh sets them
  PenSgr(terminal.Pen(), frame.Pen);
  std::string bytes;
  bytes = Rendered(frame);
  terminal.Feed(bytes.data(), bytes.size());
  terminal.Feed(c.Next, std::strlen(c.Next));

  for (int i = 0; i < 5; ++i) {
    ModelCell cell{};
    ASSERT_TRUE(terminal.Cell(5, 30 + i, &cell));
    EXPECT_EQ(cell.Chars[0], static_cast<uint32_t>("North"[i])) << c.Name;
    // SGR 93 is the bright form of color 3, so its index is 8 + 3 = 11.
    EXPECT_EQ(cell.Pen.Foreground.Index, 11) << c.Name;
  }
  ModelCell next{};
  ASSERT_TRUE(terminal.Cell(c.Row, c.Col, &next));
  EXPECT_EQ(next.Chars[0], c.Character) << c.Name;
  EXPECT_EQ(next.Pen.Foreground.Kind == ColorKind::kIndexed && next.Pen.Foreground.Index == 1,
            c.Red)
      << c.Name;
  // The terminal has one slot for a saved cursor. The bytes are searched as well because the
  // screen alone would not show an overwritten slot in the cases where the child does not restore
  // afterwards.
  if (frame.Modes.SavedCursorOpen) {
    EXPECT_EQ(bytes.find("\x1b"
                         "7"),
              std::string::npos)
        << c.Name;
    EXPECT_EQ(bytes.find("\x1b"
                         "8"),
              std::string::npos)
        << c.Name;
  }
  // Chosen by the case's name, so renaming that case would silently drop this check. Z typed at
  // column 1 of "abc" pushes b to column 2; had insert mode been lost, c would still stand there.
  if (std::strstr(c.Name, "insert") != nullptr) {
    ModelCell shifted{};
    ASSERT_TRUE(terminal.Cell(11, 2, &shifted));
    EXPECT_EQ(shifted.Chars[0], static_cast<uint32_t>('b')) << "insert mode kept";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReparseTest, ::testing::ValuesIn(kReparse), CaseName());

struct WrapCase {
  const char* Name;
  const char* Child;
  bool Set;
  // The left column of the glyph, from 0: 78 for a wide glyph that fills 78 and 79. Not compared
  // when no wrap is expected.
  int Col;
};

// A character cut off by the next one takes a cell of its own as U+FFFD. Starting at 3;78, it
// fills column 77 and the wide glyph fits in 78 and 79, so the wrap is pending. Starting at 3;79,
// it fills 78, one column is left, and the wide glyph goes to the next row with no wrap pending.
// On a row of double width 40 of the 80 columns are usable, so the last is 39.
const WrapCase kWraps[] = {
    {"a glyph into the last column", "\x1b[3;80HF", true, 79},
    {"a glyph before the last column", "\x1b[3;79HF", false, 0},
    {"a wide glyph into the last two columns", "\x1b[3;79H\xe6\x97\xa5", true, 78},
    {"something after the glyph", "\x1b[3;80HF\x1b[m", false, 0},
    {"autowrap off", "\x1b[?7l\x1b[3;80HF", false, 0},
    {"the glyph wrapped already", "\x1b[3;80HFG", false, 0},
    {"a wide glyph behind a cut character", "\x1b[3;78H\xe4\xe6\x97\xa5", true, 78},
    {"a glyph of two bytes behind a cut character", "\x1b[3;79H\xe4\xc3\xa9", true, 79},
    {"a glyph into the last column of a row of double width", "\x1b[3;1H\x1b#6\x1b[3;40HF", true,
     39},
    {"a wide glyph that a cut character pushes on", "\x1b[3;79H\xe4\xe6\x97\xa5", false, 0},
};

class PendingWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(PendingWrapTest, TheTwoPartFeedSeesTheWrapPendingWhereverTheStreamIsSplit) {
  const WrapCase& c = GetParam();
  std::string child = c.Child;
  // Both ends are included, so one of the two feeds is empty at split 0 and at the full length. An
  // empty feed must neither lose a recorded wrap nor make one up.
  for (size_t split = 0; split <= child.size(); ++split) {
    ScreenModel model(25, 80);
    StreamTracker tracker;
    PendingWrap wrap{};
    FeedChildOutput(child.data(), split, &tracker, &model, &wrap);
    FeedChildOutput(child.data() + split, child.size() - split, &tracker, &model, &wrap);
    EXPECT_EQ(wrap.Set, c.Set) << c.Name << ", split at " << split;
    // The position is compared just when the flag came out right, so a missed wrap is reported
    // once and not again as a wrong row and column.
    if (c.Set && wrap.Set) {
      EXPECT_EQ(wrap.Row, 2) << c.Name;
      EXPECT_EQ(wrap.Col, c.Col) << c.Name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PendingWrapTest, ::testing::ValuesIn(kWraps), CaseName());

// Cases that hold only for the whole chunk: cut elsewhere, libvterm's decoders (one per write,
// taken from its first byte) can keep a cut character apart from what follows.
//   - a character of several bytes right behind a letter: its bytes all go to one decoder, and
//     the model shows it;
//   - a letter behind a character that the child cut off: libvterm shows U+FFFD in the last
//     column but one when the letter comes, and the letter in the last, with the wrap pending.
struct WholeChunkWrapCase {
  const char* Name;
  const char* Child;
  int CellCol;  // a cell of row 2 and what it shows
  uint32_t Shown;
  int WrapCol;
};

// In both, x fills column 77. In the first, the wide glyph's left half is at 78, which is also the
// column of the wrap. In the second, ESC cuts the character begun by 0xe4, U+FFFD takes 78 and F
// takes 79.
const WholeChunkWrapCase kWholeChunkWraps[] = {
    {"a wide glyph right behind a letter", "\x1b[3;78Hx\xe6\x97\xa5", 78, 0x65e5, 78},
    {"a letter behind a cut character", "\x1b[3;78Hx\xe4\x1b[mF", 78, 0xfffd, 79},
};

class WholeChunkWrapTest : public ::testing::TestWithParam<WholeChunkWrapCase> {};

TEST_P(WholeChunkWrapTest, TheWrapIsSeenPending) {
  const WholeChunkWrapCase& c = GetParam();
  ScreenModel model(25, 80);
  StreamTracker tracker;
  PendingWrap wrap{};
  // A single call with all the bytes, unlike the split feed above, because these results hold for
  // that alone.
  FeedChildOutput(c.Child, std::strlen(c.Child), &tracker, &model, &wrap);
  ModelCell cell{};
  ASSERT_TRUE(model.Cell(2, c.CellCol, &cell));
  EXPECT_EQ(cell.Chars[0], c.Shown);
  EXPECT_TRUE(wrap.Set);
  EXPECT_EQ(wrap.Col, c.WrapCol);
}

INSTANTIATE_TEST_SUITE_P(Table, WholeChunkWrapTest, ::testing::ValuesIn(kWholeChunkWraps),
                         CaseName());

TEST(PendingWrapRepair, TheReprintedGlyphBringsTheWrapBackOnATerminalThatLosesIt) {
  // libvterm loses the pending wrap on DECRC as tmux does: the child's next glyph must still go
  // to the next row.
  ScreenModel terminal(25, 80);
  StreamTracker tracker;
  PendingWrap wrap{};
  const char child[] = "\x1b[3;80HF";
  // The size less one leaves out the literal's closing NUL, which is not part of the child's
  // output.
  FeedChildOutput(child, sizeof child - 1, &tracker, &terminal, &wrap);
  ASSERT_TRUE(wrap.Set);
  RefreshFrame frame = LineAt(30, "North");
  frame.Modes = tracker.Modes();
  frame.ReprintGlyph = true;
  frame.Wrap = wrap;
  std::string bytes;
  bytes = Rendered(frame);
  terminal.Feed(bytes.data(), bytes.size());
  // Without the reprint the restored cursor would stand on column 79 with no wrap pending, and G
  // would replace F there. Hence both cells are checked: F still in place and G at the start of
  // row 3.
  terminal.Feed("G", 1);
  ModelCell f{};
  ModelCell g{};
  ASSERT_TRUE(terminal.Cell(2, 79, &f));
  ASSERT_TRUE(terminal.Cell(3, 0, &g));
  EXPECT_EQ(f.Chars[0], static_cast<uint32_t>('F'));
  EXPECT_EQ(g.Chars[0], static_cast<uint32_t>('G'));
}

}  // namespace
}  // namespace tolvane::posix
