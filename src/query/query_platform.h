// What tolvane-query adds to the platform operations of src/platform/*.h: a virtual screen that
// shows one text where the child would show its node address, the command line that the settings
// are loaded with, and direct questions to the real profile reader that nothing records.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace tolvane::query {

// Width and height of the virtual screen when the capture column leaves room for the 16 cells.
constexpr int16_t kScreenWidth = 80;
constexpr int16_t kScreenHeight = 25;

// Blanks the virtual screen and writes text, converted from the terminal's characters into the
// console's code page, from (column, row) on; text that runs past the end of a row goes on with the
// next row. The screen is kScreenWidth wide, or wider when column + 16 cells need it.
void ShowOnScreen(int16_t column, int16_t row, const char* text);

// The command line that LoadSettings sees: the program's name, then "-ini:" and iniFile and
// "-run:" and runValue, each when not null.
void SetLoadCommandLine(const char* iniFile, const char* runValue = nullptr);

// What one file holds for one key, asked of the real reader without recording.
enum class KeyState { kAbsent, kEmpty, kValue };
KeyState ProbeKey(const char* file, const char* section, const char* key);

// The value of a key in one file as the real reader gives it, without recording.
uint32_t ReadUnrecorded(const char* file, const char* section, const char* key,
                        const char* defaultText, char* buffer, uint32_t capacity);

// The names of the sections of a file, each ended by a zero byte, the list ended by a second
// zero byte; returns the number of characters stored (0: no section, or no readable file).
uint32_t ListSections(const char* file, char* buffer, uint32_t capacity);

// Fills the virtual screen with rows of code page text (each row padded with blanks, cut at
// width) and makes it width x height.
void ShowScreen(const char* const* rows, int16_t rowCount, int16_t width, int16_t height);

}  // namespace tolvane::query
