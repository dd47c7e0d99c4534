// A sketch of a faster scan for the portable reader, measured beside it: instead of splitting
// every line, it jumps with a 16-byte-wide search to the places where the wanted bytes occur and
// checks only there that they form a header or a key line. It covers what a place-table lookup
// needs (a key of ASCII characters that are not letters, a file without a BOM) and returns the
// value untouched (no quotes taken off); the benchmarks check it against the reader.
#pragma once

#include <cstddef>

namespace tolvane::bench {

struct ValueSpan {
  const char* data;  // null: the section has no line of that key with a value
  size_t length;
};

// The value of key in the first section of that name (ASCII case ignored) of the text.
ValueSpan JumpFindValue(const char* text, size_t length, const char* section, const char* key);

// The first occurrence of needle in the text, or null, found 16 bytes at a time.
const char* FindBytes(const char* text, size_t length, const char* needle, size_t needleLength);

}  // namespace tolvane::bench
