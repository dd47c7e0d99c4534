// The console code-page tables and the UTF-8 conversions built on them.
#include "platform/portable/codepage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#ifndef _WIN32
#include <cwchar>
#endif

namespace tolvane::codepage {
namespace {

// Checks the mapping between code-page bytes and Unicode in both directions, then the UTF-8
// functions for single characters and for whole strings. The Page tests take the page number as
// their parameter and state rules that hold on all four pages; the tests after them pin single
// bytes, the choice of page from the environment and the handling of malformed UTF-8. ToUnicode is
// the reference for most FromUnicode checks, so an error in a table shows up first in the sample
// and glyph tests. The environment test changes a process-wide variable and puts it back at its
// end.
constexpr int kPages[] = {437, 850, 852, 866};

// The glyphs the console shows for the bytes 0x01-0x1F, as UTF-8.
const char* const kGlyphs = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";

// Advances by the byte count DecodeUtf8 returns, so the loop ends only because that count is at
// least 1 for non-empty input.
std::vector<uint32_t> CodePoints(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t codePoint = 0;
    i += DecodeUtf8(utf8.data() + i, static_cast<uint32_t>(utf8.size() - i), &codePoint);
    out.push_back(codePoint);
  }
  return out;
}

class Page : public ::testing::TestWithParam<int> {};

TEST_P(Page, IsKnown) { EXPECT_TRUE(IsKnown(GetParam())); }

// Bytes 0x00-0x1F and 0x7F are included: they must give printable characters, not the control
// codes of the same number. The last check rules out the C1 controls, U+0080-U+009F.
TEST_P(Page, NoByteIsAControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    uint32_t codePoint = ToUnicode(GetParam(), static_cast<uint8_t>(byte));
    EXPECT_GE(codePoint, 0x20u) << "byte " << byte;
    EXPECT_NE(codePoint, 0x7Fu) << "byte " << byte;
    EXPECT_FALSE(codePoint >= 0x80 && codePoint <= 0x9F) << "byte " << byte;
  }
}

#ifndef _WIN32
TEST_P(Page, EveryCharacterIsOneCellWide) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // wcwidth depends on LC_CTYPE. A failed call leaves the locale as it was, so the skip has
  // nothing to restore.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no C.UTF-8 locale";
  }
  for (int byte = 0; byte < 256; ++byte) {
    uint32_t codePoint = ToUnicode(GetParam(), static_cast<uint8_t>(byte));
    // wcwidth gives 2 for wide characters, 0 for combining ones and -1 for unprintable ones; each
    // of these would shift the columns of a console screen.
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(codePoint)), 1)
        << "byte " << byte << " U+" << std::hex << codePoint;
  }
  (void)std::setlocale(LC_CTYPE, saved.c_str());
}
#endif

TEST_P(Page, ConsoleGlyphsForLowBytes) {
  std::vector<uint32_t> glyphs = CodePoints(kGlyphs);
  // An assertion, not an expectation: with a shorter list the loop below would index past its end.
  ASSERT_EQ(glyphs.size(), 31u);
  EXPECT_EQ(ToUnicode(GetParam(), 0x00), 0x20u);
  // The list starts at byte 0x01, hence the - 1: byte 0x04 is checked against glyphs[3], the
  // diamond suit.
  for (int byte = 1; byte < 0x20; ++byte) {
    EXPECT_EQ(ToUnicode(GetParam(), static_cast<uint8_t>(byte)), glyphs[byte - 1]) << byte;
  }
  EXPECT_EQ(ToUnicode(GetParam(), 0x7F), 0x2302u);
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(ToUnicode(GetParam(), static_cast<uint8_t>(byte)), static_cast<uint32_t>(byte));
  }
}

