#!/usr/bin/env python3
"""End-to-end tests of Tolvane on a POSIX terminal. Every test runs the real program in a tmux pane
of a tmux server of its own (-L socket, -f /dev/null), polls the pane with a deadline instead of
sleeping, and reads the screen, the colors, the title and the exit status from tmux."""
import argparse
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import traceback

ARGS = None
FAREWELL = "Exiting Tolvane ver 1.5"

CITY = """[City]
1:234/56=North Bay;C:10
2:5020/*=Moscow
"""


class Cell:
    def __init__(self, char, fg, bg):
        self.char, self.fg, self.bg = char, fg, bg


def parse_capture(text):
    """Rows of cells from `capture-pane -p -e`: the SGR state carries on across rows."""
    rows, row = [], []
    fg = bg = None
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\x1b" and i + 1 < len(text) and text[i + 1] == "[":
            j = i + 2
            while j < len(text) and not ("@" <= text[j] <= "~"):
                j += 1
            if j < len(text) and text[j] == "m":
                params = [int(p) if p.isdigit() else 0 for p in text[i + 2:j].split(";")]
                k = 0
                while k < len(params):
                    p = params[k]
                    if p == 0:
                        fg = bg = None
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = p
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        bg = p
                    elif p == 49:
                        bg = None
                    elif p in (38, 48):
                        k += 2 if k + 1 < len(params) and params[k + 1] == 5 else 4
                    k += 1
            i = j + 1
            continue
        if ch == "\n":
            rows.append(row)
            row = []
        elif ch >= " ":
            row.append(Cell(ch, fg, bg))
        i += 1
    rows.append(row)
    return rows


class Pane:
    """One tmux server with one 80x25 pane that runs run.sh in a test directory."""

    def __init__(self, name, workdir, width=80, height=25):
        self.socket = "tolv-e2e-%d-%s" % (os.getpid(), name)
        self.workdir = workdir
        self.tmux("new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height), "-c",
                  workdir, "sh " + shlex.quote(os.path.join(workdir, "run.sh")))

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                                capture_output=True, text=True, errors="replace")
        return result.stdout

    def lines(self):
        return self.tmux("capture-pane", "-p", "-t", "t").split("\n")

    def row(self, n):
        lines = self.lines()
        return lines[n] if n < len(lines) else ""

    def cells(self):
        return parse_capture(self.tmux("capture-pane", "-p", "-e", "-t", "t"))

    def title(self):
        return self.tmux("display", "-p", "-t", "t", "#{pane_title}").rstrip("\n")

    def wait(self, what, predicate, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s\ntitle: %r" %
                                     (what, "\n".join(self.lines()), self.title()))
            time.sleep(0.05)

    def wait_row(self, n, text, timeout=15.0):
        self.wait("row %d to hold %r" % (n, text), lambda: text in self.row(n), timeout)

    def wait_done(self, timeout=30.0):
        rc = os.path.join(self.workdir, "rc")
        self.wait("the program to end", lambda: os.path.exists(rc) and open(rc).read().strip(),
                  timeout)
        return int(open(rc).read())

    def close(self):
        self.tmux("kill-server")


def setup(name, ini, tolvane_args, redirect=""):
    """A test directory with city.ini and run.sh, which records the stty modes and the status."""
    workdir = tempfile.mkdtemp(prefix="tolv-%s-" % name)
    with open(os.path.join(workdir, "city.ini"), "w") as f:
        f.write(ini)
    command = " ".join(shlex.quote(a) for a in [ARGS.tolvane] + tolvane_args)
    with open(os.path.join(workdir, "run.sh"), "w") as f:
        # Each record is written under a temporary name and then renamed, so that a file that
        # exists is whole; the modes after the end are recorded before the status.
        f.write("stty -g > stty_before.tmp 2> stty_before.err; mv stty_before.tmp stty_before\n"
                "env LC_ALL=C.UTF-8 %s %s\n"
                "echo $? > rc.tmp\n"
                "stty -g > stty_after.tmp 2> stty_after.err; mv stty_after.tmp stty_after\n"
                "mv rc.tmp rc\n"
                "exec sleep 600\n" % (command, redirect))
    return workdir


