// The INI rules of the portable reader, on settings files and place tables as users write them.
#include "platform/portable/profile_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tolvane::portable {
namespace {

using namespace std::string_literals;

// Fills the output buffer of a ReadText case before the call. No expected text in the tables
// contains '#', so a byte that still reads '#' afterwards was left alone by the reader.
constexpr char kSentinel = '#';

// One section with CRLF breaks. '*', ';', '#' and ',' are plain key text here, quotes come paired,
// lone, mixed and followed by text, and "dup" and "DUP" are one key because names compare without
// case. kPlaceCases and kBufferCases both read it, so a changed line can break cases in either
// table.
const char* const kPlaces =
    "[City]\r\n"
    "1:234/56.7=Exact Point\r\n"
    "1:234/56=Node 56\r\n"
    "1:234/*=Net wildcard\r\n"
    "1:*=Zone wildcard\r\n"
    "*=Catch all\r\n"
    "2:5020/1,2=comma key\r\n"
    "a.b.c=dots\r\n"
    ";1:999=semicolon line\r\n"
    "#2:1=hash line\r\n"
    "tag=North Bay;C:10\r\n"
    "tagonly=;C:10\r\n"
    "  spaced   =   spaced key   \r\n"
    "empty=\r\n"
    "blanks=   \r\n"
    "bare line without equals\r\n"
    "eq=a=b=c\r\n"
    "dq=\"  Blank kept  \"\r\n"
    "sq='single'\r\n"
    "lone=\"\r\n"
    "pair=\"\"\r\n"
    "tail=\"abc\" tail\r\n"
    "mixed=\"abc'\r\n"
    "q6=\"abcdef\"\r\n"
    "path=c:\\fido\\add.ini\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "=unnamed\r\n"
    "long=0123456789012345678901234567890123456789\r\n";

// One ReadIniText call and what it must leave behind. ini and expected are std::string because
// both can hold NULs, where a plain char pointer would end.
struct TextCase {
  const char* name;     // what the case shows
  std::string ini;      // the file as written
  const char* section;  // nullptr lists the section names
  const char* key;      // nullptr lists the key names
  const char* fallback;
  std::string expected;  // every byte written, terminator(s) included
  // Size passed to the reader, terminator included.
  uint32_t capacity;
  // Return value, without the terminator: "DEF" gives 3. A name list that fits counts the NUL
  // after each name but not the one that closes the list.
  uint32_t count;
};

// Shows the case by its name in failure messages.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Prints the case name in test names.
std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class ReadText : public ::testing::TestWithParam<TextCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so every case gets its own directory and the
  // fixed file name cannot clash.
  testing::TempDir dir_;
};

TEST_P(ReadText, WritesValueAndTerminatorOnly) {
  const TextCase& c = GetParam();
  std::string file = dir_.Write("case.ini", c.ini);
  // The eight extra bytes give the last check something to read when the expected text fills the
  // whole capacity. At capacity 0 the byte checked is buffer[0].
  std::vector<char> buffer(c.capacity + 8, kSentinel);
  uint32_t count =
      ReadIniText(c.section, c.key, c.fallback, buffer.data(), c.capacity, file.c_str());
  EXPECT_EQ(count, c.count);
  // Compared by length rather than as a C string, since name lists hold NULs between the names.
  EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
  EXPECT_EQ(buffer[c.expected.size()], kSentinel) << "wrote past the terminator";
}

