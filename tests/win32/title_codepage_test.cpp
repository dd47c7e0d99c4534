// The caption's conversion from the OEM code page (437 under LC_ALL=C.UTF-8) to the console's
// code page, and the title that results, on a real console (see run_in_console.sh).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/text.h"
#include "platform/console.h"
#include "platform/system.h"

namespace tolvane::platform {
namespace {

struct CodePageCase {
  const char* name;
  UINT consoleCodePage;
  const char* caption;  // in the OEM code page, 437
  uint32_t capacity;
  const char* converted;  // in the console's code page
  const wchar_t* title;   // the title that the console then shows
};

class CaptionCodePage : public testing::TestWithParam<CodePageCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetOEMCP(), 437u) << "run with LC_ALL=C.UTF-8";
    savedInput_ = GetConsoleCP();
    savedOutput_ = GetConsoleOutputCP();
    ASSERT_NE(savedInput_, 0u) << "no console: run through run_in_console.sh";
  }
  void TearDown() override {
    SetConsoleCP(savedInput_);
    SetConsoleOutputCP(savedOutput_);
  }
  UINT savedInput_ = 0;
  UINT savedOutput_ = 0;
};

TEST_P(CaptionCodePage, ShowsTheCaptionsLettersInTheTitle) {
  const CodePageCase& c = GetParam();
  // Windows' console reads SetConsoleTitleA's bytes in the input code page, Wine in the output
  // one: both are set alike here, as they are by default.
  ASSERT_TRUE(SetConsoleCP(c.consoleCodePage));
  ASSERT_TRUE(SetConsoleOutputCP(c.consoleCodePage));
  char text[280];
  CopyText(text, c.caption);
  OemToTitle(text, c.capacity);
  EXPECT_EQ(std::string(text), std::string(c.converted));
  ASSERT_TRUE(SetScreenTitle(text));
  wchar_t shown[64] = {};
  GetConsoleTitleW(shown, 64);
  EXPECT_EQ(std::wstring(shown), std::wstring(c.title));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionCodePage,
    testing::Values(
        CodePageCase{"SameCodePage", 437, "\x8E\x99 \xC9\xCD\xBB", 280, "\x8E\x99 \xC9\xCD\xBB",
                     L"\u00C4\u00D6 \u2554\u2550\u2557"},
        CodePageCase{"Ansi", 1252, "\x8E\x99r", 280, "\xC4\xD6r", L"\u00C4\u00D6r"},
        CodePageCase{"OtherOem", 850, "\x8E\x99\x9B", 280, "\x8E\x99\xBD", L"\u00C4\u00D6\u00A2"},
        CodePageCase{"Utf8", 65001, "\x8E\x99", 280, "\xC3\x84\xC3\x96", L"\u00C4\u00D6"},
        CodePageCase{"Utf8CutAtALetter", 65001, "\x8E\x99", 4, "\xC3\x84", L"\u00C4"}),
    [](const testing::TestParamInfo<CodePageCase>& info) { return info.param.name; });

// With the console in the OEM code page, as it is by default, no byte changes.
TEST_F(CaptionCodePage, ChangesNothingWhenTheConsoleUsesTheOemCodePage) {
  ASSERT_TRUE(SetConsoleCP(437));
  char all[256];
  for (int i = 1; i < 256; ++i) {
    all[i - 1] = static_cast<char>(i);
  }
  all[255] = '\0';
  char text[280];
  CopyText(text, all);
  OemToTitle(text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(all));
}

}  // namespace
}  // namespace tolvane::platform
