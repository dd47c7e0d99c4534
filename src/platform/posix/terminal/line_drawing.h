// The DEC special graphics set (ESC ( 0): the line-drawing characters a terminal shows for the
// bytes 0x60-0x7E. A terminal that takes no UTF-8 still draws them from these bytes, so a child's
// box, which the model holds as Unicode, is painted again with the set the child used.
#pragma once

#include <cstdint>

namespace tolvane::posix {

// The byte of the set that shows code point cp, 0 when the set has no such character.
char LineDrawingByte(uint32_t cp);

}  // namespace tolvane::posix
