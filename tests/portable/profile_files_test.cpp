// Which file the portable reader reads, what it does with files that are no settings files, and
// how it converts UTF-8 and UTF-16 files into the console code page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/portable/profile_reader.h"
#include "temp_dir.h"

namespace tolvane::portable {
namespace {

using namespace std::string_literals;

// Writes small settings files into a temporary directory and reads single keys back, to show which
// file a name leads to, when the default comes back instead, and which bytes a value has after
// conversion. Read wraps ReadIniText and returns exactly the counted bytes; its fallback argument
// is what a failed lookup gives, so the tests choose one that no file contains. File names and
// encodings are tables run through parameterised fixtures, and the other cases are single tests.
// The encoding tests set TOLVANE_CODEPAGE through CodePageEnv before they read, because that
// variable chooses the target page.
std::string Read(const char* section, const char* key, const char* fallback, const char* file,
                 uint32_t capacity = 64) {
  std::vector<char> buffer(capacity + 1, '#');
  uint32_t count = ReadIniText(section, key, fallback, buffer.data(), capacity, file);
  return std::string(buffer.data(), count);
}

struct NameCase {
  const char* name;
  const char* file;      // relative to the test directory; "" for the directory itself
  const char* fallback;  // quotes show whether the file counted as missing or as unreadable
  const char* expected;
};

// Shows the case by its name in failure messages.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

std::string NameCaseName(const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; }

class FileName : public ::testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override {
    // The same section and key stand in two files with different values, so the value tells which
    // of them was opened.
    dir_.Write("city.ini", "[App's]\r\nwhere=here\r\n");
    // A directory with the name of a settings file, for the cases that name it directly. It must
    // exist before the file inside it is written.
    std::filesystem::create_directory(dir_.Path("adir.ini"));
    dir_.Write("adir.ini/city.ini", "[App's]\r\nwhere=in adir\r\n");
  }
  testing::TempDir dir_;
};

TEST_P(FileName, FindsTheFileAsWindowsDoes) {
  const NameCase& c = GetParam();
  // Joined as plain text, so that trailing blanks, dots and backslashes reach the reader
  // unchanged.
  std::string file = dir_.Path("") + c.file;
  EXPECT_EQ(Read("App's", "where", c.fallback, file.c_str()), c.expected);
}

// Trailing dots and blanks are dropped in any mix, so "city.ini . ." opens city.ini, while a
// leading blank stays part of the name. In the rows with the default 'q', a missing file acts like
// a file without the key and the default loses its quotes; a missing directory, or a directory in
// place of the file, gives the default back with the quotes still on.
const NameCase kNameCases[] = {
    {"Plain", "city.ini", "DEF", "here"},
    {"TrailingBlanks", "city.ini  ", "DEF", "here"},
    {"TrailingDot", "city.ini.", "DEF", "here"},
    {"TrailingDotsAndBlanks", "city.ini . .", "DEF", "here"},
    {"LeadingBlankKept", " city.ini", "DEF", "DEF"},
    {"UpperCase", "CITY.INI", "DEF", "here"},
    {"BackslashSeparates", "adir.ini\\city.ini", "DEF", "in adir"},
    {"DotDotBackslash", "adir.ini\\..\\city.ini", "DEF", "here"},
    {"MissingFileReadsAsNoKeys", "missing.ini", "'q'", "q"},
    {"MissingDirectoryIsUnreadable", "nodir/city.ini", "'q'", "'q'"},
    {"DirectoryIsUnreadable", "adir.ini", "'q'", "'q'"},
    {"DirectoryWithSlash", "adir.ini/", "DEF", "DEF"},
};
INSTANTIATE_TEST_SUITE_P(Names, FileName, ::testing::ValuesIn(kNameCases), NameCaseName);

TEST(FileNameSpecial, EmptyAndNullNamesGiveTheDefault) {
  EXPECT_EQ(Read("App's", "where", "DEF", ""), "DEF");
  // A name of blanks is empty once its trailing blanks are dropped.
  EXPECT_EQ(Read("App's", "where", "DEF", "   "), "DEF");
  EXPECT_EQ(Read("App's", "where", "DEF", nullptr), "DEF");
  EXPECT_EQ(ReadIniInt("App's", "where", 7, nullptr), 7);
}

#ifndef _WIN32
TEST(FileNameSpecial, FifoIsNotReadAndDoesNotBlock) {
  testing::TempDir dir;
  std::string fifo = dir.Path("fifo.ini");
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Read("App's", "where", "DEF", fifo.c_str()), "DEF");
  EXPECT_EQ(ReadIniInt("App's", "where", 7, fifo.c_str()), 7);
}
#endif