TEST_P(Page, EveryByteRoundTrips) {
  const int page = GetParam();
  for (int byte = 0; byte < 256; ++byte) {
    uint32_t codePoint = ToUnicode(page, static_cast<uint8_t>(byte));
    uint8_t back = FromUnicode(page, codePoint);
    // Bytes 0x20-0x7E and 0x80-0xFF must come back as themselves, which also proves that no two of
    // them share a character within a page.
    if (byte >= 0x20 && byte != 0x7F) {
      EXPECT_EQ(back, byte) << "byte " << byte;
    } else {
      // A glyph byte comes back as itself, or as the byte in 0x20-0xFF with the same character.
      EXPECT_EQ(ToUnicode(page, back), codePoint) << "byte " << byte;
      // Byte 0x00 reads as a space and so comes back as 0x20; on page 850 byte 0x14 comes back as
      // 0xF4. A different byte of the glyph range is not accepted.
      EXPECT_TRUE(back == byte || (back >= 0x20 && back != 0x7F)) << "byte " << byte;
    }
  }
}

TEST_P(Page, LineDrawingMapsToBoxBytes) {
  const int page = GetParam();
  // The DEC line drawing set as a terminal model shows it: corners, tees, cross, lines.
  const uint32_t kBox[] = {0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,
                           0x252C, 0x2534, 0x253C, 0x2500, 0x2502, 0x2592};
  for (uint32_t codePoint : kBox) {
    uint8_t byte = FromUnicode(page, codePoint);
    // The substitute '?' is 0x3F, so this bound also catches a line character the page lacks.
    EXPECT_GE(byte, 0xB0) << std::hex << codePoint;
    EXPECT_EQ(ToUnicode(page, byte), codePoint) << std::hex << codePoint;
  }
  // These two are approximations and have no round trip: U+23BA takes the byte of the plain
  // horizontal line, and U+25C6 takes 0x04, which reads back as the diamond suit from kGlyphs.
  EXPECT_EQ(FromUnicode(page, 0x23BA), FromUnicode(page, 0x2500));  // scan line 1
  EXPECT_EQ(FromUnicode(page, 0x25C6), 0x04);                       // diamond
}

TEST_P(Page, MissingCharactersAndSpecials) {
  const int page = GetParam();
  EXPECT_EQ(FromUnicode(page, 0x4E2D), '?');   // a CJK character
  EXPECT_EQ(FromUnicode(page, 0x1F600), '?');  // an emoji
  // Byte 0x09 does have a glyph, but the code point U+0009 must not be taken for that byte.
  EXPECT_EQ(FromUnicode(page, 0x0009), '?');   // a control character is no page character
  EXPECT_EQ(FromUnicode(page, 0x0000), 0x20);
  EXPECT_EQ(FromUnicode(page, 0x0020), 0x20);
}

INSTANTIATE_TEST_SUITE_P(Console, Page, ::testing::ValuesIn(kPages));

// A few bytes that tell the pages apart.
struct Sample {
  int page;
  uint8_t byte;
  uint32_t codePoint;
};

TEST(PageIdentity, SampleBytes) {
  // Several bytes appear under two pages, so swapped tables fail: 0x9B is U+00A2 on 437 but U+00F8
  // on 850, and 0xD5 is U+0131 on 850 but U+0147 on 852.
  const Sample kSamples[] = {
      {437, 0x82, 0x00E9}, {437, 0xE1, 0x00DF}, {437, 0x9B, 0x00A2}, {850, 0x9B, 0x00F8},
      {850, 0xD5, 0x0131}, {850, 0xF4, 0x00B6}, {852, 0xA5, 0x0105}, {852, 0xD5, 0x0147},
      {866, 0x80, 0x0410}, {866, 0xEF, 0x044F}, {866, 0xF0, 0x0401}, {850, 0xF0, 0x00AD},
  };
  for (const Sample& s : kSamples) {
    // The conversion to int makes the message show a number; a uint8_t would print as a character.
    EXPECT_EQ(ToUnicode(s.page, s.byte), s.codePoint) << s.page << " " << int{s.byte};
  }
  // Pilcrow: 850 has it at 0xF4 as well as in the glyph range; the page byte wins.
  EXPECT_EQ(FromUnicode(850, 0x00B6), 0xF4);
  // Page 437 has the pilcrow only as a glyph, the twentieth in kGlyphs, so the answer is 0x14.
  EXPECT_EQ(FromUnicode(437, 0x00B6), 0x14);
}