def child(*options):
    return "-run:" + " ".join(["python3", ARGS.child] + list(options))


def settings(**keys):
    text = "[App's]\n" + "".join("%s=%s\n" % kv for kv in keys.items())
    return text + CITY


def stty_record(workdir, name, timeout=10.0):
    """The terminal modes that run.sh recorded in file name, once they are there."""
    path = os.path.join(workdir, name)
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError("no %s after %.0f s" % (name, timeout))
        time.sleep(0.05)
    with open(path) as f:
        modes = f.read().strip()
    with open(os.path.join(workdir, name + ".err")) as f:
        error = f.read().strip()
    assert modes, "stty -g gave nothing for %s: %r" % (name, error)
    return modes


def same_stty(workdir):
    before = stty_record(workdir, "stty_before")
    after = stty_record(workdir, "stty_after")
    assert before == after, "stty -g changed: %r -> %r" % (before, after)


def run_pane(name, ini, tolvane_args, body, redirect=""):
    workdir = setup(name, ini, tolvane_args, redirect)
    pane = Pane(name, workdir)
    try:
        body(pane, workdir)
    finally:
        pane.close()


def colors_at(pane, row, col, count):
    cells = pane.cells()[row]
    return [(c.char, c.fg, c.bg) for c in cells[col:col + count]]


# --- the tests -------------------------------------------------------------------------------

def test_status_line_text_column_and_colors():
    ini = settings(RefreshTime=200, MarginL="[;C:31", MarginR="]")

    def body(pane, workdir):
        line = "[North Bay->Moscow]"  # 19 characters centered on 35: column 26
        pane.wait_row(5, line)
        assert pane.row(5).index(line) == 26, pane.row(5)
        got = colors_at(pane, 5, 26, len(line))
        want = ([("[", 97, 44)] + [(ch, 92, 40) for ch in "North Bay->"] +
                [(ch, 93, 40) for ch in "Moscow"] + [("]", 93, 40)])
        assert got == want, "colors %r" % got
        # the child's own screen is untouched around the line
        assert pane.row(2)[30:60].rstrip() == "Link from     1:234/56", pane.row(2)
        assert pane.row(3)[44:53] == "2:5020/77", pane.row(3)
        pane.tmux("send-keys", "-t", "t", "-l", "abc")
        pane.wait_row(11, "keys: abc")
        pane.tmux("send-keys", "-t", "t", "q")
        assert pane.wait_done() == 3
        same_stty(workdir)
        text = "\n".join(pane.lines())
        assert FAREWELL in text, text

    run_pane("line", ini, [child("--node2", "1:234/56", "--node3", "2:5020/77", "--exit", "3")],
             body)


def test_center_modes():
    line = "North Bay->Moscow"  # 17 characters, XCenter 35
    for mode, column in ((1, 35), (2, 27), (3, 18)):
        ini = settings(RefreshTime=200, CenterMode=mode)

        def body(pane, workdir, column=column, mode=mode):
            pane.wait_row(5, line)
            assert pane.row(5).index(line) == column, "mode %d: %r" % (mode, pane.row(5))
            pane.tmux("send-keys", "-t", "t", "q")
            assert pane.wait_done() == 0
            same_stty(workdir)

        run_pane("center%d" % mode, ini,
                 [child("--node2", "1:234/56", "--node3", "2:5020/77")], body)


def test_caption_modes_follow_the_childs_title():
    expected = {1: "TOLVsecond", 2: "TOLV", 3: "secondTOLV", 0: "second"}
    for mode, title in expected.items():
        ini = settings(RefreshTime=200, Caption="TOLV", CaptionMode=mode)

        def body(pane, workdir, title=title, mode=mode):
            pane.wait("the title %r in mode %d" % (title, mode), lambda: pane.title() == title)
            if mode == 0:
                time.sleep(0.6)  # three refreshes: mode 0 must leave the title alone
                assert pane.title() == "second", pane.title()
            pane.tmux("send-keys", "-t", "t", "q")
            assert pane.wait_done() == 0

        run_pane("caption%d" % mode, ini,
                 [child("--node2", "1:234/56", "--title", "0:first", "--title", "700:second")],
                 body)


