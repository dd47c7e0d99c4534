/*
 * Checks the byte-exact search and the bounded copy and append, both of which return the length of
 * the text the buffer then holds.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tolvane {
namespace {

TEST(FindText, FirstOccurrenceByteExact) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t expected;
  } cases[] = {
      {"prog -ini:a -ini:b", "-ini:", 5}, {"abc", "", 0},   {"", "", 0}, {"", "x", kTextNotFound},
      {"-INI:x", "-ini:", kTextNotFound}, {"aab", "ab", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
  }
}

TEST(BoundedText, CopyAndAppendTruncateAndTerminate) {
  char small[5];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(CopyText(small, "abcdefgh"), 4U);
  EXPECT_STREQ(small, "abcd");
  EXPECT_EQ(CopyText(small, "abcdef", 2), 2U);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(AppendText(small, "123"), 4U);
  EXPECT_STREQ(small, "ab12");
  // The 5-byte buffer is full with 4 characters and the terminator, so nothing is added.
  EXPECT_EQ(AppendText(small, "z"), 4U);
  EXPECT_STREQ(small, "ab12");

  char guard[3] = {'q', 'q', 'q'};
  // Capacity 0 has no room even for the terminator, so no byte is written; capacity 1 holds the
  // terminator alone.
  EXPECT_EQ(CopyText(guard, 0, "abc"), 0U);
  EXPECT_EQ(guard[0], 'q');
  EXPECT_EQ(CopyText(guard, 1, "abc"), 0U);
  EXPECT_EQ(guard[0], '\0');
  EXPECT_EQ(guard[1], 'q');
}

}  // namespace
}  // namespace tolvane