TEST(PageIdentity, UnknownPageReadsAs437) {
  EXPECT_FALSE(IsKnown(1252));
  EXPECT_EQ(ToUnicode(1252, 0x82), ToUnicode(437, 0x82));
  // Windows-1252 itself has this letter at 0xE9; 0x82 shows that the 437 table answered.
  EXPECT_EQ(FromUnicode(1252, 0x00E9), 0x82);
}

struct EnvCase {
  const char* value;  // nullptr: unset
  int expected;
};

TEST(ActivePage, FromTheEnvironment) {
  const EnvCase kCases[] = {{nullptr, 437}, {"850", 850},  {"852", 852}, {"866", 866},
                            {"437", 437},   {"1252", 437}, {"85x", 437}, {"", 437}};
  const char* old = std::getenv("TOLVANE_CODEPAGE");
  // Copied before the loop, since changing the variable may invalidate the pointer. After that,
  // old serves only to tell whether the variable was set.
  const std::string saved = old == nullptr ? "" : old;
  for (const EnvCase& c : kCases) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, so the unset and the empty case are the same
    // there.
    _putenv_s("TOLVANE_CODEPAGE", c.value == nullptr ? "" : c.value);
#else
    if (c.value == nullptr) {
      unsetenv("TOLVANE_CODEPAGE");
    } else {
      setenv("TOLVANE_CODEPAGE", c.value, 1);
    }
#endif
    // Active must look at the environment again on each call; a number remembered from the first
    // case would fail the second.
    EXPECT_EQ(Active(), c.expected) << (c.value == nullptr ? "(unset)" : c.value);
  }
#ifdef _WIN32
  _putenv_s("TOLVANE_CODEPAGE", saved.c_str());
#else
  if (old == nullptr) {
    unsetenv("TOLVANE_CODEPAGE");
  } else {
    setenv("TOLVANE_CODEPAGE", saved.c_str(), 1);
  }
#endif
}

