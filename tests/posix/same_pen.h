// Pens compared field by field (colors by what their kind uses), for the tests' expectations.
#pragma once

#include "platform/posix/terminal/cell_pen.h"

namespace tolvane::posix {

inline bool SameColor(const CellColor& a, const CellColor& b) {
  if (a.Kind != b.Kind) {
    return false;
  }
  if (a.Kind == ColorKind::kIndexed) {
    return a.Index == b.Index;
  }
  return a.Kind != ColorKind::kRgb || (a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue);
}

inline bool SamePen(const CellPen& a, const CellPen& b) {
  return a.Bold == b.Bold && a.Underline == b.Underline && a.Italic == b.Italic &&
         a.Blink == b.Blink && a.Reverse == b.Reverse && a.Strike == b.Strike &&
         SameColor(a.Foreground, b.Foreground) && SameColor(a.Background, b.Background);
}

}  // namespace tolvane::posix
