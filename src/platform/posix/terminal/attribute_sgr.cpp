/*
 * Turns console attributes and pens into complete SGR sequences, and reduces a pen to a console
 * attribute. Both sequence writers begin with parameter 0, so the result does not depend on what
 * the terminal had set before, and they append through SgrWriter. Two color orders meet here: the
 * palette and the SGR numbers use ANSI order, attributes use console order, and kAnsiOfConsole
 * converts either way by swapping the red and blue bits.
 */
#include "platform/posix/terminal/attribute_sgr.h"

#include <cstdio>

#include "common/text.h"

namespace tolvane::posix {

namespace {

// Console color bits (blue 1, green 2, red 4) to the ANSI color number and back.
constexpr uint8_t kAnsiOfConsole[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// xterm's 16 colors, in ANSI order.
constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// A small bounded writer for the sequences: never writes past the capacity.
struct SgrWriter {
  // Must point to kSgrCapacity bytes that already hold a terminated string, as Text appends to it.
  char* Out;
  uint32_t Length;

  void Text(const char* text) { Length = AppendText(Out, kSgrCapacity, text); }

  // Puts the separator before the number, so something must already stand in front of it; a text
  // made of numbers alone starts with a semicolon.
  void Number(int value) {
    char digits[12];
    int n = std::snprintf(digits, sizeof digits, ";%d", value);
    if (n > 0 && n < static_cast<int>(sizeof digits)) {
      Text(digits);
    }
  }
};

void PaletteRgb(uint8_t index, uint8_t* rgb) {
  if (index < 16) {
    for (int i = 0; i < 3; ++i) {
      rgb[i] = kPalette[index][i];
    }
  } else if (index < 232) {
    // the 6x6x6 cube
    static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    // Index 110 gives n = 94, so the levels 2, 3 and 4: red 135, green 175, blue 215.
    int n = index - 16;
    rgb[0] = kLevels[n / 36];
    rgb[1] = kLevels[(n / 6) % 6];
    rgb[2] = kLevels[n % 6];
  } else {
    // Runs from 8 at index 232 to 238 at index 255, so it fits a byte.
    uint8_t gray = static_cast<uint8_t>(8 + 10 * (index - 232));
    rgb[0] = rgb[1] = rgb[2] = gray;
  }
}

// The fallback is returned as it is, so it must already be in console order.
uint8_t ConsoleColorOf(const CellColor& color, uint8_t fallback) {
  switch (color.Kind) {
    case ColorKind::kDefault:
      return fallback;
    case ColorKind::kIndexed:
      if (color.Index < 16) {
        return AnsiToConsoleColor(color.Index);
      } else {
        uint8_t rgb[3];
        PaletteRgb(color.Index, rgb);
        return NearestConsoleColor(rgb[0], rgb[1], rgb[2]);
      }
    case ColorKind::kRgb:
      return NearestConsoleColor(color.Red, color.Green, color.Blue);
  }
  return fallback;
}

void ColorParameters(const CellColor& color, bool background, SgrWriter* w) {
  int base = background ? 40 : 30;
  switch (color.Kind) {
    case ColorKind::kDefault:
      // Nothing to write: the 0 that opens the pen's sequence has already selected the default
      // color.
      return;
    case ColorKind::kIndexed:
      if (color.Index < 8) {
        w->Number(base + color.Index);
      } else if (color.Index < 16) {
        // Index 12 gives 94 as a foreground and 104 as a background.
        w->Number(base + 60 + color.Index - 8);
      } else {
        // The long form for the rest of the palette: index 200 as a foreground gives ;38;5;200.
        w->Number(base + 8);
        w->Number(5);
        w->Number(color.Index);
      }
      return;
    case ColorKind::kRgb:
      w->Number(base + 8);
      w->Number(2);
      w->Number(color.Red);
      w->Number(color.Green);
      w->Number(color.Blue);
      return;
  }
}

}  // namespace

uint8_t AnsiToConsoleColor(uint8_t ansi) {
  // ANSI 9, bright red, becomes 4 | 8 = 12.
  return static_cast<uint8_t>(kAnsiOfConsole[ansi & 7] | (ansi & 8));
}

uint8_t NearestConsoleColor(uint8_t red, uint8_t green, uint8_t blue) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = red - kPalette[i][0];
    long dg = green - kPalette[i][1];
    long db = blue - kPalette[i][2];
    long distance = dr * dr + dg * dg + db * db;
    // A negative distance means that no candidate has been taken yet. On a tie the lower palette
    // index stays.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return AnsiToConsoleColor(static_cast<uint8_t>(best));
}

uint32_t AttributeSgr(Attribute attribute, char* out) {
  out[0] = '\0';
  SgrWriter w{out, 0};
  w.Text("\x1b[0");
  // Attribute 0x1E has foreground bits 6 with the bright bit and background bits 1, which gives
  // ESC[0;93;44m.
  int fg = kAnsiOfConsole[attribute & 7];
  int bg = kAnsiOfConsole[(attribute >> 4) & 7];
  // The default flag wins over the color bits: 0x0107 gives 39, not 37.
  if ((attribute & kDefaultForeground) != 0) {
    w.Number(39);
  } else {
    w.Number((attribute & 0x08) != 0 ? 90 + fg : 30 + fg);
  }
  if ((attribute & kDefaultBackground) != 0) {
    w.Number(49);
  } else {
    w.Number((attribute & 0x80) != 0 ? 100 + bg : 40 + bg);
  }
  if ((attribute & 0x4000) != 0) {
    w.Number(7);
  }
  if ((attribute & 0x8000) != 0) {
    w.Number(4);
  }
  w.Text("m");
  return w.Length;
}

uint32_t PenSgr(const CellPen& pen, char* out) {
  out[0] = '\0';
  SgrWriter w{out, 0};
  w.Text("\x1b[0");
  if (pen.Bold) {
    w.Number(1);
  }
  if (pen.Italic) {
    w.Number(3);
  }
  if (pen.Underline == 1) {
    w.Number(4);
  }
  if (pen.Underline == 2) {
    w.Number(21);
  }
  // A colon joins the style to its parameter; the count below takes it as two.
  if (pen.Underline == 3) {
    w.Text(";4:3");
  }
  if (pen.Blink) {
    w.Number(5);
  }
  if (pen.Reverse) {
    w.Number(7);
  }
  if (pen.Strike) {
    w.Number(9);
  }
  // The colors; in a sequence of their own when the parameters would be more than 16 (libvterm
  // 0.1.4 writes a 17th past its array: the model takes these sequences too).
  char colors[kSgrCapacity] = {};
  SgrWriter c{colors, 0};
  ColorParameters(pen.Foreground, false, &c);
  ColorParameters(pen.Background, true, &c);
  // Starts at 1 for the opening 0, which has no separator before it. Curly underline with the five
  // other styles makes 8, and two RGB colors add 10, so 18 calls for the split.
  int parameters = 1;
  for (const char* at = out; *at != '\0'; ++at) {
    parameters += *at == ';' || *at == ':' ? 1 : 0;
  }
  for (const char* at = colors; *at != '\0'; ++at) {
    parameters += *at == ';' ? 1 : 0;
  }
  if (parameters > 16 && colors[0] == ';') {
    w.Text("m\x1b[");
    // Skips the leading semicolon: an empty first parameter counts as 0 and would reset the styles
    // just set. Even split, the longest result is 54 characters, within kSgrCapacity.
    w.Text(colors + 1);
  } else {
    w.Text(colors);
  }
  w.Text("m");
  return w.Length;
}

Attribute PenAttribute(const CellPen& pen) {
  // Default colors still get usable bits, 7 on 0, beside the flags set below. A default foreground
  // on background index 12 gives 0x0197, which AttributeSgr writes as 39 and 104.
  unsigned fg = ConsoleColorOf(pen.Foreground, 7);
  unsigned bg = ConsoleColorOf(pen.Background, 0);
  unsigned attribute = fg | (bg << 4);
  if (pen.Foreground.Kind == ColorKind::kDefault) {
    attribute |= kDefaultForeground;
  }
  if (pen.Background.Kind == ColorKind::kDefault) {
    attribute |= kDefaultBackground;
  }
  // The colors stay unswapped, as reverse video travels as its own bit. Bold, italic, blink and
  // strike have no bit here and are lost, and the underline styles become one.
  if (pen.Reverse) {
    attribute |= 0x4000;
  }
  if (pen.Underline != 0) {
    attribute |= 0x8000;
  }
  return static_cast<Attribute>(attribute);
}

}  // namespace tolvane::posix