TEST(Utf8, EncodeDecodeRoundTrip) {
  // The points sit at the edges where the encoded length changes: 0x7F takes one byte and 0x80
  // two, 0x7FF two and 0x800 three, 0xFFFF three and 0x10000 four. kLengths runs parallel to this
  // list.
  const uint32_t kPoints[] = {0x00,  0x41,   0x7F,   0x80,    0x7FF,
                              0x800, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  const uint32_t kLengths[] = {1, 1, 1, 2, 2, 3, 3, 3, 4, 4};
  for (size_t i = 0; i < sizeof kPoints / sizeof kPoints[0]; ++i) {
    char encoded[4];
    uint32_t length = EncodeUtf8(kPoints[i], encoded);
    EXPECT_EQ(length, kLengths[i]) << std::hex << kPoints[i];
    uint32_t decoded = 0;
    EXPECT_EQ(DecodeUtf8(encoded, length, &decoded), length);
    EXPECT_EQ(decoded, kPoints[i]);
  }
  char encoded[4];
  EXPECT_EQ(EncodeUtf8(0xD800, encoded), 3u);  // a surrogate is written as U+FFFD
  EXPECT_EQ(std::string(encoded, 3), "\xEF\xBF\xBD");
}

struct ToPageCase {
  const char* name;
  // Some rows write bytes in octal because a \x escape would swallow a following letter b as one
  // more hex digit.
  std::string utf8;
  std::string expected;
  int page;
  // Counts the terminator too: capacity 4 cuts "abcdef" to "abc". It must not exceed the 16 bytes
  // of out in the test.
  uint32_t capacity;
};

TEST(Utf8, ToCodePage) {
  // A sequence that starts well but is cut short gives one '?' for the whole piece, and the byte
  // after it is kept: E2 82 'b' becomes "?b". Overlong forms, surrogates and values above U+10FFFF
  // give one '?' per byte. A valid character that the page lacks gives a single '?', whatever its
  // length.
  const ToPageCase kCases[] = {
      {"accent", "caf\xC3\xA9", "caf\x82", 437, 16},
      {"missing", "1\xE2\x82\xAC", "1?", 437, 16},
      {"cyrillic", "\xD0\xAF", "\x9F", 866, 16},
      {"boxes", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", "\xDA\xC4\xBF", 850, 16},
      {"badLead", "a\377b", "a?b", 437, 16},
      {"cutSequence", "a\342\202b", "a?b", 437, 16},
      {"cutAtEnd", "a\xE2\x82", "a?", 437, 16},
      {"overlong", "\xC0\xAF", "??", 437, 16},
      {"surrogate", "\xED\xA0\x80", "???", 437, 16},
      {"aboveUnicode", "\xF4\x90\x80\x80", "????", 437, 16},
      {"emoji", "\xF0\x9F\x98\x80!", "?!", 437, 16},
      {"truncated", "abcdef", "abc", 437, 4},
  };
  for (const ToPageCase& c : kCases) {
    char out[16];
    uint32_t count = Utf8ToCodePage(c.page, c.utf8.data(), static_cast<uint32_t>(c.utf8.size()),
                                    out, c.capacity);
    EXPECT_EQ(std::string(out, count), c.expected) << c.name;
    // The count leaves out the terminator, which must stand right behind the text, also when the
    // text was cut.
    EXPECT_EQ(out[count], '\0') << c.name;
  }
}

TEST(Utf8, FromCodePage) {
  char out[16];
  EXPECT_EQ(CodePageToUtf8(437, "caf\x82", 4, out, sizeof out), 5u);
  EXPECT_EQ(std::string(out), "caf\xC3\xA9");
  // Low bytes go out as their glyphs, not as control characters; the two take three UTF-8 bytes
  // each.
  EXPECT_EQ(CodePageToUtf8(437, "\x01\x7F", 2, out, sizeof out), 6u);
  EXPECT_EQ(std::string(out), "☺⌂");
  // Cut at a character boundary: the second 'é' does not fit in 4 - 1 bytes.
  EXPECT_EQ(CodePageToUtf8(437, "\x82\x82", 2, out, 4), 2u);
  EXPECT_EQ(std::string(out), "\xC3\xA9");
  // With capacity 0 there is no room even for the terminator, so the result is just a count of 0.
  EXPECT_EQ(CodePageToUtf8(437, "x", 1, out, 0), 0u);
}

TEST(Utf8, AllBytesThroughUtf8AndBack) {
  for (int page : kPages) {
    std::string bytes;
    for (int byte = 0x20; byte < 256; ++byte) {
      // The bytes below 0x20 and 0x7F are left out because they may come back as another byte with
      // the same character.
      if (byte != 0x7F) {
        bytes += static_cast<char>(byte);
      }
    }
    // Three bytes are enough for a character below U+10000, so the 223 bytes need at most 669 and
    // one for the terminator.
    std::vector<char> utf8(bytes.size() * 3 + 1);
    uint32_t length = CodePageToUtf8(page, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                     utf8.data(), static_cast<uint32_t>(utf8.size()));
    std::vector<char> back(bytes.size() + 1);
    uint32_t count =
        Utf8ToCodePage(page, utf8.data(), length, back.data(), static_cast<uint32_t>(back.size()));
    EXPECT_EQ(std::string(back.data(), count), bytes) << page;
  }
}

}  // namespace
}  // namespace tolvane::codepage
