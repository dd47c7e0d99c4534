#include "config/color_tag.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "config/settings.h"

namespace tolvane {
namespace {

TEST(ColorTag, SplitsTheTagOffAndReturnsItsColor) {
  ResetSettings();
  settings.Color = 14;
  struct Case {
    const char* value;
    const char* text;
    Attribute color;
  } cases[] = {
      {"North Bay;C:10", "North Bay", 10},
      {";C:12", "", 12},
      {"[;C:31", "[", 31},
      {"[", "[", 14},
      {"ab", "ab", 14},                  // two characters or fewer: no tag possible
      {"North;c:10", "North;c:10", 14},  // lower case is no tag
      {"x;C:", "x", 0},                  // no digits: color 0
      {"North;C:10 Bay", "North", 10},
      {"a;C:1;C:2", "a", 12},  // every digit behind the first tag counts
      {"a;C:1 4", "a", 14},
      {"a;C:65537", "a", 1},  // low 16 bits
      {";C:", "", 0},
  };
  for (const Case& c : cases) {
    char text[64];
    CopyText(text, c.value);
    EXPECT_EQ(SplitColorTag(text), c.color) << c.value;
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

TEST(ColorTag, SumDigitsSkipsOtherCharactersAndWraps) {
  EXPECT_EQ(SumDigits(""), 0);
  EXPECT_EQ(SumDigits(";C:1 4"), 14);
  EXPECT_EQ(SumDigits("x9y0z"), 90);
  EXPECT_EQ(SumDigits("4294967297"), 1);  // wraps in 32 bits
  EXPECT_EQ(SumDigits("2147483648"), INT32_MIN);
}

}  // namespace
}  // namespace tolvane
