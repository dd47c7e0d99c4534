// The six console operations on a passthrough whose model was fed a child's screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "case_name.h"
#include "platform/console.h"
#include "platform/posix/passthrough.h"

namespace tolvane::platform {
namespace {

using posix::Passthrough;

// Runs the console reads and writes against a passthrough that the fixture owns, with no terminal
// behind it. A child's bytes go straight into the screen model, and reads take characters and
// colors from there. Our own writes land in the overlay, so the tests look for them in its cells
// and not in the model. The title calls take no passthrough and work on the process-wide one,
// which their test sets up and puts back itself.
class ConsolePosixTest : public ::testing::Test {
 protected:
  // The model and the overlay get the same size, so one cell position means the same place in
  // both. Drawing must be on, or the operations fail.
  void SetUp() override {
    passthrough_.Drawing = true;
    passthrough_.CodePage = 437;
    passthrough_.Model = std::make_unique<posix::ScreenModel>(25, 80);
    passthrough_.Overlay.Resize(25, 80);
  }

  void Child(const std::string& bytes) { passthrough_.Model->Feed(bytes.data(), bytes.size()); }

  // The buffer starts full of '#', so bytes that the read did not store stay visible in the
  // result.
  std::string Read(uint32_t count, CellPos start, uint32_t* read) {
    std::string buffer(count, '#');
    ReadScreenCharacters(&passthrough_, buffer.data(), count, start, read);
    return buffer;
  }

