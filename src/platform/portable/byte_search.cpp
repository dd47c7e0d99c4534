#include "platform/portable/byte_search.h"

#include <cstdint>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && !defined(TOLVANE_BYTE_SEARCH_SCALAR)
#define TOLVANE_BYTE_SEARCH_VECTOR 1
#if defined(__SSE2__) && !defined(TOLVANE_BYTE_SEARCH_GENERIC)
#include <emmintrin.h>
#define TOLVANE_BYTE_SEARCH_SSE2 1
#endif
#endif

namespace tolvane::portable {
namespace {

#if TOLVANE_BYTE_SEARCH_VECTOR

// One block of bytes in a vector register, and the result of comparing two: 0xFF in each lane
// that is equal, 0 elsewhere.
constexpr size_t kBlock = 16;
using Block = unsigned char __attribute__((vector_size(kBlock)));
using Lanes = signed char __attribute__((vector_size(kBlock)));

// The main loops test four blocks before they branch.
constexpr size_t kStride = 4 * kBlock;

Block Load(const char* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

Block Splat(char byte) { return Block{} + static_cast<unsigned char>(byte); }

// Whether any lane is set.
bool AnyLane(Lanes lanes) {
#if TOLVANE_BYTE_SEARCH_SSE2
  return _mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)) != 0;
#else
  uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
#endif
}

// Bit i set for each lane i that is set.
uint64_t LaneBits(Lanes lanes) {
#if TOLVANE_BYTE_SEARCH_SSE2
  return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
  uint64_t bits = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    bits |= static_cast<uint64_t>(lanes[i] != 0) << i;
  }
  return bits;
#endif
}

// The four blocks' lanes as one 64-bit set, block 0 in the low bits.
uint64_t StrideBits(Lanes a, Lanes b, Lanes c, Lanes d) {
  return LaneBits(a) | (LaneBits(b) << 16) | (LaneBits(c) << 32) | (LaneBits(d) << 48);
}

int LowestBit(uint64_t bits) { return __builtin_ctzll(bits); }

// Lanes where a block starting at `at` holds one of the wanted bytes.
struct ByteSet {
  Block first;
  Block second;
  Lanes At(const char* at) const {
    Block block = Load(at);
    return (block == first) | (block == second);
  }
};

// The first position in [from, to) whose byte is in the set, tested a stride and then a block at
// a time; *from is where the caller goes on byte by byte when nothing was found.
const char* FindInSet(const char** from, const char* to, const ByteSet& set) {
  const char* at = *from;
  for (; static_cast<size_t>(to - at) >= kStride; at += kStride) {
    Lanes a = set.At(at);
    Lanes b = set.At(at + kBlock);
    Lanes c = set.At(at + 2 * kBlock);
    Lanes d = set.At(at + 3 * kBlock);
    if (AnyLane(a | b | c | d)) {
      return at + LowestBit(StrideBits(a, b, c, d));
    }
  }
  for (; static_cast<size_t>(to - at) >= kBlock; at += kBlock) {
    Lanes lanes = set.At(at);
    if (AnyLane(lanes)) {
      return at + LowestBit(LaneBits(lanes));
    }
  }
  *from = at;
  return nullptr;
}

// Candidates of a needle of at least 2 bytes: its first byte at a position and its last byte
// where it would end, and (with a stop) the stop byte at the position.
template <bool kWithStop>
struct PairFilter {
  Block first;
  Block last;
  Block stop;
  size_t lastOffset;
  Lanes At(const char* at) const {
    Block head = Load(at);
    Lanes lanes = (head == first) & (Load(at + lastOffset) == last);
    if constexpr (kWithStop) {
      lanes |= head == stop;
    }
    return lanes;
  }
};

#endif  // TOLVANE_BYTE_SEARCH_VECTOR

