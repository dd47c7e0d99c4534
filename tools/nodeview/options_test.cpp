/*
 * Checks option parsing and the two ways to build an address list, with tables of cases run as
 * parameterized tests. The list tests do not look at the entries themselves: they turn them into
 * "row2|row3" texts through FrameAt, so parsing and cycling are checked together. In those tables
 * an empty list of expected frames means that the input must be refused, so an accepted case needs
 * at least one frame.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodeview {
namespace {

// For a refused command line only Args, Ok and ErrorPart count, since the test returns before it
// compares the other fields.
struct OptionsCase {
  std::vector<const char*> Args;  // after the program name
  bool Ok;
  int ExitCode;
  double Interval;
  double EndAfter;
  std::vector<std::string> Addresses;
  const char* ErrorPart;  // for a mistake: what the message must name
};

// The values sit at the edges of the rules: 255 passes and 256 fails, 0.05 is below the shortest
// interval, and -t refuses 0. "nan" is text that strtod accepts, so it reaches the test for finite
// values. After "--" even "-x" is an address.
const OptionsCase kOptionsCases[] = {
    {{"-i", "3", "-x", "7", "2:5020/1", "1:2/3.4"}, true, 7, 3.0, 0.0, {"2:5020/1", "1:2/3.4"}, ""},
    {{}, true, 0, 3.0, 0.0, {}, ""},
    {{"-i2.5", "-t0.8", "-x255"}, true, 255, 2.5, 0.8, {}, ""},
    {{"1:234/56", "-t", "10", "-", "3:6/4"}, true, 0, 3.0, 10.0, {"1:234/56", "-", "3:6/4"}, ""},
    {{"--", "-x", "1:2/3"}, true, 0, 3.0, 0.0, {"-x", "1:2/3"}, ""},
    {{"-x", "256"}, false, 0, 0, 0, {}, "-x wants an exit code"},
    {{"-x", "7z"}, false, 0, 0, 0, {}, "not '7z'"},
    {{"-x", "-1"}, false, 0, 0, 0, {}, "-x wants"},
    {{"-i", "0.05"}, false, 0, 0, 0, {}, "-i wants seconds"},
    {{"-i", "three"}, false, 0, 0, 0, {}, "not 'three'"},
    {{"-t", "0"}, false, 0, 0, 0, {}, "-t wants seconds"},
    {{"-t", "nan"}, false, 0, 0, 0, {}, "-t wants seconds"},
    {{"2:5020/1", "-i"}, false, 0, 0, 0, {}, "option -i needs a value"},
    {{"-f"}, false, 0, 0, 0, {}, "option -f needs a value"},
    {{"-z"}, false, 0, 0, 0, {}, "unknown option '-z'"},
    {{"--interval=3"}, false, 0, 0, 0, {}, "unknown option '--interval=3'"},
};

class ParseOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ParseOptionsTest, ReadsTheCommandLine) {
  const OptionsCase& c = GetParam();
  // ParseOptions starts at index 1, so the program name has to be there or the first argument
  // would be skipped.
  std::vector<const char*> argv{"nodeview"};
  argv.insert(argv.end(), c.Args.begin(), c.Args.end());
  Options options;
  std::string error;
  const bool ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
  // An assertion rather than an expectation: with the wrong outcome, neither the message nor the
  // options would be worth comparing.
  ASSERT_EQ(ok, c.Ok) << error;
  if (!ok) {
    EXPECT_NE(error.find(c.ErrorPart), std::string::npos) << error;
    return;
  }
  EXPECT_DOUBLE_EQ(options.IntervalSeconds, c.Interval);
  EXPECT_DOUBLE_EQ(options.EndAfterSeconds, c.EndAfter);
  EXPECT_EQ(options.ExitCode, c.ExitCode);
  EXPECT_EQ(options.Addresses, c.Addresses);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseOptionsTest, testing::ValuesIn(kOptionsCases));

// The table above is instantiated as Cases/ParseOptionsTest, so this plain test can use the same
// suite name without mixing fixtures.
TEST(ParseOptionsTest, TakesTheFlags) {
  const char* argv[] = {"nodeview", "-a", "-p", "-f", "list.txt", "--help"};
  Options options;
  std::string error;
  // The count must match the array, which has no null entry at its end. "list.txt" is taken as the
  // value of -f, and --help as the last argument shows that the flags before it are kept.
  ASSERT_TRUE(ParseOptions(6, argv, &options, &error)) << error;
  EXPECT_TRUE(options.AlternateScreen);
  EXPECT_TRUE(options.Pairs);
  EXPECT_EQ(options.AddressFile, "list.txt");
  EXPECT_TRUE(options.ShowHelp);
}

// The frames that a list gives, as "row2|row3", from frame 0 on.
std::vector<std::string> Frames(const std::vector<AddressEntry>& entries, size_t count) {
  std::vector<std::string> frames;
  for (size_t i = 0; i < count; ++i) {
    const Frame frame = FrameAt(entries, i);
    frames.push_back(frame.Row2 + "|" + frame.Row3);
  }
  return frames;
}

struct ArgumentsCase {
  std::vector<std::string> Texts;
  bool Pairs;
  std::vector<std::string> Frames;  // empty: the texts are refused
};

// Three lone addresses are followed for four frames, so the last one repeats the first. With
// pairs, an odd third text borrows row 3 from the first entry, while "-" as the fourth leaves that
// row blank. The long text has 21 characters, one more than the field holds.
const ArgumentsCase kArgumentsCases[] = {
    {{"2:5020/1", "1:234/56.7", "3:633/410"},
     false,
     {"2:5020/1|1:234/56.7", "1:234/56.7|3:633/410", "3:633/410|2:5020/1", "2:5020/1|1:234/56.7"}},
    {{"1:234/56"}, false, {"1:234/56|", "1:234/56|"}},
    {{"2:5020/1", "1:234/56.7", "3:633/410", "-"},
     true,
     {"2:5020/1|1:234/56.7", "3:633/410|", "2:5020/1|1:234/56.7"}},
    {{"2:5020/1", "1:234/56.7", "3:633/410"}, true, {"2:5020/1|1:234/56.7", "3:633/410|2:5020/1"}},
    {{"-", "1:234/56"}, false, {"|1:234/56", "1:234/56|"}},
    {{"(1:234/56)", "1:234/56,"}, true, {"(1:234/56)|1:234/56,"}},
    {{"1:234/56", "12345678901234567890x"}, false, {}},
    {{"1:234/56 x"}, false, {}},
    {{""}, false, {}},
};

class EntriesTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(EntriesTest, CyclesTheCommandLineList) {
  const ArgumentsCase& c = GetParam();
  std::vector<AddressEntry> entries;
  std::string error;
  const bool ok = EntriesFromArguments(c.Texts, c.Pairs, &entries, &error);
  ASSERT_EQ(ok, !c.Frames.empty()) << error;
  if (ok) {
    // Asks for exactly as many frames as the case lists, so the vectors can differ only in their
    // texts.
    EXPECT_EQ(Frames(entries, c.Frames.size()), c.Frames);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EntriesTest, testing::ValuesIn(kArgumentsCases));

struct FileCase {
  const char* Text;
  std::vector<std::string> Frames;  // empty: the file is refused
  const char* ErrorPart;
};

const FileCase kFileCases[] = {
    {"2:5020/1\n1:234/56.7\n", {"2:5020/1|1:234/56.7", "1:234/56.7|2:5020/1"}, ""},
    {"# rows 2 and 3\n\n2:5020/1 1:234/56.7\r\n3:633/410\t-\r\n",
     {"2:5020/1|1:234/56.7", "3:633/410|", "2:5020/1|1:234/56.7"},
     ""},
    {"2:5020/1\r1:234/56\r\r", {"2:5020/1|1:234/56", "1:234/56|2:5020/1"}, ""},
    {"  4:920/3  ", {"4:920/3|", "4:920/3|"}, ""},
    {"2:5020/1\n\n1:2/3 4:5/6 7:8/9\n", {}, "line 3 holds more than two addresses"},
    {"2:5020/1\r\n1:234/56.7.123456789012\r\n", {}, "line 2: address '1:234/56.7.123456789012'"},
};

class AddressFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(AddressFileTest, ReadsOneOrTwoAddressesALine) {
  const FileCase& c = GetParam();
  std::vector<AddressEntry> entries;
  std::string error;
  const bool ok = ParseAddressFile(c.Text, &entries, &error);
  ASSERT_EQ(ok, !c.Frames.empty()) << error;
  if (ok) {
    EXPECT_EQ(Frames(entries, c.Frames.size()), c.Frames);
  } else {
    // The message has to carry the line number as well as the reason, so the expected part begins
    // with "line".
    EXPECT_NE(error.find(c.ErrorPart), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressFileTest, testing::ValuesIn(kFileCases));

}  // namespace
}  // namespace nodeview
