/*
 * Writes report text to standard output and remembers whether a write came up short. The text and
 * number writers end in WriteBytes, which sets outputFailed, and nothing sets it back.
 * OutputWritten joins that flag with a flush, so it tells the whole result only after the last
 * write. Usage errors go to standard error and leave the flag alone.
 */
#include "query/report_output.h"

#include <cinttypes>
#include <cstdio>

#include "common/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/portable/codepage.h"
#endif

namespace tolvane::query {

namespace {

bool outputFailed = false;

constexpr uint32_t kConvertedCapacity = 4096;

void WriteBytes(const char* text, uint32_t length) {
  if (length > 0 && std::fwrite(text, 1, length, stdout) != length) {
    outputFailed = true;
  }
}

constexpr const char* kColorNames[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light gray",    "dark gray", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

}  // namespace

void Write(const char* text) { WriteBytes(text, TextLength(text)); }

void WriteCodePage(const char* text) {
#ifdef _WIN32
  Write(text);
#else
  char converted[kConvertedCapacity];
  uint32_t length = codepage::CodePageToUtf8(codepage::Active(), text, TextLength(text), converted,
                                             kConvertedCapacity);
  WriteBytes(converted, length);
#endif
}

void WriteQuoted(const char* text) {
  Write("\"");
  WriteCodePage(text);
  Write("\"");
}

void WriteTitleText(const char* text) {
#ifdef _WIN32
  char converted[kConvertedCapacity];
  uint32_t length = CopyText(converted, text);
  // The ANSI form of this call may convert in place, and it takes a length, so no terminator is
  // needed afterwards.
  CharToOemBuffA(converted, converted, length);
  WriteBytes(converted, length);
#else
  Write(text);
#endif
}

void WriteNumber(int64_t value) {
  char digits[24];
  int length = std::snprintf(digits, sizeof digits, "%" PRId64, value);
  // snprintf returns the length it needed, or a negative number on failure. A 64-bit value takes
  // at most 20 characters, so 24 bytes suffice.
  if (length > 0 && static_cast<size_t>(length) < sizeof digits) {
    WriteBytes(digits, static_cast<uint32_t>(length));
  }
}

void PadFrom(uint32_t written, uint32_t width) {
  // The blank comes before the test, so a field that is already too wide still gets one. With
  // width 15, 5 written characters get 10 blanks and 20 get one.
  do {
    Write(" ");
  } while (++written < width);
}

void WriteLabel(uint32_t indent, const char* label, uint32_t width) {
  for (uint32_t i = 0; i < indent; ++i) {
    Write(" ");
  }
  Write(label);
  PadFrom(TextLength(label), width);
}

const char* ColorName(uint32_t color) { return kColorNames[color & 0xFU]; }

// Bits 0 to 3 are the text color, bits 4 to 7 the background, bits 8 to 15 the flags. For example
// 0x801E gives "32798 (yellow on blue, flags 0x8000)".
void WriteColor(Attribute color) {
  WriteNumber(color);
  Write(" (");
  Write(ColorName(color & 0xFU));
  Write(" on ");
  Write(ColorName((color >> 4) & 0xFU));
  if ((color & 0xFF00U) != 0) {
    char flags[16];
    int length = std::snprintf(flags, sizeof flags, "0x%04X", color & 0xFF00U);
    if (length > 0 && static_cast<size_t>(length) < sizeof flags) {
      Write(", flags ");
      Write(flags);
    }
  }
  Write(")");
}

void WriteUsageError(const char* message, const char* detail) {
  std::FILE* err = stderr;
  // Stops at the first part that fails; the result is not passed on and does not affect
  // OutputWritten.
  bool ok = std::fputs("tolvane-query: ", err) >= 0 && std::fputs(message, err) >= 0;
  if (ok && detail != nullptr) {
    ok = std::fputs(detail, err) >= 0;
  }
  if (ok) {
    (void)std::fputs("\nTry 'tolvane-query --help'.\n", err);
  }
}

// The flush brings out errors that buffering has held back; it is skipped when a write has already
// failed.
bool OutputWritten() { return !outputFailed && std::fflush(stdout) == 0; }

}  // namespace tolvane::query
