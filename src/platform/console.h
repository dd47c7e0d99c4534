// The console screen that the program shares with the child: cells and the window title.
// On Windows these are the console API; elsewhere a model of the child's terminal stands in.
// Callers test no result: a failed call leaves the screen as it was.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace tolvane::platform {

// The screen, as reached through standard output (see GetStandardOutput).
using ScreenHandle = void*;

// The buffer receives the characters of count consecutive cells from start on, in reading order;
// a count that runs past the end of a row goes on with the next row, up to the end of the screen.
// Buffer positions beyond what was read keep their contents. A start outside the screen reads
// nothing. *read receives the number of cells read.
bool ReadScreenCharacters(ScreenHandle screen, char* buffer, uint32_t count, CellPos start,
                          uint32_t* read);

// The same for the cells' attributes.
bool ReadScreenAttributes(ScreenHandle screen, Attribute* buffer, uint32_t count, CellPos start,
                          uint32_t* read);

// Sets the attributes of count consecutive cells from start on; their characters and the cursor
// stay as they were.
bool WriteScreenAttributes(ScreenHandle screen, const Attribute* buffer, uint32_t count,
                           CellPos start, uint32_t* written);

// Sets the characters of count consecutive cells from start on; their attributes and the cursor
// stay as they were.
bool WriteScreenCharacters(ScreenHandle screen, const char* buffer, uint32_t count, CellPos start,
                           uint32_t* written);

// The buffer receives the current window title, ended by a zero byte. Returns its length.
uint32_t GetScreenTitle(char* buffer, uint32_t capacity);

// The window title becomes that text.
bool SetScreenTitle(const char* title);

}  // namespace tolvane::platform
