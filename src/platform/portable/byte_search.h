// Searches of a byte range for a byte or a run of bytes, many bytes at a time: the scans of the
// portable INI reader. Each reads only inside [from, to), treats NUL as an ordinary byte and
// returns the first position found, or nullptr. Built with GCC or Clang, the compares run 16
// bytes wide (SSE2 on x86-64, NEON on arm64); the last bytes of a range are tested one by one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::portable {

// The first position of byte.
const char* FindByte(const char* from, const char* to, char byte);

// The first position of either byte.
const char* FindEitherByte(const char* from, const char* to, char first, char second);

// The positions of either byte among the 64 bytes from `at` (fewer where `to` comes first): bit i
// set for the byte at + i.
uint64_t EitherByteBits(const char* at, const char* to, char first, char second);

// The first position at which needle (length bytes) lies whole inside the range; from itself for
// an empty needle.
const char* FindBytes(const char* from, const char* to, const char* needle, size_t length);

// The first position that either holds stop or starts needle, whichever comes first. The caller
// tells the two apart by the byte there, so a needle that starts with stop reads as a stop.
const char* FindBytesOrStop(const char* from, const char* to, const char* needle, size_t length,
                            char stop);

}  // namespace tolvane::portable