// With 64 bytes nothing here is cut, so these cases show the lookup alone. "DEF" with count 3
// means no value was found, while an empty text with count 0 means the key exists with nothing
// after '='. For "dq" the quotes go after the trim, so the two blanks on either side of "Blank
// kept" stay and the count is 14.
const TextCase kPlaceCases[] = {
    {"PointAddress", kPlaces, "City", "1:234/56.7", "DEF", "Exact Point\0"s, 64, 11},
    {"NodeIsNotPoint", kPlaces, "City", "1:234/56", "DEF", "Node 56\0"s, 64, 7},
    {"NoPrefixMatch", kPlaces, "City", "1:234/5", "DEF", "DEF\0"s, 64, 3},
    {"StarIsLiteral", kPlaces, "City", "1:234/*", "DEF", "Net wildcard\0"s, 64, 12},
    {"NoWildcardMatch", kPlaces, "City", "1:234/99", "DEF", "DEF\0"s, 64, 3},
    {"BareStar", kPlaces, "City", "*", "DEF", "Catch all\0"s, 64, 9},
    {"CommaInKey", kPlaces, "City", "2:5020/1,2", "DEF", "comma key\0"s, 64, 9},
    {"CaseInsensitive", kPlaces, "CITY", "A.B.C", "DEF", "dots\0"s, 64, 4},
    {"RequestTrimmed", kPlaces, " City\t", "\t*  ", "DEF", "Catch all\0"s, 64, 9},
    {"SemicolonLineIsKey", kPlaces, "City", ";1:999", "DEF", "semicolon line\0"s, 64, 14},
    {"SemicolonLineDefinesNoOther", kPlaces, "City", "1:999", "DEF", "DEF\0"s, 64, 3},
    {"HashLineIsKey", kPlaces, "City", "#2:1", "DEF", "hash line\0"s, 64, 9},
    {"SemicolonInValue", kPlaces, "City", "tag", "DEF", "North Bay;C:10\0"s, 64, 14},
    {"ValueStartsWithSemicolon", kPlaces, "City", "tagonly", "DEF", ";C:10\0"s, 64, 5},
    {"BlanksAroundNameAndValue", kPlaces, "City", "spaced", "DEF", "spaced key\0"s, 64, 10},
    {"EmptyValueIsNotDefault", kPlaces, "City", "empty", "DEF", "\0"s, 64, 0},
    {"BlankValueIsEmpty", kPlaces, "City", "blanks", "DEF", "\0"s, 64, 0},
    {"LineWithoutEqualsIsNoValue", kPlaces, "City", "bare line without equals", "DEF", "DEF\0"s, 64,
     3},
    {"MissingKey", kPlaces, "City", "3:1/1", "DEF", "DEF\0"s, 64, 3},
    {"MissingSection", kPlaces, "Town", "*", "DEF", "DEF\0"s, 64, 3},
    {"FirstEqualsSplits", kPlaces, "City", "eq", "DEF", "a=b=c\0"s, 64, 5},
    {"QuotesKeepBlanks", kPlaces, "City", "dq", "DEF", "  Blank kept  \0"s, 64, 14},
    {"SingleQuotes", kPlaces, "City", "sq", "DEF", "single\0"s, 64, 6},
    {"LoneQuoteStays", kPlaces, "City", "lone", "DEF", "\"\0"s, 64, 1},
    {"QuotePairIsEmpty", kPlaces, "City", "pair", "DEF", "\0"s, 64, 0},
    {"QuoteNotAtEndStays", kPlaces, "City", "tail", "DEF", "\"abc\" tail\0"s, 64, 10},
    {"MixedQuotesStay", kPlaces, "City", "mixed", "DEF", "\"abc'\0"s, 64, 5},
    {"BackslashesAreText", kPlaces, "City", "path", "DEF", "c:\\fido\\add.ini\0"s, 64, 15},
    {"FirstDuplicateWins", kPlaces, "City", "dup", "DEF", "first\0"s, 64, 5},
    {"EmptyKeyName", kPlaces, "City", "", "DEF", "unnamed\0"s, 64, 7},
};
// The tables share the ReadText test and differ in the prefix given here. Within one table the
// case names must be unique and made of characters GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(PlaceTable, ReadText, ::testing::ValuesIn(kPlaceCases), CaseName);

