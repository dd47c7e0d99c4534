"""Reads a tmux pane capture (capture-pane -p -e -N) into a grid of cells.

Each cell is (text, pen). The pen is the full rendition that tmux reports for the cell, rebuilt
from the SGR sequences of the capture; SGR state carries from row to row in the capture, so a
row that starts with a reset of what the row before it set is no difference. Cells drawn with
the line-drawing character set (between SO and SI in the capture) read as the Unicode box
characters that they show, so a line drawn with ESC)0 + SO equals the same line in UTF-8.
"""

import ctypes
import ctypes.util

# The DEC special graphics set, as the terminal shows it (the VT100 table).
DEC_GRAPHICS = {
    "`": "\u25c6", "a": "\u2592", "b": "\u2409", "c": "\u240c", "d": "\u240d", "e": "\u240a",
    "f": "\u00b0", "g": "\u00b1", "h": "\u2424", "i": "\u240b", "j": "\u2518", "k": "\u2510",
    "l": "\u250c", "m": "\u2514", "n": "\u253c", "o": "\u23ba", "p": "\u23bb", "q": "\u2500",
    "r": "\u23bc", "s": "\u23bd", "t": "\u251c", "u": "\u2524", "v": "\u2534", "w": "\u252c",
    "x": "\u2502", "y": "\u2264", "z": "\u2265", "{": "\u03c0", "|": "\u2260", "}": "\u00a3",
    "~": "\u00b7",
}

# Flags of the pen, in a fixed order.
FLAG_CODES = {1: "bold", 2: "dim", 3: "italic", 5: "blink", 6: "blink", 7: "reverse",
              8: "hidden", 9: "strike", 53: "overline"}
FLAG_RESETS = {22: ("bold", "dim"), 23: ("italic",), 25: ("blink",), 27: ("reverse",),
               28: ("hidden",), 29: ("strike",), 55: ("overline",)}

DEFAULT_PEN = (None, None, None, 0, frozenset())  # fg, bg, underline colour, underline, flags


def _libc_wcwidth():
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.setlocale.restype = ctypes.c_char_p
    libc.setlocale.argtypes = [ctypes.c_int, ctypes.c_char_p]
    lc_ctype = 0  # glibc's LC_CTYPE
    if libc.setlocale(lc_ctype, b"C.UTF-8") is None:
        libc.setlocale(lc_ctype, b"C.utf8")
    libc.wcwidth.restype = ctypes.c_int
    libc.wcwidth.argtypes = [ctypes.c_wchar]
    return libc.wcwidth


_WCWIDTH = _libc_wcwidth()


def char_width(ch):
    """Cells that tmux gives the character: it uses the C library's wcwidth, as we do."""
    if ord(ch) < 0x7F:
        return 1
    width = _WCWIDTH(ch)
    return 0 if width < 0 else width


def _colour(params, i):
    """Reads one colour from the SGR parameters at i; returns (colour, next index)."""
    code = params[i][0]
    if code in (39, 49, 59):
        return None, i + 1
    if code in (38, 48, 58):
        if len(params[i]) > 1:  # the colon form: 38:5:n, 38:2:r:g:b or 38:2:space:r:g:b
            sub = params[i][1:]
            if sub[0] == 5 and len(sub) >= 2:
                return ("i", sub[1]), i + 1
            if sub[0] == 2 and len(sub) >= 4:
                return ("rgb",) + tuple(sub[-3:]), i + 1
            return None, i + 1
        rest = [p[0] for p in params[i + 1:i + 5]]
        if rest[:1] == [5] and len(rest) >= 2:
            return ("i", rest[1]), i + 3
        if rest[:1] == [2] and len(rest) >= 4:
            return ("rgb",) + tuple(rest[1:4]), i + 5
        return None, i + 1
    low = code % 10
    if code >= 90:
        return ("i", low + 8), i + 1  # 90-97 and 100-107: the bright eight
    return ("i", low), i + 1  # 30-37 and 40-47; 38;5;n with n < 16 reads the same


