// Shared types of the whole program: screen positions and cell colors.
#pragma once

#include <cstdint>

namespace tolvane {

// The console's 16-bit character attribute: the color of one screen cell.
using Attribute = uint16_t;

// A screen cell position, counted from 0 at the left and at the top of the screen buffer.
struct CellPos {
  int16_t X;
  int16_t Y;
};

// The color used where a setting gives none.
constexpr Attribute kDefaultColor = 14;

}  // namespace tolvane
