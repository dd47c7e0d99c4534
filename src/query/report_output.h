// How tolvane-query writes its reports: plain lines on standard output, settings and screen text
// shown in the terminal's characters, colors by number and name. Usage errors go to standard error.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace tolvane::query {

// Writes ASCII text as it is.
void Write(const char* text);

// Writes text of the console's code page (settings values, screen cells) in the terminal's
// characters: on POSIX through the code page table into UTF-8, on Windows unchanged.
void WriteCodePage(const char* text);

// The same between double quotes, so that blanks at either end show.
void WriteQuoted(const char* text);

// Writes text that is in the window title's code page (the caption after its conversion).
void WriteTitleText(const char* text);

void WriteNumber(int64_t value);

// Blanks up to column width, counting written characters of a field (at least one blank).
void PadFrom(uint32_t written, uint32_t width);

// A label, padded to width, at the start of a line indented by indent blanks.
void WriteLabel(uint32_t indent, const char* label, uint32_t width);

// "14 (yellow on black)", and the bits above the two colors when there are any.
void WriteColor(Attribute color);

// The name of a console color, 0 to 15.
const char* ColorName(uint32_t color);

// Writes "tolvane-query: ", the message and a hint to standard error.
void WriteUsageError(const char* message, const char* detail);

// False when a write to standard output failed.
bool OutputWritten();

}  // namespace tolvane::query
