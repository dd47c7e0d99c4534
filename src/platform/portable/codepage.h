// Single-byte console code pages (437, 850, 852, 866): one byte is one screen cell.
// Built-in 256-entry tables map each byte to one narrow Unicode character. Bytes 0x00-0x1F and
// 0x7F map to the glyphs that the console shows for them (0x00 to a blank), so no byte of a
// code page ever becomes a control character on a terminal.
#pragma once

#include <cstdint>

namespace tolvane::codepage {

// Code page numbers with a table.
bool IsKnown(int number);

// The code page in use: TOLVANE_CODEPAGE from the environment when it names a known page, else 437.
int Active();

// The Unicode character of a byte in the given code page (an unknown page reads as 437).
uint32_t ToUnicode(int number, uint8_t byte);

// The byte of a Unicode character in the given code page, or '?' when the page lacks it.
// Prefers 0x20-0xFF over the glyph range 0x01-0x1F and 0x7F; U+0000 and U+0020 give 0x20.
// The characters of DEC line drawing that a page lacks fall back to a near one (the scan lines
// U+23BA-U+23BD to the page's horizontal line, U+25C6 to the diamond glyph).
uint8_t FromUnicode(int number, uint32_t codePoint);

// Writes the UTF-8 form of codePoint into out (room for 4 bytes); returns its length (1-4).
// A code point that UTF-8 cannot carry (a surrogate, above U+10FFFF) is written as U+FFFD.
uint32_t EncodeUtf8(uint32_t codePoint, char* out);

// DecodeUtf8's code point for a byte sequence that is not UTF-8.
constexpr uint32_t kInvalidCodePoint = 0xFFFFFFFF;

// Reads one UTF-8 character from text (length bytes, length >= 1): stores its code point in
// *codePoint and returns the bytes it takes (1-4). Overlong forms, surrogates, code points above
// U+10FFFF and cut sequences give kInvalidCodePoint and the length of the invalid part (at least
// 1), so that a caller stepping through text puts one replacement per invalid sequence.
uint32_t DecodeUtf8(const char* text, uint32_t length, uint32_t* codePoint);

// Converts UTF-8 text (length bytes) into code page bytes, '?' for a character the page lacks and
// for each invalid sequence; stores at most capacity - 1 bytes and a terminator; returns the count.
uint32_t Utf8ToCodePage(int number, const char* text, uint32_t length, char* out,
                        uint32_t capacity);

// Converts code page text into UTF-8, cut at a character boundary to fit capacity - 1 bytes and
// terminated; returns the number of bytes stored.
uint32_t CodePageToUtf8(int number, const char* text, uint32_t length, char* out,
                        uint32_t capacity);

}  // namespace tolvane::codepage
