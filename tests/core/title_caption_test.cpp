/*
 * Drives UpdateTitle against a fake platform, whose Title and recorded calls show what a refresh
 * did. Mode 1 wants the caption at the front, mode 3 at the end and mode 2 in place of the title,
 * while 0 and 4 leave the title alone. In modes 1 and 3 a title with its caption in place is not
 * set again, so repeated refreshes settle.
 */
#include "display/title_caption.h"

#include <string>

#include "support/core_fixture.h"

namespace tolvane::fake {
namespace {

class TitleCaption : public CoreTest {};

TEST_F(TitleCaption, KeepsTheCaptionInItsPlace) {
  struct Case {
    int32_t mode;
    const char* title;
    const char* expected;
    bool set;  // whether the title was set at this refresh
  } cases[] = {
      {1, "mail", "[N] mail", true},
      {1, "[N] mail", "[N] mail", false},
      {1, "x [N] y", "[N] x [N] y", true},  // only in the middle: put in front once more
      {1, "", "[N] ", true},
      {3, "mail", "mail[N] ", true},
      {3, "a[N] b[N] ", "a[N] b[N] ", false},  // twice, once at the end: nothing changes
      {3, "", "[N] ", true},
      {2, "mail", "[N] ", true},
      {2, "[N] ", "[N] ", true},  // set at every refresh
      {0, "mail", "mail", false},
      {4, "mail", "mail", false},
  };
  for (const Case& c : cases) {
    // Starts each case afresh, because the calls counted below are those of a single refresh.
    SetUp();
    CopyText(settings.Caption, "[N] ");
    settings.CaptionMode = c.mode;
    platform.Title = c.title;
    UpdateTitle();
    EXPECT_EQ(platform.Title, c.expected) << c.mode << " '" << c.title << "'";
    EXPECT_EQ(CallsOf("SetTitle").size(), c.set ? 1U : 0U) << c.mode << " '" << c.title << "'";
    // Mode 2 does not depend on the old title, so it must not read it.
    if (c.mode == 2) {
      EXPECT_TRUE(CallsOf("GetTitle").empty());
    }
  }
}

TEST_F(TitleCaption, PrefixThatMovesIntoPlaceStaysAtTheNextRefresh) {
  CopyText(settings.Caption, "[N] ");
  settings.CaptionMode = 1;
  platform.Title = "x [N] y";
  UpdateTitle();
  UpdateTitle();
  EXPECT_EQ(platform.Title, "[N] x [N] y");
  EXPECT_EQ(CallsOf("SetTitle").size(), 1U);
  EXPECT_EQ(CallsOf("GetTitle")[0].Count, kTitleCapacity);
}

TEST_F(TitleCaption, OverlongTitlesAreCutSoTheCaptionStaysWhole) {
  CopyText(settings.Caption, "[N]");
  std::string longTitle(300, 't');
  for (int32_t mode : {1, 3}) {
    SetUp();
    CopyText(settings.Caption, "[N]");
    settings.CaptionMode = mode;
    platform.Title = longTitle;
    UpdateTitle();
    ASSERT_EQ(platform.Title.size(), kTitleCapacity - 1) << mode;
    if (mode == 1) {
      EXPECT_EQ(platform.Title.substr(0, 3), "[N]");
    } else {
      // The cut title has kTitleCapacity - 1 characters, so its last three begin at kTitleCapacity
      // - 4.
      EXPECT_EQ(platform.Title.substr(kTitleCapacity - 4), "[N]");
    }
    UpdateTitle();  // stable: the next refresh finds the caption in place
    EXPECT_EQ(CallsOf("SetTitle").size(), 1U) << mode;
  }
}

}  // namespace
}  // namespace tolvane::fake