def test_exit_status_and_farewell():
    def body(pane, workdir):
        assert pane.wait_done() == 3
        lines = pane.lines()
        done = [i for i, l in enumerate(lines) if "child done" in l]
        bye = [i for i, l in enumerate(lines) if l == FAREWELL]
        assert done and bye and bye[0] == done[0] + 1, "\n".join(lines)
        same_stty(workdir)

    run_pane("exit3", settings(RefreshTime=200), [child("--life", "300", "--exit", "3")], body)


def test_exit_status_of_a_child_killed_by_a_signal():
    for number in (signal.SIGTERM, signal.SIGKILL):
        def body(pane, workdir, number=number):
            rc = pane.wait_done()
            assert rc == 128 + number, rc
            assert FAREWELL in "\n".join(pane.lines())
            same_stty(workdir)

        run_pane("signal%d" % number, settings(RefreshTime=200),
                 [child("--life", "300", "--signal", str(int(number)))], body)


def test_term_to_tolvane_reaches_the_child():
    def body(pane, workdir):
        info = os.path.join(workdir, "info")
        pane.wait_row(5, "North Bay")
        parent = int(open(info).read().split()[0])
        os.kill(parent, signal.SIGTERM)  # the Tolvane started in this pane
        assert pane.wait_done() == 128 + signal.SIGTERM
        assert FAREWELL not in "\n".join(pane.lines()), "a farewell after a signal"
        same_stty(workdir)

    run_pane("term", settings(RefreshTime=200),
             [child("--node2", "1:234/56", "--info", "info")], body)


def test_start_failures():
    cases = [
        ("missing program", {}, ["-run:/nonexistent/prog -x"],
         "Can't execute /nonexistent/prog -x "),
        ("not executable", {}, ["-run:./city.ini"], "Can't execute ./city.ini "),
        ("a directory that does not exist", {"CommandLine": "/bin/true", "AppDir": "/nonexistent"},
         [], "Can't execute /bin/true "),
        ("no program at all", {}, [], "Can't execute  "),
    ]
    for name, keys, tolvane_args, message in cases:
        # Standard output into a file: the exact bytes, no line feed, nothing else.
        workdir = setup("fail", settings(**keys), tolvane_args, redirect="> out.bin")
        pane = Pane("fail", workdir)
        try:
            assert pane.wait_done() == 255, name
            out = open(os.path.join(workdir, "out.bin"), "rb").read()
            assert out == message.encode(), "%s: %r" % (name, out)
            same_stty(workdir)
        finally:
            pane.close()
        # On the terminal: the message, the title untouched, the terminal as it was.
        workdir = setup("failtty", settings(Caption="TOLV", CaptionMode=2, **keys), tolvane_args)
        pane = Pane("failtty", workdir)
        try:
            title = pane.title()
            assert pane.wait_done() == 255, name
            assert message.rstrip() in "\n".join(pane.lines()), name
            assert FAREWELL not in "\n".join(pane.lines()), name
            assert pane.title() == title, name
            same_stty(workdir)
        finally:
            pane.close()


def test_nothing_is_drawn_before_the_first_refresh_time():
    ini = settings(RefreshTime=3000, Caption="TOLV", CaptionMode=2)

    def body(pane, workdir):
        rc = os.path.join(workdir, "rc")
        pane.wait_row(2, "1:234/56")
        first_title = pane.title()
        while not os.path.exists(rc):
            assert pane.row(5).strip() == "", pane.row(5)
            assert "TOLV" not in pane.title(), pane.title()
            time.sleep(0.05)
        assert pane.wait_done() == 0
        assert pane.row(5).strip() == ""
        assert pane.title() == first_title
        same_stty(workdir)

    run_pane("early", ini, [child("--node2", "1:234/56", "--life", "1000")], body)


