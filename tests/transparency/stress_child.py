#!/usr/bin/env python3
"""A full-screen child that does, one phase at a time, everything that is hard for Tolvane.

Usage: stress_child.py READY_DIR

It draws a header with two node addresses at column 44 of rows 2 and 3 (so Tolvane draws its
status line on row 5), then runs the phases below. Each phase writes its bytes in pieces with
pauses of a few refresh intervals between them, so that Tolvane's refreshes fall inside open
sequences and fragile states. After each phase it creates READY_DIR/<n> and waits for a key.
The screen it leaves after each phase is the same whether Tolvane runs or not; only the timing
of Tolvane's drawing falls differently.
"""

import os
import sys
import termios
import time
import tty

ESC = b"\x1b"
CSI = b"\x1b["
SHORT = 0.35  # several refreshes at RefreshTime=100, well below Tolvane's 1 s postponement cap
LONG = 1.5  # past the cap: Tolvane has to draw although the state is fragile
# Under a C locale the child writes no UTF-8, as a real program would not.
UTF8 = "UTF-8" in (os.environ.get("LC_ALL") or os.environ.get("LANG") or "").upper()


def out(*parts):
    data = b"".join(p if isinstance(p, bytes) else p.encode("utf-8") for p in parts)
    while data:
        n = os.write(1, data)
        data = data[n:]


def pause(seconds=SHORT):
    time.sleep(seconds)


def cup(row, col):
    """Cursor to a 0-based row and column."""
    return CSI + b"%d;%dH" % (row + 1, col + 1)


def header(first="2:5020/1.7", second="1:234/56"):
    out(cup(0, 0), CSI, b"7m", " Stress child: every pitfall of the relay ".ljust(80), CSI, b"0m",
        cup(2, 2), "Remote . . . . . . . . . . . . . . . Node:", cup(2, 44), first.ljust(16),
        cup(3, 2), "Uplink . . . . . . . . . . . . . . . Node:", cup(3, 44), second.ljust(16))


def fill_body():
    """Rows 4-24 full of text, so that anything left or moved on them shows. Row 5 ends in a
    line drawn with the line-drawing set, under the status line, for the scrolls to move."""
    for row in range(4, 25):
        line = ("r%02d " % row) + "".join(chr(ord("a") + (row + i) % 26) for i in range(76))
        out(cup(row, 0), CSI, b"3%dm" % (row % 7 + 1), line[:80 if row < 24 else 79], CSI, b"0m")
    out(cup(5, 50), ESC, b"(0", "tqqqqqwqqqqqnqqqqqvqqqqqu", ESC, b"(B")


def phase_start():
    out(b"\x1b]2;stress: start\x07", CSI, b"H", CSI, b"2J")
    header()
    fill_body()
    out(cup(24, 0))


def phase_saved_cursor():
    # DECSC held open over several refreshes, with the cursor moved and text written meanwhile.
    out(cup(12, 20), ESC, b"7")
    pause()
    out(cup(1, 2), "[moved away]")
    pause()
    # The same with CSI s / CSI u, saved again in the write that restored the first, and the
    # cursor moved at once: each of the two saves stays open for less than the cap.
    out(ESC, b"8", "<restored at 12,20>", cup(13, 20), CSI, b"s", cup(1, 30), "[moved again]")
    pause()
    pause()
    out(CSI, b"u", "<restored at 13,20>")


def phase_saved_cursor_held():
    # DECSC held for 5 s, far past the cap, with another pen, the cursor moved, text written and
    # the status line drawn meanwhile: the restore brings back the child's cursor and pen.
    out(cup(14, 20), CSI, b"1;33m", ESC, b"7", CSI, b"0m")
    pause()
    out(cup(1, 40), "[held away]")
    pause()
    # A new address while the save is held: the status line changes and is drawn past the cap.
    out(cup(3, 44), "2:221/9".ljust(16), cup(1, 52))
    pause(5.0)
    out(ESC, b"8", "<restored at 14,20 in bold yellow>", CSI, b"0m")
    out(cup(3, 44), "1:234/56".ljust(16))


def phase_last_column():
    # Text that ends in the last column leaves the wrap pending: the next glyph goes to the next
    # row. Once the pause stays below Tolvane's cap, once it runs past it.
    out(cup(7, 70), "ABCDEFGHIJ")
    pause()
    out("K<wrapped>")
    out(cup(9, 70), "abcdefghij")
    pause(LONG)
    out("k<wrapped after the cap>")
    if UTF8:
        out(cup(11, 78), "\u4e2d")  # a wide glyph in the last two columns
        pause(LONG)
        out("<wide wrapped>")


def phase_line_drawing_g0():
    # G0 designated to line drawing, held over refreshes and left so for the comparison: the
    # status line drawn meanwhile must still show letters.
    out(cup(14, 2), ESC, b"(0", "lqqqqqk")
    pause()
    out(cup(15, 2), "x     x", cup(16, 2), "mqqqqqj")
    pause()


