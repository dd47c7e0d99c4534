/*
 * Translates between bytes of a console code page, Unicode code points and UTF-8. A forward table
 * indexed by the byte serves one direction, a binary search in a reverse table the other. The two
 * text converters join these lookups to the UTF-8 coder, one character at a time, and end their
 * output with a NUL unless the capacity is 0. The tables are constant and the functions keep no
 * state; the page number comes with each call, and Active reads the environment afresh whenever it
 * is asked.
 */
#include "platform/portable/codepage.h"

#include <cstdlib>

namespace tolvane::codepage {
namespace {

// LookUp halves the range by codePoint, so a page's entries must stand in ascending order of it.
struct ReverseEntry {
  uint16_t codePoint;
  uint8_t byte;
};

#include "platform/portable/codepage_tables.inc"

struct Page {
  const uint16_t* forward;
  const ReverseEntry* reverse;
  uint32_t reverseCount;
  int number;
};

// N is deduced from the reverse table, so the count cannot drift from the array, and the forward
// table must have 256 entries, one for each byte value.
template <uint32_t N>
constexpr Page MakePage(int number, const uint16_t (&forward)[256],
                        const ReverseEntry (&reverse)[N]) {
  return Page{forward, reverse, N, number};
}

// FindPage gives the first entry for an unknown number, so 437 must stay first to agree with
// kDefaultPage.
constexpr Page kPages[] = {
    MakePage(437, kForward437, kReverse437),
    MakePage(850, kForward850, kReverse850),
    MakePage(852, kForward852, kReverse852),
    MakePage(866, kForward866, kReverse866),
};

constexpr int kDefaultPage = 437;
constexpr uint8_t kMissing = '?';
constexpr uint32_t kReplacement = 0xFFFD;

// DEC line drawing characters (as a terminal model gives them) that no page carries, and the
// character each page has in their place.
struct Fallback {
  uint32_t codePoint;
  uint32_t substitute;
};
constexpr Fallback kFallbacks[] = {
    {0x23BA, 0x2500}, {0x23BB, 0x2500}, {0x23BC, 0x2500}, {0x23BD, 0x2500}, {0x25C6, 0x2666},
};

const Page& FindPage(int number) {
  for (const Page& page : kPages) {
    if (page.number == number) {
      return page;
    }
  }
  return kPages[0];
}

// Narrows [low, high) to the first entry not below codePoint. Low equals reverseCount when all
// entries are smaller, hence the bound test before the final read. The result is an int so that -1
// differs from every byte.
int LookUp(const Page& page, uint32_t codePoint) {
  uint32_t low = 0;
  uint32_t high = page.reverseCount;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (page.reverse[middle].codePoint < codePoint) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < page.reverseCount && page.reverse[low].codePoint == codePoint) {
    return page.reverse[low].byte;
  }
  return -1;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool IsKnown(int number) {
  for (const Page& page : kPages) {
    if (page.number == number) {
      return true;
    }
  }
  return false;
}

int Active() {
  const char* text = std::getenv("TOLVANE_CODEPAGE");
  if (text == nullptr || *text == '\0') {
    return kDefaultPage;
  }
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  // The range test comes before the cast to int, which could otherwise turn a large long into a
  // known page number. Trailing characters, as in "437x", give the default.
  if (*end != '\0' || number < 0 || number > 65535 || !IsKnown(static_cast<int>(number))) {
    return kDefaultPage;
  }
  return static_cast<int>(number);
}

uint32_t ToUnicode(int number, uint8_t byte) { return FindPage(number).forward[byte]; }

uint8_t FromUnicode(int number, uint32_t codePoint) {
  // A NUL in the text becomes a blank, so it cannot end the converted string early.
  if (codePoint == 0) {
    return 0x20;
  }
  const Page& page = FindPage(number);
  int byte = LookUp(page, codePoint);
  // Substitutes are tried only after the page itself fails: U+23BA is looked up as U+2500, and
  // still gives '?' if that is absent too.
  if (byte < 0) {
    for (const Fallback& fallback : kFallbacks) {
      if (fallback.codePoint == codePoint) {
        byte = LookUp(page, fallback.substitute);
        break;
      }
    }
  }
  return byte < 0 ? kMissing : static_cast<uint8_t>(byte);
}

uint32_t EncodeUtf8(uint32_t codePoint, char* out) {
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    codePoint = kReplacement;
  }
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  // For example, U+2500 becomes E2 94 80.
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

uint32_t DecodeUtf8(const char* text, uint32_t length, uint32_t* codePoint) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  uint8_t lead = bytes[0];
  *codePoint = kInvalidCodePoint;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  uint32_t need = 0;  // continuation bytes that follow the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
  } else {
    return 1;
  }
  constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  const uint32_t minimum = kSmallest[need];
  // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for one, two or three
  // continuation bytes.
  uint32_t value = lead & (0x3Fu >> need);
  uint32_t used = 1;
  while (used <= need) {
    if (used >= length || !IsContinuation(bytes[used])) {
      return used;  // the lead and the continuations seen so far are one invalid sequence
    }
    value = (value << 6) | (bytes[used] & 0x3F);
    ++used;
    // Refuse overlong forms, surrogates and values above U+10FFFF as soon as the second byte
    // shows them, so that the bytes after it are read afresh.
    if (used == 2) {
      // The range of values that the bytes still to come could complete. ED A0 gives 0xD800 to
      // 0xD83F, all surrogates; E0 80 gives 0 to 0x3F, below the minimum 0x800.
      uint32_t smallest = value << (6 * (need - 1));
      uint32_t largest = smallest | ((1u << (6 * (need - 1))) - 1);
      if (largest < minimum || (smallest >= 0xD800 && largest <= 0xDFFF) || smallest > 0x10FFFF) {
        return 1;
      }
    }
  }
  *codePoint = value;
  return used;
}

uint32_t Utf8ToCodePage(int number, const char* text, uint32_t length, char* out,
                        uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  uint32_t stored = 0;
  uint32_t position = 0;
  // One byte stays free for the terminator. DecodeUtf8 takes at least one byte and no more than
  // remain, so the loop ends exactly at length.
  while (position < length && stored + 1 < capacity) {
    uint32_t codePoint = 0;
    position += DecodeUtf8(text + position, length - position, &codePoint);
    out[stored++] = static_cast<char>(
        codePoint == kInvalidCodePoint ? kMissing : FromUnicode(number, codePoint));
  }
  out[stored] = '\0';
  return stored;
}

uint32_t CodePageToUtf8(int number, const char* text, uint32_t length, char* out,
                        uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  const Page& page = FindPage(number);
  uint32_t stored = 0;
  for (uint32_t position = 0; position < length; ++position) {
    char encoded[4];
    // Without the cast, a signed char above 0x7F would index before the table.
    uint32_t size = EncodeUtf8(page.forward[static_cast<uint8_t>(text[position])], encoded);
    // The whole character is measured before any of it is copied: with capacity 6, a second
    // three-byte character is left out, not split.
    if (stored + size > capacity - 1) {
      break;
    }
    for (uint32_t i = 0; i < size; ++i) {
      out[stored++] = encoded[i];
    }
  }
  out[stored] = '\0';
  return stored;
}

}  // namespace tolvane::codepage