// What happens when the text does not fit, and how the default is tidied. The q6 rows fix the
// order of cutting and unquoting: six letters and a terminator need 7 bytes, yet capacity 7 yields
// "abcde" and only 8 yields "abcdef", while capacity 5 yields "abcd". The default loses trailing
// spaces but keeps a trailing tab, and one made of blanks keeps a single space.
const TextCase kBufferCases[] = {
    {"CapacityZeroWritesNothing", kPlaces, "City", "long", "DEF", ""s, 0, 0},
    {"CapacityOneOnlyTerminator", kPlaces, "City", "long", "DEF", "\0"s, 1, 0},
    {"CutValue", kPlaces, "City", "long", "DEF", "0123\0"s, 5, 4},
    {"ExactFit", kPlaces, "City", "1:234/56", "DEF", "Node 56\0"s, 8, 7},
    {"CutDefault", kPlaces, "City", "none", "default", "def\0"s, 4, 3},
    {"QuotedCutBeforeQuotesGo", kPlaces, "City", "q6", "DEF", "abcd\0"s, 5, 4},
    {"QuotedJustFitsLosesOne", kPlaces, "City", "q6", "DEF", "abcde\0"s, 7, 5},
    {"QuotedWithRoom", kPlaces, "City", "q6", "DEF", "abcdef\0"s, 8, 6},
    {"DefaultTrailingBlanksGo", kPlaces, "City", "none", "one two  ", "one two\0"s, 64, 7},
    {"DefaultTabStays", kPlaces, "City", "none", "dflt\t", "dflt\t\0"s, 64, 5},
    {"DefaultOfBlanksKeepsOne", kPlaces, "City", "none", "   ", " \0"s, 64, 1},
    {"DefaultLeadingBlanksStay", kPlaces, "City", "none", "  lead", "  lead\0"s, 64, 6},
    {"DefaultQuotesGo", kPlaces, "City", "none", "\"dq dflt\"", "dq dflt\0"s, 64, 7},
    {"NullDefaultIsEmpty", kPlaces, "City", "none", nullptr, "\0"s, 64, 0},
};
INSTANTIATE_TEST_SUITE_P(Buffer, ReadText, ::testing::ValuesIn(kBufferCases), CaseName);

// Headers in their odd forms. "[Unclosed" has no ']' and so stays an ordinary line of the section
// before it, "[k]=v" is a header despite its '=', and "[]" opens a section with an empty name.
// kListCases also lists these names, so a header added here changes its counts.
const char* const kSections =
    "top=before any header\n"
    "[Alpha]\n"
    "a=alpha\n"
    "[  Padded\t]\n"
    "p=padded\n"
    "[Hdr] ; not a comment\n"
    "h=after header\n"
    "[Two]x]\n"
    "b=two brackets\n"
    "[Unclosed\n"
    "u=still in Two]x\n"
    "[Dup]\n"
    "d1=first\n"
    "[Dup]\n"
    "d2=second\n"
    "d1=second d1\n"
    "[k]=v\n"
    "after=key-like header\n"
    "[]\n"
    "e=empty name section\n";