  Passthrough passthrough_;
};

struct ReadCase {
  const char* Name;
  const char* Screen;  // what the child wrote
  uint32_t Count;
  CellPos Start;
  uint32_t Read;
  const char* Buffer;  // '#': left as it was
};

// Escape sequences count row first and from 1, CellPos column first and from 0: "\x1b[3;45H" is
// {44, 2}. The address there has 8 characters, so a read of 10 ends in two blanks from empty
// cells.
const ReadCase kReads[] = {
    {"a node address at column 44", "\x1b[3;45H1:234/56", 10, {44, 2}, 10, "1:234/56  "},
    {"a run past the row end goes on", "\x1b[3;79Hab\x1b[4;1Hcd", 4, {78, 2}, 4, "abcd"},
    {"the screen end stops it", "\x1b[25;79Hxy", 5, {78, 24}, 2, "xy###"},
    {"a start right of the screen", "", 3, {80, 2}, 0, "###"},
    {"a start left of the screen", "", 3, {-1, 2}, 0, "###"},
    {"a start below the screen", "", 3, {0, 25}, 0, "###"},
    {"a start above the screen", "", 3, {0, -1}, 0, "###"},
    {"code page 437 letters", "\x1b[1;1H\xc3\xa9\xc3\xbc\xc2\xa3", 3, {0, 0}, 3, "\x82\x81\x9c"},
    {"box drawing from the DEC set", "\x1b[1;1H\x1b(0qx\x1b(B", 2, {0, 0}, 2, "\xc4\xb3"},
    {"a character the page lacks", "\x1b[1;1H\xe2\x82\xac", 1, {0, 0}, 1, "?"},
    {"both halves of a wide character", "\x1b[1;1Hx\xe6\x97\xa5y", 4, {0, 0}, 4, "x??y"},
    {"empty cells", "", 2, {5, 5}, 2, "  "},
};

class ConsoleReadTest : public ConsolePosixTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConsoleReadTest, ReadsTheModelAsCodePageBytes) {
  const ReadCase& c = GetParam();
  Child(c.Screen);
  // No case expects 99, so a read that leaves the count unset fails.
  uint32_t read = 99;
  std::string buffer = Read(c.Count, c.Start, &read);
  EXPECT_EQ(read, c.Read) << c.Name;
  // Takes exactly Count bytes, so each Buffer in the table must be at least that long.
  EXPECT_EQ(buffer, std::string(c.Buffer, c.Count)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleReadTest, ::testing::ValuesIn(kReads), posix::CaseName());

TEST_F(ConsolePosixTest, AttributesReadAsConsoleColors) {
  Child("\x1b[6;1H\x1b[33;44mA\x1b[0;7mB\x1b[0mC");
  // One element more than the read asks for: the last must keep its value, which shows that the
  // read stops at its count.
  Attribute colors[4] = {0x1111, 0x1111, 0x1111, 0x1111};
  uint32_t read = 0;
  EXPECT_TRUE(ReadScreenAttributes(&passthrough_, colors, 3, CellPos{0, 5}, &read));
  EXPECT_EQ(read, 3u);
  // The background is in the high four bits. ANSI blue is 4 but console blue is 1, hence 1 and 6.
  EXPECT_EQ(colors[0], 0x16);    // yellow (ANSI 3, console 6) on blue
  EXPECT_EQ(colors[1], 0x4307);  // reverse video of the defaults, marked as the defaults
  EXPECT_EQ(colors[2], 0x0307);  // the terminal's default colors
  EXPECT_EQ(colors[3], 0x1111);
}

struct WriteCase {
  const char* Name;
  uint32_t Count;
  CellPos Start;
  uint32_t Written;
  // A row of -1 means that no cell is stored, and the cell checks are skipped.
  int FirstRow, FirstCol;  // where the first stored cell lies
  char First;
};

// A write starting left of the screen is clipped, where a read from there gives nothing. From
// column -2, 'a' and 'b' fall away, 'c' lands in column 0 and 3 are written.
const WriteCase kWrites[] = {
    {"on the row", 5, {30, 5}, 5, 5, 30, 'a'},
    {"past the row end onto the next", 5, {78, 5}, 5, 5, 78, 'a'},
    {"left of the screen: clipped", 5, {-2, 5}, 3, 5, 0, 'c'},
    {"wholly left of the screen", 2, {-2, 5}, 0, -1, -1, 0},
    {"past the screen end: clipped", 5, {78, 24}, 2, 24, 78, 'a'},
    {"a start right of the screen", 5, {80, 5}, 0, -1, -1, 0},
    {"a start below the screen", 5, {0, 25}, 0, -1, -1, 0},
};

class ConsoleWriteTest : public ConsolePosixTest,
                         public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWriteTest, StoresTheCellsThatLieOnTheScreen) {
  const WriteCase& c = GetParam();
  uint32_t written = 99;
  WriteScreenCharacters(&passthrough_, "abcde", c.Count, c.Start, &written);
  EXPECT_EQ(written, c.Written) << c.Name;
  EXPECT_EQ(passthrough_.Overlay.Pending(), c.Written > 0) << c.Name;
  if (c.FirstRow >= 0) {
    const posix::OverlayCell* cell = passthrough_.Overlay.At(c.FirstRow, c.FirstCol);
    ASSERT_NE(cell, nullptr) << c.Name;
    EXPECT_EQ(cell->Character, static_cast<uint8_t>(c.First)) << c.Name;
    // A character write leaves the cell without an attribute, since colors are stored by a
    // separate call.
    EXPECT_TRUE(cell->HasCharacter);
    EXPECT_FALSE(cell->HasAttribute);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleWriteTest, ::testing::ValuesIn(kWrites), posix::CaseName());

TEST_F(ConsolePosixTest, WritesLeaveTheModelAlone) {
  Child("\x1b[6;31Hchild");
  uint32_t written = 0;
  const Attribute colors[3] = {14, 14, 14};
  WriteScreenAttributes(&passthrough_, colors, 3, CellPos{30, 5}, &written);
  WriteScreenCharacters(&passthrough_, "ABC", 3, CellPos{30, 5}, &written);
  uint32_t read = 0;
  EXPECT_EQ(Read(5, CellPos{30, 5}, &read), "child");
  // Column 31 is the second cell of both writes, so it must hold 'B' and color 14 together: the
  // later character write keeps the color.
  const posix::OverlayCell* cell = passthrough_.Overlay.At(5, 31);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Character, 'B');
  EXPECT_EQ(cell->Color, 14);
}

TEST_F(ConsolePosixTest, TheTitleIsTheLastOneTheChildOrWeSet) {
  char title[280];
  EXPECT_EQ(GetScreenTitle(title, sizeof title), 0u);  // nothing known yet

  posix::ThePassthrough().Drawing = true;
  posix::ThePassthrough().Model = std::make_unique<posix::ScreenModel>(25, 80);
  EXPECT_TRUE(SetScreenTitle("TOLV mail"));
  EXPECT_TRUE(posix::ThePassthrough().TitlePending);
  EXPECT_EQ(GetScreenTitle(title, sizeof title), 9u);
  EXPECT_STREQ(title, "TOLV mail");

  posix::ThePassthrough().TitlePending = false;  // (a refresh sent it)
  EXPECT_TRUE(SetScreenTitle("TOLV mail"));
  EXPECT_FALSE(posix::ThePassthrough().TitlePending);  // the same title is not sent again

  posix::StreamTracker& tracker = posix::ThePassthrough().Tracker;
  // The 11 bytes are four that open the title, six letters and the closing BEL. The tracker takes
  // them first, then Track passes the finished title on.
  tracker.Feed("\x1b]2;editor\x07", 11);
  posix::ThePassthrough().Title.Track(tracker);
  EXPECT_EQ(GetScreenTitle(title, sizeof title), 6u);
  EXPECT_STREQ(title, "editor");
  EXPECT_TRUE(SetScreenTitle("TOLV mail"));  // the child's title came between: ours again
  EXPECT_TRUE(posix::ThePassthrough().TitlePending);
  posix::ThePassthrough().TitlePending = false;
  // The record outlives this test, so it is left without a model and not drawing.
  posix::ThePassthrough().Model.reset();
  posix::ThePassthrough().Drawing = false;
}

TEST_F(ConsolePosixTest, WithoutATerminalEveryOperationFails) {
  // The model and the overlay from SetUp stay in place, so this flag alone makes the calls fail.
  passthrough_.Drawing = false;
  uint32_t count = 99;
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_FALSE(ReadScreenCharacters(&passthrough_, buffer, 4, CellPos{0, 0}, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_FALSE(WriteScreenCharacters(&passthrough_, "ab", 2, CellPos{0, 5}, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(passthrough_.Overlay.Pending());
}

}  // namespace
}  // namespace tolvane::platform
