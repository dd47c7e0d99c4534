#!/usr/bin/env python3
"""A small full-screen child for the end-to-end tests: node addresses at column 44 of rows 2 and 3,
an optional title, key echo, window sizes, and a chosen way to end."""
import argparse
import os
import select
import signal
import sys
import termios
import time
import tty


def out(text):
    os.write(1, text.encode())


def draw(args):
    out("\x1b[2J\x1b[H")
    out("Screen child\r\n")
    out("\x1b[3;31HLink from    \x1b[3;45H%-16s" % args.node2)
    out("\x1b[4;31HLink to      \x1b[4;45H%-16s" % args.node3)
    out("\x1b[11;1Hready")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--node2", default="")
    p.add_argument("--node3", default="")
    p.add_argument("--title", action="append", default=[], help="MS:TEXT, set at MS after start")
    p.add_argument("--life", type=int, default=30000, help="milliseconds before ending by itself")
    p.add_argument("--exit", type=int, default=0)
    p.add_argument("--signal", type=int, default=0, help="end killed by this signal")
    p.add_argument("--scroll", type=int, default=0, help="MS: scroll the screen up one line")
    p.add_argument("--info", default="", help="file for the parent's pid and the cwd")
    p.add_argument("--clear3", type=int, default=0, help="MS: blank the address on row 3")
    args = p.parse_args()

    if args.info:
        with open(args.info, "w") as f:
            f.write("%d\n%s\n" % (os.getppid(), os.getcwd()))
    interactive = os.isatty(0)
    saved = termios.tcgetattr(0) if interactive else None
    if interactive:
        tty.setraw(0)
    resized = []
    signal.signal(signal.SIGWINCH, lambda *_: resized.append(1))

    draw(args)
    start = time.monotonic()
    titles = []
    for t in args.title:
        ms, text = t.split(":", 1)
        titles.append((int(ms), text))
    scrolled = False
    cleared = False
    keys = ""
    while True:
        now = (time.monotonic() - start) * 1000
        if now >= args.life:
            break
        for ms, text in list(titles):
            if now >= ms:
                out("\x1b]2;%s\x07" % text)
                titles.remove((ms, text))
        if args.scroll and not scrolled and now >= args.scroll:
            out("\x1b[25;1H\n")
            scrolled = True
        if args.clear3 and not cleared and now >= args.clear3:
            args.node3 = ""
            out("\x1b[4;45H%-16s" % "")
            cleared = True
        if resized:
            resized.clear()
            cols, rows = os.get_terminal_size(0)
            draw(args)
            out("\x1b[13;1Hsize %dx%d" % (rows, cols))
        try:
            ready, _, _ = select.select([0], [], [], 0.02)
        except InterruptedError:
            continue
        if ready:
            data = os.read(0, 100)
            if not data:
                break
            text = data.decode(errors="replace")
            if "q" in text:
                break
            keys += text
            out("\x1b[12;1Hkeys: %s" % keys)
    if saved is not None:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
    out("\x1b[20;1Hchild done")
    if args.signal:
        if args.signal != signal.SIGKILL:
            signal.signal(args.signal, signal.SIG_DFL)
        os.kill(os.getpid(), args.signal)
        time.sleep(5)
    sys.exit(args.exit)


if __name__ == "__main__":
    main()
