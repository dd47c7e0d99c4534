/*
 * Looks a code point up in a short table of inclusive ranges, after an early exit that spares
 * ASCII and Latin text the loop.
 */
#include "platform/posix/wide_glyph.h"

namespace tolvane::posix {

namespace {

struct Range {
  uint32_t First;
  uint32_t Last;
};

constexpr Range kWide[] = {
    {kFirstWideCodePoint, 0x115f},
    {0x2329, 0x232a},
    {0x2e80, 0x303e},
    {0x3040, 0xa4cf},
    {0xac00, 0xd7a3},
    {0xf900, 0xfaff},
    {0xfe10, 0xfe19},
    {0xfe30, 0xfe6f},
    {0xff00, 0xff60},
    {0xffe0, 0xffe6},
    {0x1f300, 0x1f64f},
    {0x1f900, 0x1f9ff},
    {0x20000, 0x2fffd},
    {0x30000, 0x3fffd},
};

}  // namespace

bool IsWideGlyph(uint32_t codePoint) {
  if (codePoint < kFirstWideCodePoint) {
    return false;
  }
  for (const Range& range : kWide) {
    // Both ends count: 0x115f is wide, while 0x1160 falls in the gap before 0x2329.
    if (codePoint >= range.First && codePoint <= range.Last) {
      return true;
    }
  }
  return false;
}

}  // namespace tolvane::posix
