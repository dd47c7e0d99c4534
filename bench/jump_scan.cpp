/*
 * Finds the value of a key in a settings text by searching for raw bytes and checking the
 * surroundings of each hit, working in place and without copying. JumpFindValue first moves from
 * header to header until the section name fits, then from one occurrence of the key to the next
 * until one forms a key line. Both walks rest on FindBytes and look backwards from a hit to learn
 * whether it starts its line. The returned span points into the caller's text, which must outlive
 * it.
 */
#include "jump_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane::bench {
namespace {

// Blanks inside a line: the reader's white space without the line ends.
bool IsInlineBlank(char c) {
  return c == '\t' || c == '\v' || c == '\f' || c == '\x1A' || c == ' ';
}

// A CR LF pair counts as two ends with an empty line between, which changes nothing for the
// callers.
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Folds ASCII letters only; all other bytes must match exactly.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether only blanks stand between the start of position's line and position.
bool AtLineStart(const char* text, const char* position) {
  while (position > text && IsInlineBlank(position[-1])) {
    --position;
  }
  return position == text || IsLineEnd(position[-1]);
}

const char* LineEnd(const char* position, const char* end) {
  while (position < end && !IsLineEnd(*position)) {
    ++position;
  }
  return position;
}

// A '[' at the start of a line with a ']' after it opens a section; *name receives its name.
bool IsHeader(const char* text, const char* bracket, const char* end, const char** nameStart,
              const char** nameEnd) {
  if (!AtLineStart(text, bracket)) {
    return false;
  }
  const char* stop = LineEnd(bracket, end);
  // Searches backwards, so the last ']' of the line closes the name and whatever follows it is
  // ignored: "[ a]b ] x" yields "a]b". Reaching the bracket again means the line has no ']'.
  const char* close = stop - 1;
  while (close > bracket && *close != ']') {
    --close;
  }
  if (close == bracket) {
    return false;
  }
  const char* start = bracket + 1;
  while (start < close && (IsInlineBlank(*start))) {
    ++start;
  }
  while (close > start && IsInlineBlank(close[-1])) {
    --close;
  }
  *nameStart = start;
  *nameEnd = close;
  return true;
}

bool SameName(const char* start, const char* stop, const char* wanted) {
  size_t length = std::strlen(wanted);
  if (static_cast<size_t>(stop - start) != length) {
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    if (Fold(start[i]) != Fold(wanted[i])) {
      return false;
    }
  }
  return true;
}

// The first section header at or after from, or end.
const char* NextHeader(const char* text, const char* from, const char* end, const char** nameStart,
                       const char** nameEnd) {
  // The text before from stays reachable through text, because the check for a line start has to
  // look back past from. A '[' in mid-line is passed over by resuming one byte later.
  while (from < end) {
    const char* bracket = FindBytes(from, static_cast<size_t>(end - from), "[", 1);
    if (bracket == nullptr) {
      return end;
    }
    if (IsHeader(text, bracket, end, nameStart, nameEnd)) {
      return bracket;
    }
    from = bracket + 1;
  }
  return end;
}

}  // namespace

const char* FindBytes(const char* text, size_t length, const char* needle, size_t needleLength) {
  if (needleLength == 0) {
    return text;
  }
  if (needleLength > length) {
    return nullptr;
  }
  size_t i = 0;
  size_t last = needleLength - 1;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i final = _mm_set1_epi8(needle[last]);
  // Compares the needle's first and last bytes at 16 start positions at once. The bound keeps the
  // second load inside the text: with a 3-byte needle, last is 2 and a block at i = 0 needs 18
  // bytes.
  for (; i + last + 16 <= length; i += 16) {
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + last));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, final))));
    // Bit k stands for a candidate at i + k. Taking the lowest bit first keeps the result the
    // earliest occurrence, and mask & (mask - 1) drops the candidate just refused, as 1010 becomes
    // 1000.
    while (mask != 0) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(text + i + bit, needle, needleLength) == 0) {
        return text + i + bit;
      }
      mask &= mask - 1;
    }
  }
#endif
  // Handles the starts too near the end for a full block, or the whole text when SSE2 is not
  // available.
  for (; i + needleLength <= length; ++i) {
    if (text[i] == needle[0] && std::memcmp(text + i, needle, needleLength) == 0) {
      return text + i;
    }
  }
  return nullptr;
}

ValueSpan JumpFindValue(const char* text, size_t length, const char* section, const char* key) {
  const char* end = text + length;
  const char* nameStart = nullptr;
  const char* nameEnd = nullptr;
  const char* header = NextHeader(text, text, end, &nameStart, &nameEnd);
  while (header < end && !SameName(nameStart, nameEnd, section)) {
    header = NextHeader(text, header + 1, end, &nameStart, &nameEnd);
  }
  if (header == end) {
    return ValueSpan{nullptr, 0};
  }
  // Starting at the end of the header's line keeps the key from matching inside the header itself.
  const char* body = LineEnd(header, end);
  size_t keyLength = std::strlen(key);
  const char* from = body;
  while (from < end) {
    const char* hit = FindBytes(from, static_cast<size_t>(end - from), key, keyLength);
    if (hit == nullptr) {
      return ValueSpan{nullptr, 0};
    }
    // Advanced before the checks, so each continue below resumes past this hit.
    from = hit + 1;
    if (!AtLineStart(text, hit)) {
      continue;
    }
    const char* after = hit + keyLength;
    // A NUL directly after the key ends the name there, so the line is accepted whatever follows,
    // and its '=' is searched for further along.
    bool cutAtNul = after < end && *after == '\0';
    while (after < end && IsInlineBlank(*after)) {
      ++after;
    }
    bool lineEnds = after == end || IsLineEnd(*after);
    // Another byte here means a longer key: "99" also hits in "99:999=", where ':' follows.
    if (!cutAtNul && !lineEnds && *after != '=') {
      continue;
    }
    // The first line of that name decides, if it still lies in the section.
    const char* lineStart = hit;
    while (lineStart > body && IsInlineBlank(lineStart[-1])) {
      --lineStart;
    }
    // The key search ignores section bounds, so a header between body and this line means the hit
    // belongs to a later section. Later hits would lie beyond that header too, so the search ends.
    if (NextHeader(text, body, lineStart, &nameStart, &nameEnd) < lineStart) {
      return ValueSpan{nullptr, 0};
    }
    const char* equals = cutAtNul
                             ? static_cast<const char*>(std::memchr(
                                   after, '=', static_cast<size_t>(LineEnd(after, end) - after)))
                             : (lineEnds ? nullptr : after);
    if (equals == nullptr) {
      return ValueSpan{nullptr, 0};
    }
    const char* value = equals + 1;
    const char* stop = LineEnd(value, end);
    while (value < stop && IsInlineBlank(*value)) {
      ++value;
    }
    while (stop > value && IsInlineBlank(stop[-1])) {
      --stop;
    }
    // The value stops at its first NUL. This comes after the trimming, so blanks just before the
    // NUL stay. An empty value still has a non-null pointer, unlike a missing one.
    const void* nul = std::memchr(value, '\0', static_cast<size_t>(stop - value));
    if (nul != nullptr) {
      stop = static_cast<const char*>(nul);
    }
    return ValueSpan{value, static_cast<size_t>(stop - value)};
  }
  return ValueSpan{nullptr, 0};
}

}  // namespace tolvane::bench
