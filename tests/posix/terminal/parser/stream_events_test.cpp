// What the stream tracker hands the screen model of the child's bytes: the form of each kind of
// sequence and character, the same however the stream is cut, and the model fed in that one pass
// showing what the model fed on its own shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_name.h"
#include "platform/posix/terminal/model_input.h"
#include "platform/posix/terminal/output_feed.h"
#include "platform/posix/terminal/screen_model.h"
#include "platform/posix/terminal/stream_tracker.h"

namespace tolvane::posix {
namespace {

// The events as one text: the bytes written (and the last character's, which Glyph takes), a
// REP as <rep N x>, a line size as <size F>.
struct Recorder final : ModelInput {
  std::string Seen;
  int Glyphs = 0;
  void Write(const char* bytes, size_t length) override { Seen.append(bytes, length); }
  void Text(const char* bytes, size_t length) override { Seen.append(bytes, length); }
  bool JoinsBefore(const char* /*bytes*/, size_t /*length*/) override { return false; }
  void Repeat(uint32_t count, const char* glyph, uint8_t length) override {
    Seen += "<rep " + std::to_string(count) + " " + std::string(glyph, length) + ">";
  }
  void Glyph(const char* bytes, size_t length) override {
    Seen.append(bytes, length);
    ++Glyphs;
  }
  void LineSize(char final) override { Seen += std::string("<size ") + final + ">"; }
};

std::string Params(const char* piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

struct EventCase {
  const char* Name;
  std::string Child;
  std::string Model;
};

const EventCase kEvents[] = {
    {"text and an SGR go as they came", "ab\x1b[31mc\r\n", "ab\x1b[31mc\r\n"},
    {"a title goes nowhere",
     "a\x1b]2;title\x07"
     "b\x1b]0;x\x1b\\c",
     "abc"},
    {"DCS, APC and PM go nowhere",
     "\x1bPq#0\x1b\\"
     "a\x1b_x\x1b\\"
     "b\x1b^y\x1b\\",
     "ab"},
    {"a DEL inside a UTF-8 character goes nowhere",
     "a\xe6\x7f\x97\xa5\x7f"
     "b",
     "a\xe6\x97\xa5"
     "b"},
    {"controls that act on no cell go nowhere",
     std::string("a\x07\x01\x7f"
                 "b\x00"
                 "c",
                 7),
     "abc"},
    {"a control inside a CSI goes before it", "\x1b[1\n2H", "\n\x1b[12H"},
    {"16 parameters go whole", "\x1b[1" + Params(";2", 15) + "m",
     "\x1b[1" + Params(";2", 15) + "m"},
    {"the 17th parameter on goes nowhere", "\x1b[1" + Params(";2", 30) + "m",
     "\x1b[1" + Params(";2", 15) + "m"},
    {"colons count as separators", "\x1b[38:2" + Params(":1", 20) + "m",
     "\x1b[38:2" + Params(":1", 14) + "m"},
    {"a parameter is capped", "\x1b[0000001234567A", "\x1b[99999A"},
    {"a byte above 7F inside a CSI", "\x1b[1\xc3;2H", "\x1b[1;2H"},
    {"CAN ends a CSI: nothing of it", "\x1b[31\x18x", "x"},
    {"a marker behind a parameter: nothing", "\x1b[1?h", ""},
    {"a colon behind an intermediate: nothing", "x\x1b[):h\x1b[ :1;2my", "xy"},
    {"each mode in a sequence of its own", "\x1b[?;6h\x1b[4;20l\x1b[?1049;25hx",
     "\x1b[?6h\x1b[4l\x1b[20l\x1b[?1049h\x1b[?25hx"},
    {"what follows a colon in a mode's parameter names none", "\x1b[?1:1049h\x1b[1:4;20hx",
     "\x1b[?1h\x1b[1h\x1b[20hx"},
    {"REP of the character written last", "xy\x1b[5b", "xy<rep 5 y>"},
    {"REP across line controls", "ab\r\n\x1b[b", "ab\r\n<rep 0 b>"},
    {"REP of a whole UTF-8 character", "\xe6\x97\xa5\r\x1b[3b",
     "\xe6\x97\xa5\r<rep 3 \xe6\x97\xa5>"},
    {"REP before any character: nothing", "\x1b[5b", ""},
    {"REP after a reset: nothing",
     "x\x1b"
     "c\x1b[5b",
     "x\x1b"
     "c"},
    {"REP after a set was designated: nothing", "x\x1b(0\x1b[5b", "x\x1b(0"},
    {"REP behind a single shift: nothing", "\x1bNx\x1b[5b", "\x1bNx"},
    {"a CSI b with a marker goes nowhere", "x\x1b[?5b\x1b[16;>b", "x"},
    {"a C1 character shows as U+00A0", "\xc2\x85y\xc2\x9f", "\xc2\xa0y\xc2\xa0"},
    {"a widened mark goes nowhere",
     "a\xe3\x82\x99\xe3\x80\xaa"
     "b\xe3\x81\x82",
     "ab\xe3\x81\x82"},
    {"a character cut by a control", "a\xc3\nb", "a\xef\xbf\xbd\nb"},
    {"a character cut by a sequence", "a\xe3\x81\x1b[m\x82", "a\xef\xbf\xbd\x1b[m\xef\xbf\xbd"},
    {"stray bytes and bad forms", "\x80\xff\xc0\xaf\xe0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"four-byte characters go whole", "\xf0\x9f\x98\x80z\xf3\xa0\x80\x81",
     "\xf0\x9f\x98\x80z\xf3\xa0\x80\x81"},
    {"line sizes are events", "\x1b#6a\x1b#3\x1b#8", "<size 6>a<size 3>\x1b#8"},
    {"ST with no string goes nowhere", "a\x1b\\b", "ab"},
    {"a set named '[' goes nowhere", "\x1b([1;1m", "1;1m"},
    {"an escape cut by a byte above 7F", "\x1b\xc3\xa9", "\xc3\xa9"},
    {"controls inside an escape go before it", "\x1b\r(0", "\r\x1b(0"},
};

class StreamEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(StreamEvents, TheModelGetsItsForm) {
  const EventCase& c = GetParam();
  StreamTracker tracker;
  Recorder model;
  tracker.Feed(c.Child.data(), c.Child.size(), &model);
  EXPECT_EQ(model.Seen, c.Model);
}

// However the stream is cut into two chunks, the model gets the same (characters and sequences
// cut by the chunk's end go whole, later).
TEST_P(StreamEvents, TheSameAtEveryCut) {
  const EventCase& c = GetParam();
  for (size_t cut = 0; cut <= c.Child.size(); ++cut) {
    StreamTracker tracker;
    Recorder model;
    tracker.Feed(c.Child.data(), cut, &model);
    tracker.Feed(c.Child.data() + cut, c.Child.size() - cut, &model);
    EXPECT_EQ(model.Seen, c.Model) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StreamEvents, ::testing::ValuesIn(kEvents), CaseName());

// The chunk's last character goes as an event of its own (where the pending wrap is read), and
// only then: not when something follows it, nor when it was left out.
TEST(StreamEventsGlyph, TheLastCharacterOfAChunkGoesOnItsOwn) {
  struct Case {
    std::string Child;
    int Glyphs;
  };
  const Case cases[] = {
      {"abc", 1},    {"abc\r", 0},         {"x\xe6\x97\xa5", 1}, {"x\xc2\x85", 1},
      {"\x1b[m", 0}, {"a\xe3\x82\x99", 0}, {"a\xc3", 0},         {"\xc3\xa9\x1b", 0},
  };
  for (const Case& c : cases) {
    StreamTracker tracker;
    Recorder model;
    tracker.Feed(c.Child.data(), c.Child.size(), &model);
    EXPECT_EQ(model.Glyphs, c.Glyphs) << c.Child;
  }
}

// A REP repeats the character that the child wrote last, also across controls and sequences
// that the run of text passed over; a line feed between them moves the repeat to the next row.
TEST(StreamEventsRepeat, TheModelRepeatsTheLastCharacter) {
  struct Case {
    const char* Child;
    int Row;
    const char* Text;  // that row from column 0; '#' a wide character's cells
  };
  const Case cases[] = {
      {"ab\r\n\x1b[3b", 1, "bbb"},
      {"ab\x1b[1m\r\n\x1b[3b", 1, "bbb"},
      {"\xe6\x97\xa5\r\n\x1b[4b", 1, "####"},
      {"\xc3\xa9\r\n\x1b[2b", 1, "\xe9\xe9"},  // U+00E9, as its one byte here
      {"\x1b(0q\x1b(B\r\n\x1b[3b", 1, ""},
  };
  for (const Case& c : cases) {
    ScreenModel model(4, 10);
    model.Feed(c.Child, std::strlen(c.Child));
    std::string row;
    for (int col = 0; col < 10; ++col) {
      ModelCell cell{};
      ASSERT_TRUE(model.Cell(c.Row, col, &cell));
      uint32_t cp = cell.Chars[0];
      if (cp != 0 || cell.Width == 0) {
        row += cp == 0x65e5 || cell.Width == 0 ? '#' : static_cast<char>(cp & 0xff);
      }
    }
    EXPECT_EQ(row, c.Text) << c.Child;
  }
}

// The child's output through the one pass (FeedChildOutput, the session's tracker) leaves the
// model as the model's own reader does, in chunks of every size: the last character of a chunk,
// held forms and the left-out prefix go in their place.
TEST(StreamEventsOnePass, TheSessionsPassShowsWhatTheModelAloneShows) {
  std::string child;
  for (int line = 0; line < 20; ++line) {
    child += "plain text " + std::to_string(line) + "\r\n";  // a prefix that scrolls off
  }
  for (int line = 0; line < 40; ++line) {
    child += "\x1b[3" + std::to_string(line % 8) + "m" + std::to_string(line) + " \xe6\x97\xa5";
    child += line % 3 == 0 ? "\xc2\x85\xe3\x82\x99x\x1b[4b" : "\xd0\x9f\xc3";
    child += line % 5 == 0 ? "\x1b]2;t\x07\r\n" : "\r\n";
  }
  for (size_t chunk : {1, 2, 3, 7, 64, 4096}) {
    ScreenModel alone(6, 12);
    ScreenModel model(6, 12);
    StreamTracker tracker;
    PendingWrap wrap{};
    alone.Feed(child.data(), child.size());
    for (size_t at = 0; at < child.size(); at += chunk) {
      size_t n = child.size() - at < chunk ? child.size() - at : chunk;
      FeedChildOutput(child.data() + at, n, &tracker, &model, &wrap);
    }
    for (int r = 0; r < 6; ++r) {
      for (int k = 0; k < 12; ++k) {
        ModelCell a{};
        ModelCell b{};
        ASSERT_TRUE(alone.Cell(r, k, &a));
        ASSERT_TRUE(model.Cell(r, k, &b));
        EXPECT_EQ(std::memcmp(a.Chars, b.Chars, sizeof a.Chars), 0)
            << "chunk " << chunk << " cell " << r << "," << k;
        EXPECT_EQ(a.Pen.Foreground.Index, b.Pen.Foreground.Index);
      }
    }
    int ar = 0;
    int ac = 0;
    int br = 0;
    int bc = 0;
    alone.Cursor(&ar, &ac);
    model.Cursor(&br, &bc);
    EXPECT_EQ(ar, br) << "chunk " << chunk;
    EXPECT_EQ(ac, bc) << "chunk " << chunk;
  }
}

}  // namespace
}  // namespace tolvane::posix