// A header's name runs to the last ']' of the line: "[Two]x]" gives "Two]x", and "[Hdr] ; not a
// comment" gives "Hdr". A repeated section is not merged with the first, so "d2", which stands
// only in the second [Dup], gives the default. An empty section name means the "[]" section, not
// the lines before the first header.
const TextCase kSectionCases[] = {
    {"Plain", kSections, "alpha", "A", "DEF", "alpha\0"s, 64, 5},
    {"BlanksInsideBracketsGo", kSections, "Padded", "p", "DEF", "padded\0"s, 64, 6},
    {"TextAfterBracketIgnored", kSections, "Hdr", "h", "DEF", "after header\0"s, 64, 12},
    {"NameRunsToLastBracket", kSections, "Two]x", "b", "DEF", "two brackets\0"s, 64, 12},
    {"UnclosedHeaderIsALine", kSections, "Two]x", "u", "DEF", "still in Two]x\0"s, 64, 14},
    {"NoUnclosedSection", kSections, "Unclosed", "u", "DEF", "DEF\0"s, 64, 3},
    {"OnlyFirstDuplicateSection", kSections, "Dup", "d2", "DEF", "DEF\0"s, 64, 3},
    {"FirstDuplicateSectionValue", kSections, "DUP", "d1", "DEF", "first\0"s, 64, 5},
    {"KeyLikeHeader", kSections, "k", "after", "DEF", "key-like header\0"s, 64, 15},
    {"KeysBeforeHeaderInNoSection", kSections, "Alpha", "top", "DEF", "DEF\0"s, 64, 3},
    {"EmptySectionNameReadsBrackets", kSections, "", "e", "DEF", "empty name section\0"s, 64, 18},
    {"EmptySectionNameSkipsTop", kSections, "", "top", "DEF", "DEF\0"s, 64, 3},
    {"NoPrefixSection", kSections, "Alph", "a", "DEF", "DEF\0"s, 64, 3},
};
INSTANTIATE_TEST_SUITE_P(Sections, ReadText, ::testing::ValuesIn(kSectionCases), CaseName);

// CR, LF and CRLF each end a line, in any mix, and the empty lines that "\r\r\n" or "\n\r" leave
// are skipped. The byte 0xA0 is kept as text. The last case needs the s suffix on its file text,
// or the string would end at the NUL and the test would write a shorter file.
const TextCase kLineCases[] = {
    {"CrOnly", "[s]\rk=cr\rk2=v2", "s", "k2", "DEF", "v2\0"s, 64, 2},
    {"LfOnly", "[s]\nk=lf\n", "s", "k", "DEF", "lf\0"s, 64, 2},
    {"MixedBreaks", "[s]\r\nk1=a\nk2=b\rk3=c\r\r\nk4=d\n\rk5=e\n\nk6=f", "s", "k5", "DEF", "e\0"s,
     64, 1},
    {"NoFinalBreak", "[s]\r\nk1=a\nk2=b\rk3=c\r\r\nk4=d\n\rk5=e\n\nk6=f", "s", "k6", "DEF", "f\0"s,
     64, 1},
    {"VtFfCtrlZAreBlanks", "[s]\nk=\vvt ff\f\x1a\n", "s", "k", "DEF", "vt ff\0"s, 64, 5},
    {"NbspIsNoBlank", "[s]\nk=\xA0x\xA0\n", "s", "k", "DEF", "\xA0x\xA0\0"s, 64, 3},
    {"NulCutsValue", "[s]\nk=ab\0cd\nk2=after\n"s, "s", "k", "DEF", "ab\0"s, 64, 2},
};
INSTANTIATE_TEST_SUITE_P(Lines, ReadText, ::testing::ValuesIn(kLineCases), CaseName);

// Address keys (no letters) are found by searching the section for their text; these are the
// forms where a match of the text is no match of the key.
const std::string kAddresses =
    "[City] 1:2=in header line\n"
    "x1:2=not at line start\n"
    "k=1:2=in a value\n"
    "1:23=longer key\n"
    " \t1:2/3 \t=  spaced \n"
    "1:2/4 \0=blank before nul\n"
    "1:2/5\0junk=nul in name\n"
    "1:2/6\n"
    "1:2/6=after bare line\n"
    "1:2/7=\n"
    "1:2=found\n"
    "1:2/8=last\n"
    "[Next]\n"
    "1:2/9=next section\n"
    "[City]\n"
    "1:2/9=duplicate section\n"
    "1:3=end without break"s;