def apply_sgr(pen, parameter_text):
    """The pen after one SGR sequence (its parameters as written between CSI and m)."""
    fg, bg, ul_colour, underline, flags = pen
    flags = set(flags)
    params = []
    for part in (parameter_text.split(";") if parameter_text else ["0"]):
        sub = [int(x) if x.isdigit() else 0 for x in part.split(":")] if part else [0]
        params.append(sub)
    i = 0
    while i < len(params):
        code = params[i][0]
        if code == 0:
            fg, bg, ul_colour, underline, flags = None, None, None, 0, set()
        elif code == 4:
            underline = params[i][1] if len(params[i]) > 1 else 1
        elif code == 21:
            underline = 2
        elif code == 24:
            underline = 0
        elif code in FLAG_CODES:
            flags.add(FLAG_CODES[code])
        elif code in FLAG_RESETS:
            flags.difference_update(FLAG_RESETS[code])
        elif 30 <= code <= 39 or 90 <= code <= 97:
            fg, i = _colour(params, i)
            continue
        elif 40 <= code <= 49 or 100 <= code <= 107:
            bg, i = _colour(params, i)
            continue
        elif code in (58, 59):
            ul_colour, i = _colour(params, i)
            continue
        i += 1
    return (fg, bg, ul_colour, underline, frozenset(flags))


def describe_pen(pen):
    fg, bg, ul_colour, underline, flags = pen
    parts = []
    if fg is not None:
        parts.append("fg=" + ":".join(str(x) for x in fg))
    if bg is not None:
        parts.append("bg=" + ":".join(str(x) for x in bg))
    if underline:
        parts.append("ul=%d" % underline)
    if ul_colour is not None:
        parts.append("ulc=" + ":".join(str(x) for x in ul_colour))
    parts.extend(sorted(flags))
    return ",".join(parts) or "plain"


def parse_capture(text, rows, cols):
    """The rows x cols cells of a capture-pane -p -e -N output.

    A wide character fills its cell and gives the cell right of it the text "" with the same pen;
    combining marks join the cell before them; cells that the capture leaves out at the end of a
    row are blanks with the default pen.
    """
    lines = text.split("\n")
    grid = []
    pen = DEFAULT_PEN
    shift_out = False
    for r in range(rows):
        line = lines[r] if r < len(lines) else ""
        row = []
        i = 0
        while i < len(line):
            ch = line[i]
            if ch == "\x1b" and i + 1 < len(line) and line[i + 1] == "[":
                j = i + 2
                while j < len(line) and not ("\x40" <= line[j] <= "\x7e"):
                    j += 1
                if j < len(line) and line[j] == "m":
                    pen = apply_sgr(pen, line[i + 2:j])
                i = j + 1
                continue
            if ch == "\x1b":
                i += 2  # some other escape: tmux writes none that draw
                continue
            if ch == "\x0e":
                shift_out = True
                i += 1
                continue
            if ch == "\x0f":
                shift_out = False
                i += 1
                continue
            i += 1
            if shift_out and ch in DEC_GRAPHICS:
                ch = DEC_GRAPHICS[ch]
            width = char_width(ch)
            if width == 0:
                if row:
                    text0, pen0 = row[-1] if row[-1][0] else row[-2]
                    index = -1 if row[-1][0] else -2
                    row[index] = (text0 + ch, pen0)
                continue
            row.append((ch, pen))
            if width == 2:
                row.append(("", pen))
        if len(row) > cols:
            row = row[:cols]
        while len(row) < cols:
            row.append((" ", DEFAULT_PEN))
        grid.append(row)
    return grid


def row_text(grid, r, start=0, end=None):
    """The characters of one row (or a part of it) as a string."""
    cells = grid[r][start:end]
    return "".join(text for text, _ in cells)
