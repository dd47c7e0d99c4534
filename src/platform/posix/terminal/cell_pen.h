// The look of one modeled screen cell, free of the terminal library's own types.
#pragma once

#include <cstdint>

namespace tolvane::posix {

enum class ColorKind : uint8_t { kDefault, kIndexed, kRgb };

struct CellColor {
  ColorKind Kind;            // kDefault: the terminal's own default color
  uint8_t Index;             // palette index 0-255 for kIndexed
  uint8_t Red, Green, Blue;  // for kRgb
};

struct CellPen {
  bool Bold;
  uint8_t Underline;  // 0 none, 1 single, 2 double, 3 curly
  bool Italic;
  bool Blink;
  bool Reverse;
  bool Strike;
  CellColor Foreground;
  CellColor Background;
};

}  // namespace tolvane::posix
