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

// The command line that LoadSettings sees: the program's name and, when iniFile is not null,
// "-ini:" followed by it.
void SetLoadCommandLine(const char* iniFile);

// What one file holds for one key, asked of the real reader without recording.
enum class KeyState { kAbsent, kEmpty, kValue };
KeyState ProbeKey(const char* file, const char* section, const char* key);

// The names of the sections of a file, each ended by a zero byte, the list ended by a second
// zero byte; returns the number of characters stored (0: no section, or no readable file).
uint32_t ListSections(const char* file, char* buffer, uint32_t capacity);

}  // namespace tolvane::query