TEST(FileContent, LineOfTenMegabytes) {
  testing::TempDir dir;
  const std::string value(10u << 20, 'x');
  std::string file = dir.Write("long.ini", "[s]\r\nlong=" + value + "\r\nafter=ok\r\n");
  // The capacity includes the terminator, so 100 leaves 99 characters of the value.
  EXPECT_EQ(Read("s", "long", "DEF", file.c_str(), 100), std::string(99, 'x'));
  // The value has 10 x 1,048,576 = 10,485,760 characters; one more byte for the terminator lets it
  // through whole.
  EXPECT_EQ(Read("s", "long", "DEF", file.c_str(), static_cast<uint32_t>(value.size() + 1)), value);
  // The line behind the long one must still be found as a line of its own.
  EXPECT_EQ(Read("s", "after", "DEF", file.c_str()), "ok");
}

TEST(FileContent, BinaryBytesBeforeASection) {
  testing::TempDir dir;
  std::string noise;
  uint32_t state = 12345;
  for (int i = 0; i < 65536; ++i) {
    // A fixed start value gives the same bytes on every run, and the unsigned arithmetic wraps
    // without undefined behaviour. The top byte is used because the low bits of such a generator
    // repeat after a short period.
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  // The line feed in front puts the header at the start of a line, whatever byte the noise ends
  // with.
  std::string file = dir.Write("binary.ini", noise + "\n[s]\nk=v\n");
  EXPECT_EQ(Read("s", "k", "DEF", file.c_str()), "v");
  std::string plain = dir.Write("noise.bin", noise);
  EXPECT_EQ(Read("s", "k", "DEF", plain.c_str()), "DEF");
  EXPECT_EQ(ReadIniInt("s", "k", 7, plain.c_str()), 7);
}

TEST(FileContent, EachReadSeesTheFileAsItIsNow) {
  testing::TempDir dir;
  std::string file = dir.Write("c.ini", "[c]\nk=AAAA\n");
  EXPECT_EQ(Read("c", "k", "DEF", file.c_str()), "AAAA");
  // The new value is longer, so the file's size changes even if both writes get the same
  // modification time.
  dir.Write("c.ini", "[c]\nk=BBBBBBBB\n");
  EXPECT_EQ(Read("c", "k", "DEF", file.c_str()), "BBBBBBBB");
  std::filesystem::remove(file);
  EXPECT_EQ(Read("c", "k", "DEF", file.c_str()), "DEF");
}

// Sets TOLVANE_CODEPAGE for one test and restores it afterwards.
class CodePageEnv {
 public:
  explicit CodePageEnv(const char* number) {
    const char* old = std::getenv("TOLVANE_CODEPAGE");
    // Kept apart from the text, so that a variable that was unset is removed again and not left
    // behind as an empty one.
    had_ = old != nullptr;
    // Copied before Set changes the variable, which may invalidate the pointer from getenv.
    old_ = had_ ? old : "";
    Set(number);
  }
  // Runs on leaving the scope, also when a failed assertion ends the test early.
  ~CodePageEnv() { Set(had_ ? old_.c_str() : nullptr); }
  // A copy would restore the variable a second time, possibly after a later test has set it.
  CodePageEnv(const CodePageEnv&) = delete;
  CodePageEnv& operator=(const CodePageEnv&) = delete;

 private:
  static void Set(const char* value) {
#ifdef _WIN32
    _putenv_s("TOLVANE_CODEPAGE", value == nullptr ? "" : value);
#else
    if (value == nullptr) {
      unsetenv("TOLVANE_CODEPAGE");
    } else {
      setenv("TOLVANE_CODEPAGE", value, 1);
    }
#endif
  }
  bool had_ = false;
  std::string old_;
};

std::string Utf16(const std::u16string& text, bool littleEndian) {
  // The byte order mark comes first: FF FE for little-endian, FE FF for big-endian.
  std::string bytes = littleEndian ? "\xFF\xFE"s : "\xFE\xFF"s;
  for (char16_t unit : text) {
    char low = static_cast<char>(unit & 0xFF);
    char high = static_cast<char>(unit >> 8);
    // The Greek letter U+03A9 has the low byte A9 and the high byte 03, so it is written as A9 03
    // or as 03 A9.
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

struct EncodingCase {
  const char* name;
  std::string bytes;  // the whole file
  const char* codePage;
  const char* section;  // code page text
  const char* key;
  std::string expected;  // code page text
};

// Shows the case by its name in failure messages.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

std::string EncodingCaseName(const ::testing::TestParamInfo<EncodingCase>& info) {
  return info.param.name;
}

class Encoding : public ::testing::TestWithParam<EncodingCase> {
 protected:
  testing::TempDir dir_;
};

TEST_P(Encoding, ValuesComeInTheCodePage) {
  const EncodingCase& c = GetParam();
  // Has to come before the read and to live until the end of the test, since the conversion
  // depends on the variable.
  CodePageEnv page(c.codePage);
  std::string file = dir_.Write("enc.ini", c.bytes);
  EXPECT_EQ(Read(c.section, c.key, "DEF", file.c_str()), c.expected);
}

// The letter U+00E9 is byte 0x82 on page 437 but missing from 866, where it reads as '?'. UTF-8 is
// recognised without a mark as well. In CodePageBytesUnchanged the byte DA would start a two-byte
// sequence, but C4 cannot continue it, so the file is not UTF-8 and its bytes stay as they are.
// Section and key names are converted too: the caller looks for them in code-page bytes, such as
// 0x94 for the o with two dots.
const EncodingCase kEncodingCases[] = {
    {"Utf8BomTo437", "\xEF\xBB\xBF[s]\r\nu=caf\xC3\xA9\r\n", "437", "s", "u", "caf\x82"},
    {"Utf8BomTo866LacksEAcute", "\xEF\xBB\xBF[s]\r\nu=caf\xC3\xA9\r\n", "866", "s", "u", "caf?"},
    {"Utf8WithoutBom", "[s]\r\no=\xCE\xA9 \xE2\x82\xAC\r\n", "437", "s", "o", "\xEA ?"},
    {"Utf8To866", "[s]\r\nm=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\r\n", "866", "s", "m",
     "\x8C\xAE\xE1\xAA\xA2\xA0"},
    {"Utf8SectionAndKeyNames", "[K\303\266ln]\r\nSt\303\244dt=1:2/3\r\n", "437", "K\224ln",
     "St\204dt", "1:2/3"},
    {"Utf8InsideQuotes", "[s]\nq=\"\xC3\xA9\"\n", "850", "s", "q", "\x82"},
    {"CodePageBytesUnchanged", "[s]\r\nb=\xDA\xC4\xBF caf\x82\r\n", "437", "s", "b",
     "\xDA\xC4\xBF caf\x82"},
    {"AsciiUnchanged", "[s]\r\nt=a\tb\r\n", "437", "s", "t", "a\tb"},
    {"Utf16Le", Utf16(u"[s]\r\nk=\u03A9 value\r\n", true), "437", "s", "k", "\xEA value"},
    {"Utf16Be", Utf16(u"[s]\r\nk=utf16be\r\n", false), "437", "s", "k", "utf16be"},
    {"UnknownPageMeans437", "\xEF\xBB\xBF[s]\r\nu=\xC3\xA9\r\n", "1252", "s", "u", "\x82"},
};
INSTANTIATE_TEST_SUITE_P(Files, Encoding, ::testing::ValuesIn(kEncodingCases), EncodingCaseName);

}  // namespace
}  // namespace tolvane::portable
