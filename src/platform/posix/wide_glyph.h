// Whether a character shows two cells wide on terminals: the East Asian wide and fullwidth
// ranges (CJK, Hangul, fullwidth forms) and the emoji blocks, as libvterm and xterm take them.
#pragma once

#include <cstdint>

namespace tolvane::posix {

// No character below it is wide.
constexpr uint32_t kFirstWideCodePoint = 0x1100;

bool IsWideGlyph(uint32_t codePoint);

}  // namespace tolvane::posix