def phase_line_drawing_g1():
    # Back to ASCII in G0; then G1 designated to line drawing and shifted in with SO, held over
    # refreshes and left so for the comparison.
    out(ESC, b"(B", " G0 box")
    out(cup(14, 20), ESC, b")0", b"\x0e", "lqqqk")
    pause()
    out(cup(15, 20), "x   x", cup(16, 20), "mqqqj")
    pause()


def phase_insert_mode():
    out(b"\x0f", " G1 box after SI")
    out(cup(17, 0), CSI, b"K", "0123456789 insert here: <> end", cup(17, 25), CSI, b"4h", "INS")
    pause()
    out("ERTED")
    pause()
    out(CSI, b"4l", cup(18, 0), CSI, b"K", "replace mode again")


def phase_origin_mode():
    # A scroll region from row 9 with origin mode on: CUP counts from the region's top.
    out(CSI, b"10;20r", CSI, b"?6h", CSI, b"1;1H", "[origin 1,1 is row 9]")
    pause()
    out(CSI, b"3;5H", "[origin 3,5 is row 11]")
    pause()
    out(CSI, b"?6l", CSI, b"r")


def phase_pen():
    # Dim, underline and a color held over refreshes: the text after the pause keeps them.
    out(cup(19, 0), CSI, b"K", CSI, b"2;4;35m", "dim underlined magenta")
    pause()
    out(" still dim", CSI, b"0m", " plain", CSI, b"1;3;4:3;38;5;208;48;2;10;20;30m")
    pause()
    out(" bold italic curly", CSI, b"0m")
    # A synchronized update held over refreshes.
    out(CSI, b"?2026h", cup(20, 0), CSI, b"K", "inside a synchronized update")
    pause()
    out(CSI, b"?2026l")


def phase_split_sequences():
    out(b"\x1b[")
    pause()
    out(b"21;30HZ")
    out(cup(21, 40), CSI, b"3")
    pause()
    out(b"1mred", CSI, b"0m")
    if UTF8:
        out(cup(22, 0), b"box: \xe2\x94")
        pause()
        out(b"\x80\xe2")
        pause()
        out(b"\x94\x82 umlaut: \xc3")
        pause()
        out(b"\xa4 end")
    else:
        out(cup(22, 0), b"box: \x1b(")
        pause()
        out(b"0qx\x1b")
        pause()
        out(b"(B end")
    out(b"\x1b]2;St")
    pause()
    out(b"itle split\x07")
    out(b"\x1b")
    pause()
    out(b"]0;Stitle split twice\x1b")
    pause()
    out(b"\\", cup(23, 0), "after the title")


def phase_region_scroll():
    # A region over rows 3-9 scrolled up and down: row 5 moves with it.
    out(CSI, b"4;10r", cup(9, 0), b"\n\n", "new region line")
    pause()
    out(cup(3, 0), ESC, b"M", "reverse index line")
    pause()
    out(CSI, b"r")
    header()


def phase_line_ops():
    # Lines and characters inserted and deleted on row 5 itself.
    out(cup(5, 0), CSI, b"2L", "two lines inserted at row 5")
    pause()
    out(cup(5, 0), CSI, b"M")
    pause()
    out(cup(5, 10), CSI, b"5@", "ICH5")
    pause()
    out(cup(5, 2), CSI, b"3P")
    pause()
    out(cup(6, 0), CSI, b"M", cup(4, 0), CSI, b"L")
    pause()


def phase_full_scroll():
    out(cup(24, 0), b"\r\nscrolled once\r\nscrolled twice\r\nscrolled three times")
    pause()
    header("2:5020/1.7", "3:633/410")
    pause()


def phase_alternate_screen():
    out(CSI, b"?1049h", CSI, b"H", CSI, b"2J", b"\x1b]2;stress: alternate\x07")
    header("3:633/410", "-")
    out(cup(5, 0), "row 5 of the alternate screen", cup(10, 10), "alternate screen")
    pause()


def phase_back_to_main():
    out(CSI, b"?1049l")
    pause()
    out(cup(24, 10), "back on the main screen")


def phase_hidden_cursor():
    out(CSI, b"?25l", b"\x1b]0;stress: cursor hidden\x07", cup(12, 60), "cursor hidden")
    pause()


def phase_shown_cursor():
    out(CSI, b"?25h", b"\x1b]2;stress: done\x07", cup(20, 40))
    pause()


PHASES = [
    phase_start, phase_saved_cursor, phase_saved_cursor_held, phase_last_column, phase_line_drawing_g0,
    phase_line_drawing_g1, phase_insert_mode,
    phase_origin_mode, phase_pen, phase_split_sequences, phase_region_scroll, phase_line_ops,
    phase_full_scroll, phase_alternate_screen, phase_back_to_main, phase_hidden_cursor,
    phase_shown_cursor,
]


def main():
    ready_dir = sys.argv[1]
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    try:
        for number, phase in enumerate(PHASES):
            phase()
            with open(os.path.join(ready_dir, str(number)), "w", encoding="ascii") as f:
                f.write(phase.__name__ + "\n")
            if number + 1 < len(PHASES):
                os.read(0, 1)
        os.read(0, 1)  # the harness ends the child when it has compared the last screen
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)


if __name__ == "__main__":
    main()