def test_resize_reaches_the_child_and_the_model():
    def body(pane, workdir):
        pane.wait_row(5, "North Bay->Moscow")
        pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
        pane.wait_row(12, "size 30x100")
        pane.wait_row(5, "North Bay->Moscow")
        assert pane.row(5).index("North Bay->Moscow") == 27, pane.row(5)
        assert len(pane.lines()) >= 30
        pane.tmux("send-keys", "-t", "t", "q")
        assert pane.wait_done() == 0
        same_stty(workdir)

    run_pane("resize", settings(RefreshTime=200),
             [child("--node2", "1:234/56", "--node3", "2:5020/77")], body)


def test_a_scroll_leaves_no_copy_of_the_line():
    def body(pane, workdir):
        pane.wait_row(5, "North Bay->Moscow")
        # the child scrolls: its rows move up one, our line with them, and row 2 now shows the
        # second address alone
        pane.wait_row(5, "Moscow", timeout=15)
        pane.wait("the moved copy to be repaired",
                  lambda: "North" not in "\n".join(pane.lines()) and
                  pane.row(5).strip() == "Moscow")
        assert pane.row(4).strip() == "", pane.row(4)
        pane.tmux("send-keys", "-t", "t", "q")
        assert pane.wait_done() == 0

    run_pane("scroll", settings(RefreshTime=200),
             [child("--node2", "1:234/56", "--node3", "2:5020/77", "--scroll", "1500")], body)


def test_cells_that_a_shorter_line_leaves_keep_the_default_colors():
    def body(pane, workdir):
        pane.wait_row(5, "North Bay->Moscow")  # columns 27-43
        pane.wait("the line to shrink to the first place",
                  lambda: pane.row(5).strip() == "North Bay")
        start = pane.row(5).index("North Bay")
        row = pane.cells()[5]
        left = [(i, c.char, c.fg, c.bg) for i, c in enumerate(row)
                if not start <= i < start + 9 and (c.fg, c.bg) != (None, None)]
        assert not left, "cells outside the line not in the default colors: %r" % left
        pane.tmux("send-keys", "-t", "t", "q")
        assert pane.wait_done() == 0

    run_pane("defaults", settings(RefreshTime=200),
             [child("--node2", "1:234/56", "--node3", "2:5020/77", "--clear3", "1500")], body)


def test_output_not_a_terminal_is_relayed_only():
    def body(pane, workdir):
        pane.wait_row(2, "1:234/56")
        time.sleep(0.8)  # four refresh times: nothing may be drawn
        assert pane.row(5).strip() == "", pane.row(5)
        pane.tmux("send-keys", "-t", "t", "q")
        pane.wait("the end", lambda: FAREWELL in "\n".join(pane.lines()))
        assert pane.row(5).strip() == ""

    run_pane("pipe", settings(RefreshTime=200, Caption="TOLV", CaptionMode=2),
             [child("--node2", "1:234/56", "--node3", "2:5020/77")], body, redirect="| cat")


TESTS = [v for k, v in sorted(globals().items()) if k.startswith("test_")]


def run_tests(tests, pattern):
    """Runs each test whose name holds pattern, reports PASS or FAIL with its time, and goes on
    after a failure. Returns the exit status: 0 when none failed, 1 otherwise."""
    failed = 0
    for test in tests:
        if pattern not in test.__name__:
            continue
        start = time.monotonic()
        try:
            test()
            print("PASS %s (%.1f s)" % (test.__name__, time.monotonic() - start), flush=True)
        except Exception:  # noqa: BLE001 - report every failure and go on
            failed += 1
            print("FAIL %s\n%s" % (test.__name__, traceback.format_exc()), flush=True)
    print("%d failed" % failed)
    return 1 if failed else 0


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--tolvane", required=True)
    p.add_argument("--child", required=True)
    p.add_argument("-k", default="", help="run only the tests whose name holds this")
    ARGS = p.parse_args()
    ARGS.tolvane = os.path.abspath(ARGS.tolvane)
    ARGS.child = os.path.abspath(ARGS.child)
    return run_tests(TESTS, ARGS.k)


if __name__ == "__main__":
    sys.exit(main())