// "1:2" appears in the header line, after an 'x', inside a value and at the start of longer keys
// before its own line gives "found". For "1:2/4" the blank stands before a NUL, so trimming does
// not reach it and the name differs from the key. For "1:2/6" the line without '=' settles the
// answer, and the later line with a value is not used.
const TextCase kAddressCases[] = {
    {"TextFoundOnlyAtLineStart", kAddresses, "City", "1:2", "DEF", "found\0"s, 64, 5},
    {"BlanksAroundAddress", kAddresses, "City", "1:2/3", "DEF", "spaced\0"s, 64, 6},
    {"BlankBeforeNulIsPartOfName", kAddresses, "City", "1:2/4", "DEF", "DEF\0"s, 64, 3},
    {"NulEndsName", kAddresses, "City", "1:2/5", "DEF", "nul in name\0"s, 64, 11},
    {"BareLineDecides", kAddresses, "City", "1:2/6", "DEF", "DEF\0"s, 64, 3},
    {"EmptyAddressValue", kAddresses, "City", "1:2/7", "DEF", "\0"s, 64, 0},
    {"LastBeforeHeader", kAddresses, "City", "1:2/8", "DEF", "last\0"s, 64, 4},
    {"NotInNextSection", kAddresses, "City", "1:2/9", "DEF", "DEF\0"s, 64, 3},
    {"OtherSection", kAddresses, "Next", "1:2/9", "DEF", "next section\0"s, 64, 12},
    {"NotInDuplicateSection", kAddresses, "City", "1:3", "DEF", "DEF\0"s, 64, 3},
    {"CrOnlyAddresses", "[City]\r1:1=a\r1:2=b\r", "City", "1:2", "DEF", "b\0"s, 64, 1},
    {"EndWithoutBreak", "[City]\n1:1=a\n1:2=b", "City", "1:2", "DEF", "b\0"s, 64, 1},
};
INSTANTIATE_TEST_SUITE_P(Addresses, ReadText, ::testing::ValuesIn(kAddressCases), CaseName);

// The lookup rules written the plain way: every line, in order. Random files built from the
// pieces that matter (brackets, '=', blanks, NULs, line breaks) must read the same through the
// reader, whose address keys take the text search and whose other keys take the line scan.
bool ModelBlank(char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == ' '; }

// Strips blanks from both ends. A NUL is no blank, so trimming stops at it; callers therefore trim
// first and cut at the NUL afterwards, and blanks just before the NUL remain.
std::string ModelTrim(const std::string& text) {
  size_t start = 0;
  size_t stop = text.size();
  while (start < stop && ModelBlank(text[start])) {
    ++start;
  }
  while (stop > start && ModelBlank(text[stop - 1])) {
    --stop;
  }
  return text.substr(start, stop - start);
}

// Without a NUL, find gives npos and substr returns the whole text.
std::string ModelCut(const std::string& text) { return text.substr(0, text.find('\0')); }

// Folds ASCII letters only; other bytes compare as they are.
std::string ModelFold(std::string text) {
  for (char& c : text) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return text;
}

