// The status line: the place names of the two node rows as one colored line on row 5.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace tolvane {

constexpr int16_t kStatusRow = 5;
constexpr uint32_t kLineCapacity = 200;
constexpr uint32_t kEraseRunLength = 80;

// The cell that blanks what a longer previous line left behind, captured at the first drawing.
struct EraseCell {
  char Char;
  Attribute Attr;
};

// Draws the status line for the current screen; the first refresh action of every tick.
void DrawStatusLine();

// Puts the status line's records back to their start values (before the first drawing).
void ResetStatusLine();

// The erase cell in use (for tests and diagnostics).
EraseCell CurrentEraseCell();

}  // namespace tolvane
