// Texts are 8-bit strings ended by a zero byte in buffers of fixed capacity (terminator included).
// Every bounded copy in the program goes through these helpers: they never write past the capacity,
// always leave a terminated text (for a capacity of at least 1) and truncate what does not fit.
#pragma once

#include <cstdint>

namespace tolvane {

// FindText's answer when the pattern does not occur.
constexpr int32_t kTextNotFound = -1;

// Position of the first occurrence of pattern in text, or kTextNotFound. Byte-exact and
// case-sensitive; an empty pattern is found at 0, also in an empty text.
int32_t FindText(const char* text, const char* pattern);

// Length of a text, counting at most limit bytes.
uint32_t TextLength(const char* text, uint32_t limit = UINT32_MAX);

// Copies at most count bytes of source (stopping at its terminator) into target, truncated to
// capacity - 1 bytes and terminated. Returns the number of bytes stored. Capacity 0 stores nothing.
uint32_t CopyText(char* target, uint32_t capacity, const char* source, uint32_t count = UINT32_MAX);

// Appends source to the text in target in the same bounded way; returns the new length.
uint32_t AppendText(char* target, uint32_t capacity, const char* source,
                    uint32_t count = UINT32_MAX);

// Appends the decimal digits of value in the same bounded way; returns the new length.
uint32_t AppendNumber(char* target, uint32_t capacity, uint32_t value);

// Copies a text into an array buffer, bounded by the array's size.
template <uint32_t N>
uint32_t CopyText(char (&target)[N], const char* source, uint32_t count = UINT32_MAX) {
  return CopyText(target, N, source, count);
}

template <uint32_t N>
uint32_t AppendText(char (&target)[N], const char* source, uint32_t count = UINT32_MAX) {
  return AppendText(target, N, source, count);
}

}  // namespace tolvane
