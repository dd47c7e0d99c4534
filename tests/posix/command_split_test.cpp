/*
 * Checks that SplitCommandLine breaks a command line into the arguments that the Windows quoting
 * rules give. Each table row holds a line and its expected arguments, and one parameterized test
 * compares the two. The first word is split by its own rules, so the rows cover it apart from the
 * rest.
 */
#include "platform/posix/command_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace tolvane::posix {
namespace {

struct SplitCase {
  const char* Text;
  std::vector<std::string> Args;
};

// Backslashes count only before a quote: a\\\"b becomes a\"b, while a\\\b keeps all three. In the
// first word, quotes inside the name stay, as in exe"file"path, and a closing quote ends a quoted
// name at once. Lines that are empty or blank give no arguments.
const SplitCase kCases[] = {
    {R"(c:\tools\mailer.exe -x "a b")", {R"(c:\tools\mailer.exe)", "-x", "a b"}},
    {R"("exe"arg" one" argtwo)", {"exe", "arg one", "argtwo"}},
    {R"(exe"file"path arg1)", {R"(exe"file"path)", "arg1"}},
    {R"(prog "a b c" d e)", {"prog", "a b c", "d", "e"}},
    {R"(prog "ab\"c" "\\" d)", {"prog", R"(ab"c)", R"(\)", "d"}},
    {R"(prog a\\\b d"e f"g h)", {"prog", R"(a\\\b)", "de fg", "h"}},
    {R"(prog a\\\"b c d)", {"prog", R"(a\"b)", "c", "d"}},
    {R"(prog a\\\\"b c" d e)", {"prog", R"(a\\b c)", "d", "e"}},
    {R"(prog c:\tools\dir\ "c:\dir with space\" end)",
     {"prog", R"(c:\tools\dir\)", R"(c:\dir with space" end)"}},
    {R"(prog "two"" next)", {"prog", R"(two")", "next"}},
    {R"(  "/opt/my tools/m" -x )", {"/opt/my tools/m", "-x"}},
    {R"(prog "" x)", {"prog", "", "x"}},
    {R"(prog "unterminated arg)", {"prog", "unterminated arg"}},
    {"prog\targ\t\tlast", {"prog", "arg", "last"}},
    {"prog a\r\nb", {"prog", "a\r\nb"}},
    {R"(/bin/echo 1:234/56)", {"/bin/echo", "1:234/56"}},
    {R"("" x)", {"", "x"}},
    {"", {}},
    {" ", {}},
    {" \t ", {}},
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

// The case's place in the table, then its command line: lines that differ only in quotes and
// blanks would have the same name otherwise.
std::string SplitName(const ::testing::TestParamInfo<SplitCase>& info) {
  return std::to_string(info.index) + "_" + TestName(info.param.Text);
}

TEST_P(SplitCommandLineTest, GivesTheArgumentsOfTheWindowsRules) {
  EXPECT_EQ(SplitCommandLine(GetParam().Text), GetParam().Args) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(Table, SplitCommandLineTest, ::testing::ValuesIn(kCases), SplitName);

}  // namespace
}  // namespace tolvane::posix
