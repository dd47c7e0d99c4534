// The byte searches of the INI reader: exact answers at the edges of its 16-byte blocks and of
// its 64-byte strides, and no byte read outside the range (each text sits at the very end of its
// own allocation, so a read past it is a fault under AddressSanitizer, and the bytes just past a
// range would complete a match if they were looked at).
#include "platform/portable/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>

namespace tolvane::portable {
namespace {

using namespace std::string_literals;

constexpr ptrdiff_t kNone = -1;

// A text of length filler bytes with needle written at position.
std::string Placed(size_t length, size_t position, const std::string& needle, char filler = '.') {
  // replace needs position <= length and lengthens the text where the needle runs over the end;
  // substr then cuts it back, so Placed(10, 8, "key") ends in "ke".
  std::string text(length, filler);
  text.replace(position, needle.size(), needle);
  return text.substr(0, length);
}

// The text copied to the end of an allocation of exactly its size.
class ExactBuffer {
 public:
  explicit ExactBuffer(const std::string& text)
      : bytes_(new char[text.size() + (text.empty() ? 1 : 0)]), size_(text.size()) {
    // No terminating null follows the text, unlike in a std::string, so a read one past the end
    // leaves the allocation. An empty text still gets one byte, which lies outside the range and
    // is never set.
    std::memcpy(bytes_.get(), text.data(), size_);
  }
  const char* begin() const { return bytes_.get(); }
  const char* end() const { return bytes_.get() + size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

ptrdiff_t Position(const ExactBuffer& buffer, const char* found) {
  return found == nullptr ? kNone : found - buffer.begin();
}

struct SearchCase {
  const char* name;
  std::string text;
  std::string needle;
  ptrdiff_t expected;  // kNone: not found
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside
// SearchCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// The result becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
std::string SearchCaseName(const ::testing::TestParamInfo<SearchCase>& info) {
  return info.param.name;
}

// Needles sit before, on and across the block edge at 16 and the stride edge at 64.
// FirstAndLastMatchOnly puts "9x:999/999.9", right in its first and last byte, ahead of the true
// match at 200. OverlappingRuns has 82 letters a and then the b, so "aaab" starts at 79, inside
// the run. The s suffix keeps what follows a null byte, which a plain literal would lose. No text
// here may contain '[', as the test also searches with that stop byte.
const SearchCase kSearchCases[] = {
    {"EmptyNeedleInEmptyText", "", "", 0},
    {"EmptyNeedle", "abc", "", 0},
    {"EmptyText", "", "a", kNone},
    {"NeedleLongerThanText", "abc", "abcd", kNone},
    {"NeedleLongerThanLongText", std::string(200, 'a'), std::string(201, 'a'), kNone},
    {"WholeText", "1:234/56", "1:234/56", 0},
    {"OneByteAtStart", "x" + std::string(99, '.'), "x", 0},
    {"OneByteAtEnd", std::string(99, '.') + "x", "x", 99},
    {"OneByteAbsent", std::string(300, '.'), "x", kNone},
    {"TwoBytesAtEnd", std::string(98, '.') + "xy", "xy", 98},
    {"TwoBytesSplitFirstOnly", std::string(99, '.') + "x", "xy", kNone},
    {"TwoBytesOverlapping", "aaaa", "aa", 0},
    {"TwoBytesAfterPartials", "xaxaxay", "ay", 5},
    {"FirstAndLastMatchOnly", Placed(200, 70, "9x:999/999.9") + "99:999/999.9", "99:999/999.9",
     200},
    {"OverlappingRuns", std::string(80, 'a') + "aab", "aaab", 79},
    {"PeriodicNeedle", "abababababababababababababababababababac", "ababac", 34},
    {"NulInsideText", "ab\0cd\0ef"s, "ef", 6},
    {"NulInsideNeedle", std::string(70, '.') + "k\0x=1"s, "k\0x"s, 70},
    {"NulNeedleByte", std::string(64, '.') + "\0"s, "\0"s, 64},
    {"HighBytes", std::string(40, '\x7f') + "\xff\x80\xff", "\xff\x80\xff", 40},
    {"FirstOfSeveral", Placed(300, 250, "key") + "key", "key", 250},
    {"AtBlockEnd", Placed(100, 15, "key"), "key", 15},
    {"AtSecondBlock", Placed(100, 16, "key"), "key", 16},
    {"AcrossBlocks", Placed(100, 14, "key"), "key", 14},
    {"AtStrideEnd", Placed(200, 63, "key"), "key", 63},
    {"AtSecondStride", Placed(200, 64, "key"), "key", 64},
    {"AcrossStrides", Placed(200, 62, "1:234/56"), "1:234/56", 62},
    {"LastBlockBeforeTail", Placed(83, 80, "key"), "key", 80},
    {"InTheByteByByteTail", Placed(70, 66, "key"), "key", 66},
    {"CutByTheEnd", std::string(98, '.') + "ke", "key", kNone},
    {"LongNeedle", Placed(400, 129, std::string(150, 'n') + "!"), std::string(150, 'n') + "!", 129},
};

class FindBytesTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindBytesTable, FindsTheFirstOccurrence) {
  const SearchCase& c = GetParam();
  ExactBuffer buffer(c.text);
  EXPECT_EQ(
      Position(buffer, FindBytes(buffer.begin(), buffer.end(), c.needle.data(), c.needle.size())),
      c.expected);
  // With a stop byte that the text does not hold, the answer is the same.
  EXPECT_EQ(Position(buffer, FindBytesOrStop(buffer.begin(), buffer.end(), c.needle.data(),
                                             c.needle.size(), '[')),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Needles, FindBytesTable, ::testing::ValuesIn(kSearchCases),
                         SearchCaseName);

struct StopCase {
  const char* name;
  std::string text;
  std::string needle;
  // Position of the needle or of '[', whichever starts first; kNone when neither is there.
  ptrdiff_t expected;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

std::string StopCaseName(const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; }

// StopInsideNeedleMatch holds '[' at 31 within a match that starts at 30, and the match wins.
// StopWhereNeedleCannotFit has 99 bytes and a needle of 8, so no match can start after 91, yet the
// stop at 98 must be found: the search for it has to go on to the last byte.
const StopCase kStopCases[] = {
    {"StopBeforeNeedle", Placed(200, 90, "[") + "key", "key", 90},
    {"NeedleBeforeStop", Placed(200, 90, "key") + "[", "key", 90},
    {"StopInsideNeedleMatch", Placed(100, 30, "k[y"), "k[y", 30},
    {"StopInFirstBlock", "[" + std::string(99, '.'), "key", 0},
    {"StopInTail", std::string(99, '.') + "[", "key", 99},
    {"StopWhereNeedleCannotFit", std::string(98, '.') + "[", "1:234/56", 98},
    {"StopInShortText", "a[", "1:234/56", 1},
    {"NeedleStartingWithStop", Placed(100, 50, "[x]"), "[x]", 50},
    {"NeitherStopNorNeedle", std::string(300, '.'), "key", kNone},
    {"OneByteNeedleFirst", Placed(100, 40, "=") + "[", "=", 40},
    {"OneByteNeedleAfterStop", Placed(100, 3, "[") + Placed(100, 80, "="), "=", 3},
    {"StopAtStrideEnd", Placed(200, 127, "[") + "key", "key", 127},
};

class FindBytesOrStopTable : public ::testing::TestWithParam<StopCase> {};

TEST_P(FindBytesOrStopTable, FindsWhicheverComesFirst) {
  const StopCase& c = GetParam();
  ExactBuffer buffer(c.text);
  EXPECT_EQ(Position(buffer, FindBytesOrStop(buffer.begin(), buffer.end(), c.needle.data(),
                                             c.needle.size(), '[')),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Stops, FindBytesOrStopTable, ::testing::ValuesIn(kStopCases),
                         StopCaseName);

struct ByteCase {
  const char* name;
  std::string text;
  char first;
  char second;
  ptrdiff_t expected;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

std::string ByteCaseName(const ::testing::TestParamInfo<ByteCase>& info) { return info.param.name; }

// SecondByteFirst has the line feed at 70 and the carriage return at 105 but passes the carriage
// return first, so the answer follows the text and not the order of the arguments. Nul and
// HighByte pass one byte twice, which also brings in the FindByte check.
const ByteCase kByteCases[] = {
    {"Empty", "", '\n', '\r', kNone},
    {"AtStart", "\nabc", '\n', '\r', 0},
    {"SecondByteFirst", Placed(100, 70, "\n") + Placed(100, 5, "\r"), '\r', '\n', 70},
    {"InEachBlockPosition0", Placed(200, 64, "\r"), '\n', '\r', 64},
    {"BlockEnd", Placed(200, 79, "\n"), '\n', '\r', 79},
    {"StrideEnd", Placed(200, 127, "\n"), '\n', '\r', 127},
    {"LastBlock", Placed(80, 78, "\n"), '\n', '\r', 78},
    {"Tail", Placed(90, 89, "\n"), '\n', '\r', 89},
    {"Nul", "ab\0c"s, '\0', '\0', 2},
    {"HighByte", Placed(100, 33, "\xa0"), '\xa0', '\xa0', 33},
    {"Absent", std::string(257, '.'), '\n', '\r', kNone},
};

class FindEitherByteTable : public ::testing::TestWithParam<ByteCase> {};

TEST_P(FindEitherByteTable, FindsTheFirstOfEither) {
  const ByteCase& c = GetParam();
  ExactBuffer buffer(c.text);
  EXPECT_EQ(Position(buffer, FindEitherByte(buffer.begin(), buffer.end(), c.first, c.second)),
            c.expected);
  if (c.first == c.second) {
    EXPECT_EQ(Position(buffer, FindByte(buffer.begin(), buffer.end(), c.first)), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, FindEitherByteTable, ::testing::ValuesIn(kByteCases), ByteCaseName);

// What lies past the end of a range is not looked at, even where it would complete a match.
TEST(ByteSearchRange, BytesPastTheEndAreNotLookedAt) {
  // Lengths up to 140 take the end of the range through two 64-byte strides and into a third.
  for (size_t length = 0; length <= 140; ++length) {
    std::string text = std::string(length, '.') + "key[";
    // The bytes after the range belong to the same string, so reading them is no fault here and
    // would show only as a wrong answer.
    const char* from = text.data();
    const char* to = from + length;
    for (size_t extra = 0; extra <= 3; ++extra) {
      // Only with extra 3 is the whole "key" in range, and it starts at to; with 0, 1 or 2 the
      // match is cut off and must not be reported.
      EXPECT_EQ(FindBytes(from, to + extra, "key", 3), extra == 3 ? to : nullptr)
          << "length " << length << " extra " << extra;
    }
    EXPECT_EQ(FindBytesOrStop(from, to, "key", 3, '['), nullptr) << "length " << length;
    EXPECT_EQ(FindEitherByte(from, to, 'k', '['), nullptr) << "length " << length;
    EXPECT_EQ(FindByte(from, to, '['), nullptr) << "length " << length;
  }
}

// Every position and needle length in texts around the block and stride sizes, against a plain
// search, in texts of few distinct bytes so that partial matches abound.
TEST(ByteSearchRange, AgreesWithAPlainSearchEverywhere) {
  // A fixed seed, so that a failure comes back with the same texts on the next run.
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> letter(0, 2);
  for (size_t length : {0U, 1U, 15U, 16U, 17U, 31U, 63U, 64U, 65U, 79U, 80U, 129U, 200U}) {
    for (int round = 0; round < 40; ++round) {
      std::string text(length, '\0');
      for (char& c : text) {
        c = "ab["[letter(rng)];
      }
      ExactBuffer buffer(text);
      for (size_t needleLength = 1; needleLength <= 6; ++needleLength) {
        // The remainder is at most length - needleLength, so the needle fits and is known to
        // occur. Only the lengths 0 and 1 can be shorter than a needle; "ab" is then searched for
        // and cannot be found.
        size_t start = length > needleLength ? rng() % (length - needleLength + 1) : 0;
        std::string needle = length >= needleLength ? text.substr(start, needleLength) : "ab";
        size_t expected = text.find(needle);
        ptrdiff_t want = expected == std::string::npos ? kNone : static_cast<ptrdiff_t>(expected);
        EXPECT_EQ(
            Position(buffer, FindBytes(buffer.begin(), buffer.end(), needle.data(), needle.size())),
            want)
            << "text " << text << " needle " << needle;
        size_t stop = text.find('[');
        // The stop counts only if it comes strictly first. A needle that begins with '[' may share
        // its position, and then both choices give the same answer.
        ptrdiff_t wantOrStop =
            stop != std::string::npos && (want == kNone || static_cast<ptrdiff_t>(stop) < want)
                ? static_cast<ptrdiff_t>(stop)
                : want;
        EXPECT_EQ(Position(buffer, FindBytesOrStop(buffer.begin(), buffer.end(), needle.data(),
                                                   needle.size(), '[')),
                  wantOrStop)
            << "text " << text << " needle " << needle;
      }
    }
  }
}

// The bits of either byte in the 64 bytes from each position, against a byte-by-byte reading, in
// ranges that end inside and past the 64 bytes (ExactBuffer faults on a read past the end).
TEST(ByteSearchRange, EitherByteBitsMarksEveryPositionOfEither) {
  std::mt19937 rng(20261225);
  for (size_t length : {0U, 1U, 15U, 16U, 63U, 64U, 65U, 130U}) {
    std::string text(length, '\0');
    for (char& c : text) {
      c = "\r\nx"[rng() % 3];
    }
    ExactBuffer buffer(text);
    // The last round, at == length, gives an empty range, for which no bit may be set.
    for (size_t at = 0; at <= length; ++at) {
      uint64_t expected = 0;
      // Bit 0 stands for the byte at position at, so a line feed at 70 seen from 64 sets bit 6.
      // Where fewer than 64 bytes remain, the bits past the end stay 0.
      for (size_t i = at; i < length && i < at + 64; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
          // The one must be 64 bits wide, as shifting a 32-bit int by 32 or more is undefined.
          expected |= uint64_t{1} << (i - at);
        }
      }
      EXPECT_EQ(EitherByteBits(buffer.begin() + at, buffer.end(), '\r', '\n'), expected)
          << "length " << length << " at " << at;
    }
  }
}

}  // namespace
}  // namespace tolvane::portable