// Walks the lines once, with inside telling whether the requested section is open. The first line
// whose name matches the key decides the result, either with its value or, lacking '=', with the
// default.
std::string ModelLookUp(const std::string& ini, const std::string& section,
                        const std::string& key) {
  // Starts with one empty line so that text before the first break has somewhere to go.
  std::vector<std::string> lines(1);
  for (char c : ini) {
    // CRLF produces an additional empty line here, which the loop below skips.
    if (c == '\r' || c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  bool inside = false;
  for (const std::string& raw : lines) {
    std::string line = ModelTrim(raw);
    // Has to come before line[0] is read.
    if (line.empty()) {
      continue;
    }
    size_t close = line.rfind(']');
    if (line[0] == '[' && close != std::string::npos && close > 0) {
      // Any later header closes the section, even one of the same name, which keeps repeated
      // sections out.
      if (inside) {
        break;
      }
      std::string name = ModelCut(ModelTrim(line.substr(1, close - 1)));
      inside = ModelFold(name) == ModelFold(ModelTrim(section));
      continue;
    }
    if (!inside) {
      continue;
    }
    size_t equals = line.find('=');
    // When there is no '=', equals is npos and the whole line becomes the name, so a bare line can
    // still match the key.
    std::string name = ModelCut(ModelTrim(line.substr(0, equals)));
    if (ModelFold(name) != ModelFold(ModelTrim(key))) {
      continue;
    }
    if (equals == std::string::npos) {
      break;
    }
    std::string value = ModelCut(ModelTrim(line.substr(equals + 1)));
    // Requires two characters so that a lone quote stays. Only one pair of equal quotes is
    // removed, and blanks inside it survive because the trim is already done.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return "DEF";
}

TEST(ReadTextModel, RandomFilesReadAsTheLineRulesSay) {
  // The NUL must stay at index 15, which the loop below tests for: as a C string that piece would
  // be empty.
  const char* const kPieces[] = {"1", ":",   "2",   "1:2", "=",  " ", "\t", "\r", "\n", "\r\n", "[",
                                 "]", "[s]", "[S]", "[1]", "\0", "a", "A",  ";",  "\"", "x"};
  // Covers both search paths: keys without letters such as "1:2" and keys with letters such as
  // "A1".
  const char* const kKeys[] = {"1", "1:2", "2", ":", "a", "A1", "", " 1 ", "x"};
  const char* const kSectionNames[] = {"s", "1", "", " S "};
  testing::TempDir dir;
  uint32_t state = 2024;
  auto next = [&state](uint32_t bound) {
    // Unsigned arithmetic wraps, and the fixed seed makes every run build the same files, so the
    // round number in a failure identifies the file. The low bits of such a generator repeat
    // quickly, so the next line drops eight of them.
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string ini;
    int pieces = 1 + static_cast<int>(next(40));
    for (int i = 0; i < pieces; ++i) {
      uint32_t pick = next(sizeof kPieces / sizeof kPieces[0]);
      ini += pick == 15 ? std::string(1, '\0') : std::string(kPieces[pick]);
    }
    std::string file = dir.Write("model.ini", ini);
    for (const char* section : kSectionNames) {
      for (const char* key : kKeys) {
        // Large enough that nothing is cut: at most 40 pieces of up to 3 bytes make a file of 120
        // bytes. The model knows nothing of capacity, so longer files would need a larger buffer.
        char buffer[128];
        ReadIniText(section, key, "DEF", buffer, sizeof buffer, file.c_str());
        ASSERT_EQ(std::string(buffer), ModelLookUp(ini, section, key))
            << "section '" << section << "' key '" << key << "' in file of " << ini.size()
            << " bytes, round " << round;
      }
    }
  }
}

// Lines that a key list leaves out: ";note=skipped" for its semicolon, although a lookup by name
// finds such a line, and "bare" for its missing '='. Section U has no keys at all.
const char* const kKeys = "[T]\nsix=abcdef\none=a\n;note=skipped\nbare\nlong300=x\n[U]\n";

// A list is its names, each with a NUL, and one more NUL at the end. The three names take 17 bytes
// and count 16. A cut list returns capacity minus 2: capacity 8 keeps "six", NUL and "on", then
// two NULs, and counts 6. Capacity 17 holds every byte but still returns 15. Section names repeat
// when the section does, so "Dup" is listed twice.
const TextCase kListCases[] = {
    {"KeyNames", kKeys, "T", nullptr, "DEF", "six\0one\0long300\0\0"s, 64, 16},
    {"KeyNamesCutEndInTwoNuls", kKeys, "T", nullptr, "DEF", "six\0on\0\0"s, 8, 6},
    {"KeyNamesCutBeforeAName", kKeys, "T", nullptr, "DEF", "six\0one\0\0\0"s, 10, 8},
    {"KeyNamesExactFit", kKeys, "T", nullptr, "DEF", "six\0one\0long300\0\0"s, 17, 15},
    {"NoKeysGivesDefault", kKeys, "U", nullptr, "DEF", "DEF\0"s, 64, 3},
    {"FirstKeyUnnamedGivesDefaultOnly", "[T]\n=5\nXCenter=16\n", "T", nullptr, "DEF", "DEF\0"s, 64,
     3},
    {"SectionNames", kSections, nullptr, "ignored", "DEF",
     "Alpha\0Padded\0Hdr\0Two]x\0Dup\0Dup\0k\0\0"s, 64, 33},
    {"SectionNamesCut", kSections, nullptr, "ignored", "DEF", "Alpha\0Pa\0\0"s, 10, 8},
};
INSTANTIATE_TEST_SUITE_P(Lists, ReadText, ::testing::ValuesIn(kListCases), CaseName);

struct IntCase {
  const char* name;
  const char* line;  // the line in section [N]
  // Mostly -1 in the table, to tell the default apart from the 0 that unreadable text gives.
  int32_t fallback;
  int32_t expected;
};

// Shows the case by its name in failure messages.
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

std::string IntCaseName(const ::testing::TestParamInfo<IntCase>& info) { return info.param.name; }

class ReadInt : public ::testing::TestWithParam<IntCase> {
 protected:
  testing::TempDir dir_;
};

// Writes the case's line as the whole content of section N and asks for key "n", so "m=1" stands
// for a missing key.
TEST_P(ReadInt, ParsesLikeWindows) {
  const IntCase& c = GetParam();
  std::string file = dir_.Write("n.ini", std::string("[N]\r\n") + c.line + "\r\n");
  EXPECT_EQ(ReadIniInt("N", "n", c.fallback, file.c_str()), c.expected);
}

// Parsing stops at the first character that does not fit, and a text without leading digits is 0,
// not the default. Results wrap modulo 2^32: 4294967297 becomes 1 and 0xFFFFFFFF becomes -1.
// "0X1F" reads the 0 and stops at 'X'. In the 30-digit case the last digit is ignored, and the
// first 29 digits modulo 2^32 give 1849262357.
const IntCase kIntCases[] = {
    {"Decimal", "n=500", -1, 500},
    {"Blanks", "n=  12  ", -1, 12},
    {"Plus", "n=+12", -1, 12},
    {"Minus", "n=-5", -1, -5},
    {"Hex", "n=0x1F", -1, 31},
    {"UpperHexPrefixIsNoPrefix", "n=0X1F", -1, 0},
    {"LeadingZeroIsDecimal", "n=012", -1, 12},
    {"Octal", "n=0o17", -1, 15},
    {"Binary", "n=0b101", -1, 5},
    {"StopsAtJunk", "n=12abc", -1, 12},
    {"StopsAtBlank", "n=1 2", -1, 1},
    {"StopsAtDot", "n=12.7", -1, 12},
    {"TextIsZero", "n=abc", -1, 0},
    {"BlankAfterSignIsZero", "n=- 5", -1, 0},
    {"TwoSignsAreZero", "n=+-5", -1, 0},
    {"EmptyValueGivesDefault", "n=", 42, 42},
    {"LineWithoutEqualsGivesDefault", "n", 42, 42},
    {"MissingKeyGivesDefault", "m=1", 42, 42},
    {"AbsenceMarkerValue", "n=555", 556, 555},
    {"WrapsTo0", "n=4294967296", -1, 0},
    {"WrapsTo1", "n=4294967297", -1, 1},
    {"WrapsNegative", "n=-4294967297", -1, -1},
    {"Int32Wraps", "n=2147483648", -1, INT32_MIN},
    {"HexAllOnes", "n=0xFFFFFFFF", -1, -1},
    {"QuotesGoFirst", "n=\"-7\"", -1, -7},
    {"BlankInsideQuotes", "n=\" 56\"", -1, 56},
    {"OnlyFirst29Characters", "n=123456789012345678901234567890", -1, 1849262357},
    {"SemicolonNoComment", "n=12 ;c", -1, 12},
};
INSTANTIATE_TEST_SUITE_P(Numbers, ReadInt, ::testing::ValuesIn(kIntCases), IntCaseName);

}  // namespace
}  // namespace tolvane::portable
