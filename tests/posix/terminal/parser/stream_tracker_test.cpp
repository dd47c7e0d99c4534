// The stream tracker: its safe points byte by byte, and the same state however the stream is split.
#include "platform/posix/terminal/stream_tracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_name.h"

namespace tolvane::posix {
namespace {

// Whether the tracker stands at a safe point after each prefix of the stream: 'T' or 'F' for the
// empty prefix and then for every byte.
struct SafePointCase {
  const char* Name;
  // Built from a literal, so the string ends at the first zero byte; a case that needs a NUL must
  // pass its length as well.
  std::string Stream;
  // One letter longer than Stream is in bytes, since the first letter stands for the tracker
  // before any input.
  const char* Ground;
};

// In the first case a and b keep T, then ESC, [, 3 and 1 give F, and the final m is already T
// again: the byte that ends a sequence counts as the safe point, not the one after it. CAN and SUB
// end theirs the same way, while a line feed inside a CSI leaves it open.
const SafePointCase kSafePoints[] = {
    {"text and an SGR", "ab\x1b[31mc", "TTTFFFFTT"},
    {"a UTF-8 character", "x\xc3\xa9y", "TTFTT"},
    {"a three-byte character", "\xe2\x94\x80", "TFFT"},
    {"a title ended by BEL", "\x1b]2;Hi\x07", "TFFFFFFT"},
    {"a title ended by ST", "\x1b]0;T\x1b\\", "TFFFFFFT"},
    {"a DCS string", "\x1bPq#0\x1b\\z", "TFFFFFFTT"},
    {"an APC string", "\x1b_x\x1b\\", "TFFFFT"},
    {"CAN ends a sequence", "\x1b[12\x18x", "TFFFFTT"},
    {"SUB ends a string", "\x1b]2;ab\x1ax", "TFFFFFFTT"},
    {"a control inside a CSI", "\x1b[1\n2H", "TFFFFFT"},
    {"a single shift waits for its character", "\x1bNab", "TFFTT"},
    {"an escape with an intermediate", "\x1b(0q", "TFFTT"},
    {"a broken UTF-8 character",
     "\xc3"
     "a",
     "TFT"},
    {"ESC restarts inside a CSI", "\x1b[3\x1b[4h", "TFFFFFFT"},
};

class SafePointTest : public ::testing::TestWithParam<SafePointCase> {};

TEST_P(SafePointTest, GroundAfterEachByte) {
  const SafePointCase& c = GetParam();
  StreamTracker tracker;
  // Read before any byte is fed, so a fresh tracker must already stand at ground.
  std::string seen = tracker.AtGround() ? "T" : "F";
  for (char byte : c.Stream) {
    // One byte per call makes the tracker carry its whole parse state, half a character or
    // sequence included, from one Feed to the next.
    tracker.Feed(&byte, 1);
    seen += tracker.AtGround() ? "T" : "F";
  }
  EXPECT_EQ(seen, c.Ground) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, SafePointTest, ::testing::ValuesIn(kSafePoints), CaseName());

// The modes after a stream, as a short text: what the drawing works around.
std::string Describe(const StreamTracker& t) {
  // Names only what differs from a terminal's starting state, in a fixed order that the expected
  // texts must follow; plain text therefore gives an empty string.
  const StreamModes& m = t.Modes();
  std::string d;
  if (m.Insert) {
    d += "irm ";
  }
  if (m.Origin) {
    d += "decom ";
  }
  // Autowrap and the visible cursor start switched on, so these two are reported when off, unlike
  // the flags around them.
  if (!m.AutoWrap) {
    d += "nowrap ";
  }
  if (!m.CursorVisible) {
    d += "hidden ";
  }
  if (m.AltScreen) {
    d += "alt ";
  }
  if (m.SyncUpdate) {
    d += "sync ";
  }
  if (m.LeftRightMargins) {
    d += "lrmm ";
  }
  if (m.HyperlinkOpen) {
    d += "link ";
  }
  if (m.SavedCursorOpen) {
    d += "saved ";
  }
  // G0 is compared as text, and "B" is the set a fresh tracker reports, so it goes unnamed.
  if (std::strcmp(m.G0, "B") != 0) {
    d += std::string("g0=") + m.G0 + " ";
  }
  if (m.Shift != 0) {
    d += "shift=" + std::to_string(m.Shift) + " ";
  }
  // Rows count from 1, so a region starting at the top row is not shown. The bottom never appears
  // here: 5;20 reads only "top=5", and the ScrollRegion test checks the bottom.
  if (m.ScrollTop != 1) {
    d += "top=" + std::to_string(m.ScrollTop) + " ";
  }
  // This counts saves made and does not fall on a restore: ESC 7, ESC 8 and CSI s give "saved
  // saves=2", where "saved" alone could not tell the second save from the first.
  if (t.SaveCount() > 0) {
    d += "saves=" + std::to_string(t.SaveCount()) + " ";
  }
  if (t.TitleCount() > 0) {
    d += "title=" + t.Title() + " ";
  }
  if (!t.AtGround()) {
    d += "open ";
  }
  // Each part ends in a space, so the last one is dropped; pop_back on an empty string would be
  // undefined, hence the check.
  if (!d.empty()) {
    d.pop_back();
  }
  return d;
}

struct ModeCase {
  const char* Name;
  std::string Stream;
  const char* Modes;
};

// The parameters of one sequence act one by one. In "several modes in one" the cursor is hidden,
// shown by the 25 in the second sequence and hidden again by the third, while origin mode and the
// synchronized update stay on: "decom nowrap hidden sync". Note that "saves" outlives both a
// restore and a hard reset.
const ModeCase kModes[] = {
    {"nothing", "plain text\r\n", ""},
    {"insert mode", "\x1b[4h", "irm"},
    {"insert mode off again", "\x1b[4h\x1b[4l", ""},
    {"private 4 is not insert mode", "\x1b[?4h", ""},
    {"origin and autowrap", "\x1b[?6h\x1b[?7l", "decom nowrap"},
    {"several modes in one", "\x1b[?25l\x1b[?6;25;2026h\x1b[?7;25l", "decom nowrap hidden sync"},
    {"the alternate screen", "\x1b[?1049h", "alt"},
    {"the old alternate screen", "\x1b[?47h", "alt"},
    {"left and right margins", "\x1b[?69h", "lrmm"},
    {"a hyperlink", "\x1b]8;;http://x\x1b\\", "link"},
    {"a hyperlink closed", "\x1b]8;;http://x\x1b\\text\x1b]8;;\x1b\\", ""},
    {"DECSC",
     "\x1b"
     "7",
     "saved saves=1"},
    {"DECSC and DECRC",
     "\x1b"
     "7\x1b"
     "8",
     "saves=1"},
    {"SCOSC", "\x1b[s", "saved saves=1"},
    {"SCORC", "\x1b[s\x1b[u", "saves=1"},
    {"restored and saved again in one write: a new save",
     "\x1b"
     "7\x1b"
     "8\x1b[s",
     "saved saves=2"},
    {"saved twice over", "\x1b[s\x1b[s", "saved saves=2"},
    {"CSI s is DECSLRM with margins on", "\x1b[?69h\x1b[s", "lrmm"},
    {"save cursor by mode 1048", "\x1b[?1048h", "saved saves=1"},
    {"DEC graphics in G0", "\x1b(0", "g0=0"},
    {"G1 does not touch G0", "\x1b)0", ""},
    {"shift out", "\x1b)0\x0e", "shift=1"},
    {"shift out and in", "\x0e\x0f", ""},
    {"locking shift 2", "\x1bn", "shift=2"},
    {"a scroll region", "\x1b[5;20r", "top=5"},
    {"a scroll region reset", "\x1b[5;20r\x1b[r", ""},
    {"DECRC brings the designation back",
     "\x1b(B\x1b"
     "7\x1b(0\x1b"
     "8",
     "saves=1"},
    {"DECRC brings origin mode back",
     "\x1b[?6h\x1b"
     "7\x1b[?6l\x1b"
     "8",
     "decom saves=1"},
    {"leaving the alternate screen restores its save", "\x1b(0\x1b[?1049h\x1b(B\x1b[?1049l",
     "g0=0"},
    {"DECSC on the alternate screen keeps the main save",
     "\x1b[?1049h\x1b(0\x1b"
     "7\x1b"
     "8\x1b[?1049l",
     "saves=1"},
    {"a hard reset",
     "\x1b[4h\x1b[?6h\x1b(0\x0e\x1b"
     "7\x1b[?1049h\x1b"
     "c",
     "saves=1"},
    // (The scroll region stays, as libvterm 0.1.4 keeps it: the model's cursor counts from it.)
    {"a soft reset", "\x1b[4h\x1b[?6h\x1b[?25l\x1b(0\x1b[3;9r\x1b[!p", "top=3"},
    {"a title", "\x1b]2;Stitle\x07", "title=Stitle"},
    {"an icon and title", "\x1b]0;both\x1b\\", "title=both"},
    {"an icon name alone", "\x1b]1;icon\x07", ""},
    {"the last title wins", "\x1b]2;one\x07\x1b]2;two\x07", "title=two"},
    {"a UTF-8 title", "\x1b]2;Zo\xc3\xab\x07", "title=Zo\xc3\xab"},
    {"a title cut off by CAN", "\x1b]2;lost\x18", ""},
    {"keys modes are not ours", "\x1b[>4;1m\x1b[?1h\x1b=", ""},
    {"an unfinished sequence", "\x1b[?6", "open"},
};

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, TheWholeStreamAtOnce) {
  StreamTracker tracker;
  tracker.Feed(GetParam().Stream.data(), GetParam().Stream.size());
  EXPECT_EQ(Describe(tracker), GetParam().Modes) << GetParam().Name;
}

TEST_P(ModeTest, SplitAtEveryPointIntoTwo) {
  const std::string& s = GetParam().Stream;
  // Both ends are included, so one of the two chunks is empty at the first and last split, and an
  // empty Feed must change nothing.
  for (size_t split = 0; split <= s.size(); ++split) {
    StreamTracker tracker;
    tracker.Feed(s.data(), split);
    tracker.Feed(s.data() + split, s.size() - split);
    EXPECT_EQ(Describe(tracker), GetParam().Modes) << GetParam().Name << ", split at " << split;
  }
}

// DECSTBM on a screen of 24 rows, read as libvterm 0.1.4 reads it: a bottom past the screen is
// its last row, and a top past the bottom gives the whole screen.
TEST(ScrollRegion, ReadAsTheModelReadsIt) {
  const struct {
    const char* Stream;
    int Top, Bottom;  // 1-based; 0 for the last row
  } kCases[] = {
      {"\x1b[5;20r", 5, 20},         {"\x1b[5;30r", 5, 0},         {"\x1b[24r", 24, 0},
      {"\x1b[5;5r", 5, 5},           {"\x1b[5;20r\x1b[52r", 1, 0}, {"\x1b[5;20r\x1b[6;5r", 1, 0},
      {"\x1b[5;20r\x1b[3;0r", 1, 0}, {"\x1b[0;10r", 1, 10},        {"\x1b[5:10r", 5, 10},
      {"\x1b[;10r", 1, 10},          {"\x1b[3;r", 3, 0},
  };
  for (const auto& c : kCases) {
    StreamTracker tracker;
    // The height goes in before the bytes, since the expected values hold for 24 rows: 5;30 ends
    // at the last row (0), and a top of 52 replaces the earlier 5;20 with the whole screen.
    tracker.SetRows(24);
    tracker.Feed(c.Stream, std::strlen(c.Stream));
    // The message skips the leading ESC, so that printing a failed case does not send a live
    // sequence to the terminal.
    EXPECT_EQ(tracker.Modes().ScrollTop, c.Top) << c.Stream + 1;
    EXPECT_EQ(tracker.Modes().ScrollBottom, c.Bottom) << c.Stream + 1;
  }
}

TEST_P(ModeTest, ByteByByte) {
  const std::string& s = GetParam().Stream;
  StreamTracker tracker;
  for (char byte : s) {
    tracker.Feed(&byte, 1);
  }
  EXPECT_EQ(Describe(tracker), GetParam().Modes) << GetParam().Name;
}

// Runs the three ModeTest bodies over the same table, so a new row is tested whole, at every split
// and byte by byte.
INSTANTIATE_TEST_SUITE_P(Table, ModeTest, ::testing::ValuesIn(kModes), CaseName());

TEST(StreamTracker, ALongStreamSplitAtEveryPointGivesTheSameSafePoints) {
  std::string stream =
      "\x1b[?1049h\x1b[1;24r\x1b(0lqk\x1b(B\x1b]2;Mail \xe2\x80\x94 inbox\x07"
      "\x1b[5;1H\x1b[4h\xc3\xa9t\xc3\xa9\x1b[4l\x1b"
      "7\x1b[?6h\x1b[3;1Hx\x1b"
      "8"
      "\x1bP+q544e\x1b\\\x1b]8;;http://h\x1b\\link\x1b]8;;\x1b\\\x1b[?2026hsync\x1b[?2026l";
  // The reference: fed byte by byte, it records at index i whether byte i left the tracker at
  // ground.
  StreamTracker whole;
  std::string wholeGround;
  for (char byte : stream) {
    whole.Feed(&byte, 1);
    wholeGround += whole.AtGround() ? 'T' : 'F';
  }
  for (size_t a = 0; a <= stream.size(); ++a) {
    StreamTracker split;
    split.Feed(stream.data(), a);
    // After a bytes the matching entry is a - 1; the test for zero comes first because the empty
    // prefix has no entry.
    EXPECT_EQ(split.AtGround(), a == 0 || wholeGround[a - 1] == 'T') << "after " << a;
    split.Feed(stream.data() + a, stream.size() - a);
    EXPECT_EQ(Describe(split), Describe(whole)) << "split at " << a;
  }
  // Comparing the trackers with each other would miss an error they share, so the end state is
  // also given outright. Insert mode, the link, the synchronized update and the G0 set are all
  // undone within the stream, and ESC 8 takes origin mode back; the alternate screen, one save and
  // the title remain.
  EXPECT_EQ(Describe(whole), "alt saves=1 title=Mail \xe2\x80\x94 inbox");
}

struct TailCase {
  const char* Name;
  std::string First, Second;  // two chunks
  bool Present;
  // Where the last character starts, counted from the second chunk alone: "gh" after "abcdef"
  // gives 1, not 7. It is 0 for a character begun in the first chunk.
  size_t SplitAt;  // in the second chunk
  // The whole character, with any bytes that came in the first chunk: "x\xc3" and then "\xa9" give
  // both bytes.
  std::string Bytes;
};

// In "a long run of text" the CSI takes offsets 0 to 2 and the twelve letters 3 to 14, so d is at
// 14. A DEL behind the text does not take the last character away, but a carriage return or an SGR
// does.
const TailCase kTails[] = {
    {"ASCII at the end", "", "abc", true, 2, "c"},
    {"an SGR after it", "", "ab\x1b[m", false, 0, ""},
    {"a control after it", "", "ab\r", false, 0, ""},
    {"a UTF-8 character at the end", "", "x\xc3\xa9", true, 1, "\xc3\xa9"},
    {"a character begun in the last chunk", "x\xc3", "\xa9", true, 0, "\xc3\xa9"},
    {"a character not finished", "", "x\xe2\x94", false, 0, ""},
    {"a wide character", "", "\x1b[H\xe6\x97\xa5", true, 3, "\xe6\x97\xa5"},
    {"a long run of text", "", "\x1b[Hhello, world", true, 14, "d"},
    {"text behind a UTF-8 character", "", "\xc3\xa9xyz", true, 4, "z"},
    {"text behind a character not finished", "", "\xe2\x94xy", true, 3, "y"},
    {"DEL behind text", "", "abc\x7f", true, 2, "c"},
    {"text after a whole chunk of text", "abcdef", "gh", true, 1, "h"},
};

class TailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(TailTest, TheLastGlyphOfTheStream) {
  const TailCase& c = GetParam();
  StreamTracker tracker;
  tracker.Feed(c.First.data(), c.First.size());
  tracker.Feed(c.Second.data(), c.Second.size());
  const GlyphTail& tail = tracker.LastGlyph();
  EXPECT_EQ(tail.Present, c.Present) << c.Name;
  // With no character present, the position and bytes in the table are placeholders and are not
  // compared.
  if (c.Present) {
    EXPECT_EQ(tail.SplitAt, c.SplitAt) << c.Name;
    EXPECT_EQ(std::string(tail.Bytes, tail.Length), c.Bytes) << c.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TailTest, ::testing::ValuesIn(kTails), CaseName());

}  // namespace
}  // namespace tolvane::posix
