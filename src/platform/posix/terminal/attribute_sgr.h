// Console attributes and modeled pens as SGR parameter strings, and modeled pens read back as
// console attributes.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "platform/posix/terminal/cell_pen.h"

namespace tolvane::posix {

// Bits of an attribute read back from a cell in the terminal's own default colors; written back,
// they give the default colors again (SGR 39 and 49) instead of a fixed gray on black. They are
// the bits of Windows' double-byte lead and trail flags, which no cell here has.
constexpr Attribute kDefaultForeground = 0x0100;
constexpr Attribute kDefaultBackground = 0x0200;

// Room for the longest SGR sequence that these functions write, terminator included.
constexpr uint32_t kSgrCapacity = 64;

// The whole sequence for a console attribute: ESC[0;<fg>;<bg>[;7][;4]m. Bits 0-2 and 4-6 give the
// ANSI color through the console's blue-green-red order, bit 3 a bright foreground (90-97), bit 7
// a bright background (100-107), kDefaultForeground and kDefaultBackground the default colors (39,
// 49) in their place, 0x4000 reverse video and 0x8000 underline; other bits are ignored.
// Returns the length written into out (kSgrCapacity bytes).
uint32_t AttributeSgr(Attribute attribute, char* out);

// The whole sequence that sets a modeled pen from the default one: ESC[0;...m.
uint32_t PenSgr(const CellPen& pen, char* out);

// The console attribute nearest to a modeled pen: the 16 colors directly, other palette entries
// and RGB colors by the nearest of the 16, the default foreground as 7 with kDefaultForeground and
// the default background as 0 with kDefaultBackground; reverse video gives 0x4000 and any
// underline 0x8000.
Attribute PenAttribute(const CellPen& pen);

// The console color (0-15, bit 0 blue, bit 1 green, bit 2 red, bit 3 bright) of an ANSI color
// index 0-15, and back; the mapping is its own inverse.
uint8_t AnsiToConsoleColor(uint8_t ansi);

// The nearest of the 16 console colors to an RGB color (xterm's palette).
uint8_t NearestConsoleColor(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace tolvane::posix
