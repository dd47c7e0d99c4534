#!/usr/bin/env python3
"""A child for the fault tests. It shows two node addresses on rows 2 and 3, then does one thing:
floods the terminal, records what it reads, dies by a signal, closes its terminal, or exits."""
import argparse
import hashlib
import os
import signal
import sys
import time
import tty


# The modes that a full-screen program sets (see the fault tests' check of what is left on).
MODES = (b"\x1b[?1049h\x1b[?1000h\x1b[?1006h\x1b[?2004h\x1b[?1h\x1b=\x1b[?25l\x1b[3;20r"
         b"\x1b[5;1Hmodes set")


def out(data):
    view = memoryview(data)
    while view:
        view = view[os.write(1, view):]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--flood", type=int, default=0, help="write this many bytes of text")
    p.add_argument("--digest", default="", help="file for the sha256 of all that was written")
    p.add_argument("--record", type=int, default=0, help="read this many bytes of input")
    p.add_argument("--into", default="", help="file for the input read")
    p.add_argument("--signal", type=int, default=0, help="end killed by this signal")
    p.add_argument("--close", action="store_true", help="close the terminal, then exit")
    p.add_argument("--exit", type=int, default=0)
    p.add_argument("--life", type=int, default=0, help="milliseconds to live first")
    p.add_argument("--pid", default="", help="file for this process's pid")
    p.add_argument("--quiet", action="store_true", help="write nothing (exit at once)")
    p.add_argument("--titles", type=int, default=0, help="set this many titles, child-1 on")
    p.add_argument("--gap", type=int, default=10, help="milliseconds a saved cursor is held before each title")
    p.add_argument("--ignore", default="", help="signals to ignore, as numbers with commas")
    p.add_argument("--modes", action="store_true",
                   help="set the alternate screen, mouse, keypad and region modes first")
    a = p.parse_args()
    for number in filter(None, a.ignore.split(",")):
        signal.signal(int(number), signal.SIG_IGN)
    if a.pid:
        with open(a.pid + ".tmp", "w") as f:
            f.write(str(os.getpid()))
        os.rename(a.pid + ".tmp", a.pid)
    if a.quiet:
        sys.exit(a.exit)
    if a.flood or a.record:
        tty.setraw(0)  # no line discipline: the bytes pass as they are, both ways
    digest = hashlib.sha256()
    head = b"\x1b[H\x1b[2J\x1b[3;45H1:234/56\x1b[4;45H2:5020/77\x1b[6;1H"
    out(head)
    digest.update(head)
    if a.modes:
        out(MODES)
    if a.record:
        out(b"ready\r\n")
        digest.update(b"ready\r\n")
        got = bytearray()
        while len(got) < a.record:
            chunk = os.read(0, 65536)
            if not chunk:
                break
            got += chunk
        with open(a.into + ".tmp", "wb") as f:
            f.write(got)
        os.rename(a.into + ".tmp", a.into)
    if a.flood:
        # Rows 1 to 6 stay (a scroll region below them); the address of row 3 changes with each
        # block, so that the status line changes and is drawn again while the text streams.
        line = bytes(range(0x20, 0x7f)) + b"\r\n"
        block = line * (65536 // len(line))
        left = a.flood
        n = 0
        addresses = (b"2:5020/77", b"1:234/56 ")
        while left > 0:
            piece = (b"\x1b[7;25r\x1b[3;45H" + addresses[n % 2] + b"\x1b[25;1H%08d " % n) + block
            piece = piece[:left]
            out(piece)
            digest.update(piece)
            left -= len(piece)
            n += 1
    for n in range(1, a.titles + 1):
        # A saved cursor held open makes the refresh wait, so that the title comes just before it.
        out(b"\x1b7\x1b[8;1Htitle %d " % n)
        time.sleep(a.gap / 1000.0)
        out(b"\x1b]2;child-%d\x07 set\x1b8" % n)
        time.sleep(0.005)
    if a.digest:
        with open(a.digest + ".tmp", "w") as f:
            f.write(digest.hexdigest())
        os.rename(a.digest + ".tmp", a.digest)
    if a.life:
        time.sleep(a.life / 1000.0)
    if a.signal:
        if a.signal != signal.SIGKILL:
            signal.signal(a.signal, signal.SIG_DFL)
        os.kill(os.getpid(), a.signal)
        time.sleep(5)
    if a.close:
        for fd in (0, 1, 2):
            os.close(fd)
        time.sleep(0.5)
    sys.exit(a.exit)


if __name__ == "__main__":
    main()