// Whether needle (at least 2 bytes, whose first and last bytes are known to match) lies at `at`.
bool RestMatches(const char* at, const char* needle, size_t length) {
  return length <= 2 || std::memcmp(at + 1, needle + 1, length - 2) == 0;
}

template <bool kWithStop>
const char* Scan(const char* from, const char* to, const char* needle, size_t length, char stop) {
  if (length == 0) {
    return from;
  }
  if (length == 1) {
    return kWithStop ? FindEitherByte(from, to, stop, needle[0]) : FindByte(from, to, needle[0]);
  }
  const char* at = from;
  const size_t lastOffset = length - 1;
  const char first = needle[0];
  const char last = needle[lastOffset];
#if TOLVANE_BYTE_SEARCH_VECTOR
  // A block tests the positions at..at+15, and reads up to at + lastOffset + 15.
  if (static_cast<size_t>(to - at) >= lastOffset + kStride) {
    const PairFilter<kWithStop> filter{Splat(first), Splat(last), Splat(stop), lastOffset};
    const char* strideEnd = to - lastOffset - kStride;
    for (; at <= strideEnd; at += kStride) {
      Lanes a = filter.At(at);
      Lanes b = filter.At(at + kBlock);
      Lanes c = filter.At(at + 2 * kBlock);
      Lanes d = filter.At(at + 3 * kBlock);
      if (!AnyLane(a | b | c | d)) {
        continue;
      }
      for (uint64_t bits = StrideBits(a, b, c, d); bits != 0; bits &= bits - 1) {
        const char* candidate = at + LowestBit(bits);
        if ((kWithStop && *candidate == stop) || RestMatches(candidate, needle, length)) {
          return candidate;
        }
      }
    }
  }
#endif
  for (; at < to; ++at) {
    if (kWithStop && *at == stop) {
      return at;
    }
    if (static_cast<size_t>(to - at) < length) {
      if (!kWithStop) {
        break;
      }
      continue;
    }
    if (*at == first && at[lastOffset] == last && RestMatches(at, needle, length)) {
      return at;
    }
  }
  return nullptr;
}

}  // namespace

const char* FindByte(const char* from, const char* to, char byte) {
  return FindEitherByte(from, to, byte, byte);
}

const char* FindEitherByte(const char* from, const char* to, char first, char second) {
  if (from >= to) {
    return nullptr;
  }
  const char* at = from;
#if TOLVANE_BYTE_SEARCH_VECTOR
  if (const char* found = FindInSet(&at, to, ByteSet{Splat(first), Splat(second)})) {
    return found;
  }
#endif
  for (; at < to; ++at) {
    if (*at == first || *at == second) {
      return at;
    }
  }
  return nullptr;
}

uint64_t EitherByteBits(const char* at, const char* to, char first, char second) {
  if (at >= to) {
    return 0;
  }
#if TOLVANE_BYTE_SEARCH_VECTOR
  if (static_cast<size_t>(to - at) >= kStride) {
    const ByteSet set{Splat(first), Splat(second)};
    return StrideBits(set.At(at), set.At(at + kBlock), set.At(at + 2 * kBlock),
                      set.At(at + 3 * kBlock));
  }
#endif
  uint64_t bits = 0;
  size_t count = static_cast<size_t>(to - at) < 64 ? static_cast<size_t>(to - at) : 64;
  for (size_t i = 0; i < count; ++i) {
    if (at[i] == first || at[i] == second) {
      bits |= uint64_t{1} << i;
    }
  }
  return bits;
}

const char* FindBytes(const char* from, const char* to, const char* needle, size_t length) {
  if (from > to || (length > 0 && static_cast<size_t>(to - from) < length)) {
    return nullptr;
  }
  return Scan<false>(from, to, needle, length, '\0');
}

const char* FindBytesOrStop(const char* from, const char* to, const char* needle, size_t length,
                            char stop) {
  if (from > to) {
    return nullptr;
  }
  return Scan<true>(from, to, needle, length, stop);
}

}  // namespace tolvane::portable
