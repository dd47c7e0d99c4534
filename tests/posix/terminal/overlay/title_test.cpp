// The title: what goes out in OSC 2, how it is cut, and which title reads give.
#include "platform/posix/terminal/title.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"

namespace tolvane::posix {
namespace {

struct CleanCase {
  const char* Name;
  std::string Title;
  bool Utf8;
  std::string Clean;
};

const CleanCase kCleans[] = {
    {"plain", "TOLV mail", true, "TOLV mail"},
    {"C0 controls and DEL",
     "a\x1b]0;x\x07"
     "b\x7f\n\tc",
     true, "a]0;xbc"},
    {"C1 controls",
     "a\xc2\x9b"
     "b\xc2\x9c"
     "c\xc2\xa0",
     true, "abc\xc2\xa0"},
    {"UTF-8 kept", "Zo\xc3\xab \xe2\x80\x94 \xf0\x9f\x93\xa8", true,
     "Zo\xc3\xab \xe2\x80\x94 \xf0\x9f\x93\xa8"},
    {"invalid bytes",
     "a\xff"
     "b\xc3"
     "c\x80",
     true, "a?b?c?"},
    {"an overlong form",
     "\xc0\xaf"
     "x",
     true, "??x"},
    {"a terminal without UTF-8", "Zo\xc3\xab\xe2\x80\x94", false, "Zo??"},
};

class CleanTitleTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTitleTest, TakesOutEveryControl) {
  char buffer[64];
  uint32_t length = CleanTitle(GetParam().Title.c_str(), GetParam().Utf8, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), GetParam().Clean) << GetParam().Name;
  // The returned length leaves out the terminating NUL.
  EXPECT_EQ(length, GetParam().Clean.size()) << GetParam().Name;
}

struct CleanCutCase {
  const char* Name;
  const char* Title;
  // Counts the terminating NUL, so 4 leaves room for three bytes. With 5, "ab" and a three-byte
  // character would need 6; the output ends before that character, and the z after it is not
  // pulled forward, although it would fit.
  uint32_t Capacity;
  const char* Clean;
};

const CleanCutCase kCleanCuts[] = {
    {"cut in ASCII", "abcdef", 4, "abc"},
    {"a character not split", "ab\xe2\x80\x94z", 5, "ab"},
    {"a character that fits", "ab\xe2\x80\x94z", 6, "ab\xe2\x80\x94"},
    {"controls take no room",
     "\x1b\x1b\x1b"
     "abc",
     4, "abc"},
    {"capacity one", "abc", 1, ""},
};

class CleanTitleCutTest : public ::testing::TestWithParam<CleanCutCase> {};

TEST_P(CleanTitleCutTest, StaysInItsBuffer) {
  const CleanCutCase& c = GetParam();
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  uint32_t length = CleanTitle(c.Title, true, buffer, c.Capacity);
  EXPECT_STREQ(buffer, c.Clean) << c.Name;
  EXPECT_EQ(length, std::string(c.Clean).size()) << c.Name;
  // The byte just past the capacity must still hold its fill. This needs a capacity below the
  // buffer's 16 bytes in any row added to the table.
  EXPECT_EQ(buffer[c.Capacity], '#') << c.Name << ": written past the capacity";
}

INSTANTIATE_TEST_SUITE_P(Table, CleanTitleCutTest, ::testing::ValuesIn(kCleanCuts), CaseName());

INSTANTIATE_TEST_SUITE_P(Table, CleanTitleTest, ::testing::ValuesIn(kCleans), CaseName());

TEST(TitleSequence, IsOsc2EndedByBel) {
  std::string out;
  // A BEL inside the title would end the sequence early, so it is taken out and the single BEL in
  // the result is the terminator.
  AppendTitleSequence("TOLV\a", true, &out);
  EXPECT_EQ(out, "\x1b]2;TOLV\x07");
}

struct CutCase {
  const char* Name;
  std::string Title;
  uint32_t Capacity;
  std::string Copy;
};

// Capacity includes the NUL here too. With 4, "ab" leaves one byte free, which could hold just the
// first half of the two-byte character, so the copy stops at "ab"; with 5 the character goes in
// whole.
const CutCase kCuts[] = {
    {"fits", "abc", 280, "abc"},
    {"cut in ASCII", "abcdef", 4, "abc"},
    {"a two-byte character not split", "ab\xc3\xa9", 4, "ab"},
    {"a two-byte character fits", "ab\xc3\xa9", 5, "ab\xc3\xa9"},
    {"a three-byte character not split", "a\xe2\x80\x94", 4, "a"},
    {"a four-byte character not split", "\xf0\x9f\x93\xa8", 4, ""},
    {"capacity one", "abc", 1, ""},
};

class CopyTitleTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CopyTitleTest, CutsAtACharacterBoundary) {
  char buffer[300];
  // Filled with a visible byte, so that a terminator has to come from CopyTitle and not from
  // memory that happened to be zero.
  std::fill(std::begin(buffer), std::end(buffer), '#');
  uint32_t n = CopyTitle(GetParam().Title, buffer, GetParam().Capacity);
  EXPECT_EQ(std::string(buffer), GetParam().Copy) << GetParam().Name;
  EXPECT_EQ(n, GetParam().Copy.size());
}

INSTANTIATE_TEST_SUITE_P(Table, CopyTitleTest, ::testing::ValuesIn(kCuts), CaseName());

TEST(TitleKeeper, ReadsGiveTheLastTitleTheChildOrWeSet) {
  StreamTracker tracker;
  TitleKeeper keeper;
  keeper.Track(tracker);
  EXPECT_EQ(keeper.Current(), "");

  tracker.Feed("\x1b]2;vim\x07", 8);
  keeper.Track(tracker);
  EXPECT_EQ(keeper.Current(), "vim");

  keeper.Set("TOLV vim");
  keeper.Track(tracker);  // nothing new from the child
  EXPECT_EQ(keeper.Current(), "TOLV vim");

  // The text equals the child's previous title, yet it must replace ours. Comparing the child's
  // old and new text would therefore not be enough to notice it.
  tracker.Feed("\x1b]2;vim\x07", 8);  // the child sets the same title again
  keeper.Track(tracker);
  EXPECT_EQ(keeper.Current(), "vim");

  tracker.Feed("\x1b]2;half", 8);  // not finished: not a title yet
  keeper.Track(tracker);
  EXPECT_EQ(keeper.Current(), "vim");
  // The BEL arrives in a feed of its own, so the tracker has to keep the unfinished title between
  // feeds.
  tracker.Feed("\x07", 1);
  keeper.Track(tracker);
  EXPECT_EQ(keeper.Current(), "half");
}

}  // namespace
}  // namespace tolvane::posix
