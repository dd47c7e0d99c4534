// The command line, the current directory and the caption conversion without a console.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/text.h"
#include "platform/system.h"
#include "scratch_directory.h"

namespace tolvane::platform {
namespace {

using testing_win32::ScratchDirectory;

TEST(ProgramCommandLine, IsTheWholeLineWithTheProgramsOwnName) {
  const char* line = ProgramCommandLine();
  ASSERT_NE(line, nullptr);
  EXPECT_NE(FindText(line, "win32_platform_tests"), kTextNotFound);
  EXPECT_STREQ(line, GetCommandLineA());
}

TEST(CurrentDirectory, FillsTheBufferOnlyWhenTheWholeDirectoryFits) {
  ScratchDirectory directory;
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(directory.Path().c_str()));
  char full[MAX_PATH];
  GetFullPathNameA(directory.Path().c_str(), MAX_PATH, full, nullptr);
  const uint32_t length = TextLength(full);

  const struct {
    uint32_t capacity;
    bool fits;
  } cases[] = {{MAX_PATH, true}, {length + 1, true}, {length, false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    char buffer[MAX_PATH + 1];
    buffer[0] = 'x';
    const uint32_t result = CurrentDirectory(buffer, c.capacity);
    EXPECT_EQ(result, c.fits ? length : 0u);
    EXPECT_STREQ(buffer, c.fits ? full : "");
  }
  SetCurrentDirectoryA(saved);
}

// Without a console (standard output is not one under the test runner) the caption's target is
// the OEM code page itself: every byte stays as it was.
TEST(OemToTitle, WithoutAConsoleKeepsEveryByte) {
  ASSERT_EQ(GetConsoleCP(), 0u) << "this test expects to run without a console";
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

TEST(OemToTitle, CutsToTheCapacity) {
  const struct {
    const char* text;
    uint32_t capacity;
    const char* expected;
  } cases[] = {{"Tolvane", 8, "Tolvane"}, {"Tolvane", 4, "Tol"}, {"Tolvane", 1, ""}, {"", 8, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char text[16];
    CopyText(text, c.text);
    OemToTitle(text, c.capacity);
    EXPECT_STREQ(text, c.expected);
  }
}

}  // namespace
}  // namespace tolvane::platform
