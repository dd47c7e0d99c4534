#include "platform/posix/terminal/line_drawing.h"

namespace tolvane::posix {

namespace {

constexpr unsigned char kFirst = 0x60;

// What the set shows for 0x60-0x7E, as terminals (and libvterm) translate it.
constexpr uint32_t kGlyphs[] = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,
    0x00B1,  // 60-67: diamond .. plus-minus
    0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,
    0x23BA,  // 68-6F: NL, VT, corners, cross
    0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,
    0x252C,                                                  // 70-77: scan lines, tees
    0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,  // 78-7E: bar .. centered dot
};

// libvterm draws 0x79 and 0x7A as the slanted forms of less-than and greater-than or equal.
struct Alternate {
  uint32_t CodePoint;
  char Byte;
};
constexpr Alternate kAlternates[] = {{0x2A7D, 0x79}, {0x2A7E, 0x7A}};

}  // namespace

char LineDrawingByte(uint32_t cp) {
  for (unsigned i = 0; i < sizeof kGlyphs / sizeof kGlyphs[0]; ++i) {
    if (kGlyphs[i] == cp) {
      return static_cast<char>(kFirst + i);
    }
  }
  for (const Alternate& a : kAlternates) {
    if (a.CodePoint == cp) {
      return a.Byte;
    }
  }
  return 0;
}

}  // namespace tolvane::posix
