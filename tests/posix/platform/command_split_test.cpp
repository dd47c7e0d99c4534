/*
 * Checks command lines in both directions: SplitCommandLine must break a line up by the Windows
 * rules, and JoinArguments must build a line from which the same arguments come back. The join
 * test runs the whole path, from argv through JoinArguments and FindOption to SplitCommandLine, so
 * a change to the quoting on one side has to be matched on the other.
 */
#include "platform/posix/command_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "config/command_options.h"

namespace tolvane::posix {
namespace {

struct SplitCase {
  const char* Text;
  std::vector<std::string> Args;
};

// Two quotes in a row inside quotes give one quote and end the quoting, so "two"" is followed by a
// separate argument. CR and LF do not separate arguments; blanks and tabs do.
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

// Tolvane's own arguments as the shell gives them, and the child's arguments that come out of the
// "-run:" value once they are joined into one command line and that value is split again.
struct JoinCase {
  std::vector<std::string> Argv;
  std::vector<std::string> Child;
};

// A bare "-run:" makes the next argument the program. An argument that already holds a quoted
// program and its options, as in the second row, must pass through unchanged. In the last row
// "-cml:" ends the "-run:" value, so the child gets just "echo" and "x".
const JoinCase kJoinCases[] = {
    {{"tolvane", "-run:sh", "-c", "exit 7"}, {"sh", "-c", "exit 7"}},
    {{"tolvane", "-run:\"/opt/my tools/m\" -x"}, {"/opt/my tools/m", "-x"}},
    {{"tolvane", "-run:", "/opt/my tools/m", "-x"}, {"/opt/my tools/m", "-x"}},
    {{"tolvane", "-run:", "C:\\my tools\\", "-x"}, {"C:\\my tools\\", "-x"}},
    {{"tolvane", "-run:", "/opt/a\\b c/m", "a\\b c"}, {"/opt/a\\b c/m", "a\\b c"}},
    {{"tolvane", "-run:printf", "%s|", "", "a\tb"}, {"printf", "%s|", "", "a\tb"}},
    {{"tolvane", "-run:echo", "say \"hi\"", "x"}, {"echo", "say \"hi\"", "x"}},
    {{"tolvane", "-run:echo", "C:\\dir with space\\", "end"},
     {"echo", "C:\\dir with space\\", "end"}},
    {{"tolvane", "-run:echo", "a\\\"b c"}, {"echo", "a\\\"b c"}},
    {{"tolvane", "-run:echo", "plain\\path", "1:234/56"}, {"echo", "plain\\path", "1:234/56"}},
    {{"/my bin/tolvane", "-ini:my dir/city.ini", "-run:echo", "a b"}, {"echo", "a b"}},
    {{"tolvane", "-run:echo", "x", "-cml:-v"}, {"echo", "x"}},
};

TEST(JoinArguments, GivesTheChildTheArgumentsTheShellGaveUs) {
  for (const JoinCase& c : kJoinCases) {
    // Holds pointers into c.Argv, which outlives the call.
    std::vector<const char*> argv;
    for (const std::string& arg : c.Argv) {
      argv.push_back(arg.c_str());
    }
    std::string line = JoinArguments(static_cast<int>(argv.size()), argv.data());
    TextSpan value{};
    ASSERT_TRUE(FindOption(line.c_str(), "-run:", "-ini:", "-cml:", true, &value)) << line;
    // The span carries a length, but SplitCommandLine takes a bare pointer, so the value is copied
    // into a terminated string first.
    std::string run(value.Start, value.Length);
    EXPECT_EQ(SplitCommandLine(run.c_str()), c.Child) << line;
  }
}

// Blanks in an option's value do not bring in quotes: "-ini:my dir/city.ini" is joined as it
// stands, since the added quotes would become part of the value.
TEST(JoinArguments, LeavesOptionValuesAndPlainArgumentsAsTheyStand) {
  const char* argv[] = {"tolvane", "-ini:my dir/city.ini", "-run:\"a b\" c", "-cml:x y", "plain"};
  EXPECT_EQ(JoinArguments(5, argv), "tolvane -ini:my dir/city.ini -run:\"a b\" c -cml:x y plain");
}

}  // namespace
}  // namespace tolvane::posix
