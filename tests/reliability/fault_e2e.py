#!/usr/bin/env python3
"""Fault tests of the real program on POSIX: the child killed or gone early, signals to Tolvane,
a flood of output while the status line redraws, a large paste, resize storms, bad settings and
control characters in settings text. Terminal tests run in tmux servers of their own (the helpers
of the POSIX end-to-end tests); the byte-exact ones run Tolvane on a pty of this script's own."""
import argparse
import errno
import hashlib
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "posix"))
import e2e_tmux as e2e  # noqa: E402

ARGS = None
FAREWELL = e2e.FAREWELL
# Everything Tolvane adds to the child's bytes: a drawing in one synchronized update, a title, the
# save of the terminal's title at the start and its restore at the end (then the farewell line).
OURS = re.compile(rb"\x1b\[\?2026h.*?\x1b\[\?2026l|\x1b\]2;[^\x07]*\x07|\x1b\[2[23];0t", re.S)
FAREWELL_LINE = b"\n" + FAREWELL.encode() + b"\n"


def child(*options):
    return "-run:" + " ".join(["python3", ARGS.child] + list(options))


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError as e:
        return e.errno == errno.EPERM
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[1].split()[0] != "Z"
    except OSError:
        return True


def read_file(path, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError("no %s after %.0f s" % (path, timeout))
        time.sleep(0.02)
    with open(path, "rb") as f:
        return f.read()


class PtyRun:
    """Tolvane on a pty of ours, raw, rows x cols; every byte it writes is read here."""

    def __init__(self, args, workdir, rows=25, cols=80):
        self.master, slave = pty.openpty()
        termios.tcsetwinsize(slave, (rows, cols))
        tty.setraw(slave)
        env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm-256color")
        self.proc = subprocess.Popen([ARGS.tolvane] + args, stdin=slave, stdout=slave,
                                     stderr=slave, cwd=workdir, env=env, start_new_session=True)
        os.close(slave)

    def read_some(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        try:
            return os.read(self.master, 1 << 16)
        except OSError as e:
            if e.errno == errno.EIO:
                return None  # every slave is closed
            raise

    def write(self, data):
        view = memoryview(data)
        while view:
            _, ready, _ = select.select([], [self.master], [], 10)
            assert ready, "Tolvane takes no more input"
            view = view[os.write(self.master, view[:4096]):]
            self.read_some(0)  # keep its output flowing meanwhile

    def finish(self, timeout):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            assert time.monotonic() < deadline, "Tolvane did not end"
            if self.read_some(0.2) is None:
                break
        rc = self.proc.wait(timeout=max(1.0, deadline - time.monotonic()))
        os.close(self.master)
        return rc


class Stripper:
    """Hashes the output with Tolvane's own bursts taken out, as it arrives."""

    def __init__(self):
        self.digest = hashlib.sha256()
        self.pending = b""
        self.total = 0
        self.bursts = 0

    def feed(self, data):
        self.total += len(data)
        self.pending += data
        last = 0
        for m in OURS.finditer(self.pending):
            self.digest.update(self.pending[last:m.start()])
            last = m.end()
            self.bursts += 1
        rest = self.pending[last:]
        start = rest.rfind(b"\x1b")
        keep = len(rest) - start if start >= 0 and len(rest) - start < 1 << 16 else 0
        keep = max(keep, min(len(rest), 64))  # the farewell may be coming
        self.digest.update(rest[:len(rest) - keep])
        self.pending = rest[len(rest) - keep:]

    def hexdigest(self):
        if self.pending.endswith(FAREWELL_LINE):
            self.pending = self.pending[:-len(FAREWELL_LINE)]
        self.digest.update(self.pending)
        self.pending = b""
        return self.digest.hexdigest()


def ini_dir(ini):
    workdir = tempfile.mkdtemp(prefix="tolv-rel-")
    with open(os.path.join(workdir, "city.ini"), "wb") as f:
        f.write(ini.encode() if isinstance(ini, str) else ini)
    return workdir


# --- the tests -------------------------------------------------------------------------------

def test_child_killed_by_kill_and_segv():
    for number in (signal.SIGKILL, signal.SIGSEGV):
        def body(pane, workdir, number=number):
            rc = pane.wait_done()
            assert rc == 128 + number, (rc, pane.lines())
            assert FAREWELL in "\n".join(pane.lines())
            e2e.same_stty(workdir)

        e2e.run_pane("kill%d" % number, e2e.settings(RefreshTime=100),
                     [child("--life", "400", "--signal", str(int(number)))], body)


def test_signals_to_tolvane_restore_the_terminal_and_end_the_child():
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        def body(pane, workdir, number=number):
            pane.wait_row(5, "North Bay")
            pid = int(read_file(os.path.join(workdir, "pid")))
            tolvane = int(subprocess.run(["ps", "-o", "ppid=", "-p", str(pid)],
                                         capture_output=True, text=True).stdout)
            os.kill(tolvane, number)
            assert pane.wait_done() == 128 + number
            e2e.same_stty(workdir)
            pane.wait("the child to be gone", lambda: not alive(pid), timeout=5)

        e2e.run_pane("sig%d" % number, e2e.settings(RefreshTime=100),
                     [child("--life", "20000", "--pid", "pid")], body)


def test_child_closing_its_terminal_or_ending_at_once():
    cases = [("close", ["--close", "--exit", "4", "--life", "300"], 4),
             ("at once", ["--quiet", "--exit", "6"], 6)]
    for name, options, status in cases:
        def body(pane, workdir, status=status):
            assert pane.wait_done() == status
            assert FAREWELL in "\n".join(pane.lines())
            e2e.same_stty(workdir)

        e2e.run_pane(name.replace(" ", ""), e2e.settings(RefreshTime=100),
                     [child(*options)], body)


def test_flood_reaches_the_terminal_byte_for_byte():
    size = ARGS.flood_mb << 20
    workdir = ini_dir(e2e.settings(RefreshTime=100))
    run = PtyRun([child("--flood", str(size), "--digest", "digest")], workdir)
    stripper = Stripper()
    start = time.monotonic()
    while True:
        data = run.read_some(1.0)
        if data is None:
            break
        if data:
            stripper.feed(data)
        elif run.proc.poll() is not None:
            break
    rc = run.finish(10)
    seconds = time.monotonic() - start
    assert rc == 0, rc
    expected = read_file(os.path.join(workdir, "digest")).decode()
    got = stripper.hexdigest()
    print("  flood: %d MB written, %d bytes read, %d bursts taken out, %.1f s" %
          (ARGS.flood_mb, stripper.total, stripper.bursts, seconds), flush=True)
    assert stripper.bursts > 0, "no status line drawn during the flood"
    assert got == expected, "the terminal got other bytes than the child wrote"


def test_paste_reaches_the_child_intact():
    size = 1 << 20
    text = (bytes(range(0x20, 0x7f)) + "ÄÖüß\t".encode() + b"\r") * (size // 105 + 1)
    text = text[:size]
    workdir = ini_dir(e2e.settings(RefreshTime=100))
    run = PtyRun([child("--record", str(size), "--into", "got")], workdir)
    seen = b""
    deadline = time.monotonic() + 10
    while b"ready" not in seen:
        assert time.monotonic() < deadline, "the child did not start"
        seen += run.read_some(0.2) or b""
    run.write(text)
    got = read_file(os.path.join(workdir, "got"), timeout=30)
    assert run.finish(10) == 0
    assert hashlib.sha256(got).hexdigest() == hashlib.sha256(text).hexdigest(), \
        "%d bytes reached the child of %d" % (len(got), len(text))


def test_resize_storm():
    def body(pane, workdir):
        pane.wait_row(5, "North Bay->Moscow")
        sizes = [(60 + i % 7 * 10, 15 + i % 5 * 4) for i in range(50)]
        start = time.monotonic()
        for cols, rows in sizes:
            pane.tmux("resize-window", "-t", "t", "-x", str(cols), "-y", str(rows))
        took = time.monotonic() - start
        pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
        pane.wait_row(12, "size 30x100")
        pane.wait("the line at the new center",
                  lambda: pane.row(5).find("North Bay->Moscow") == 27)
        pane.tmux("send-keys", "-t", "t", "q")
        assert pane.wait_done() == 0
        e2e.same_stty(workdir)
        print("  resize storm: 50 sizes in %.2f s" % took, flush=True)

    e2e.run_pane("storm", e2e.settings(RefreshTime=100),
                 [e2e.child("--node2", "1:234/56", "--node3", "2:5020/77")], body)


def run_plain(args, workdir, timeout=15):
    """Tolvane with its output into a pipe: the status, the output, and the time it took."""
    start = time.monotonic()
    result = subprocess.run([ARGS.tolvane] + args, cwd=workdir, capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=timeout)
    return result.returncode, result.stdout, time.monotonic() - start


def test_bad_settings_end_as_designed():
    workdir = ini_dir(e2e.settings(RefreshTime=100))
    os.mkfifo(os.path.join(workdir, "fifo.ini"))
    os.mkdir(os.path.join(workdir, "dir.ini"))
    with open(os.path.join(workdir, "binary.ini"), "wb") as f:
        f.write(bytes(range(256)) * 4096)
    with open(os.path.join(workdir, "long.ini"), "wb") as f:
        f.write(b"[App's]\nRefreshTime=100\nCaption=" + b"x" * (10 << 20) + b"\n")
    with open(os.path.join(workdir, "locked.ini"), "w") as f:
        f.write("[App's]\nRefreshTime=100\n")
    os.chmod(os.path.join(workdir, "locked.ini"), 0)
    with open(os.path.join(workdir, "add.ini"), "w") as f:
        f.write("[App's]\nAddIniFile=./locked.ini\nRefreshTime=100\n")
    huge = "x" * 2600
    with open(os.path.join(workdir, "wide.ini"), "w") as f:
        f.write("[App's]\n" + "".join("%s=%s\n" % (k, huge) for k in (
            "MarginL", "MarginR", "Divider", "Caption", "AddIniFile", "AppDir")) +
            "DispHdrNodeX=99999\nXCenter=-99999\nRefreshTime=100\n[City]\n1:2/3=" + huge + "\n")
    with open(os.path.join(workdir, "times.ini"), "w") as f:
        f.write("[App's]\nRefreshTime=-5\n")
    with open(os.path.join(workdir, "forever.ini"), "w") as f:
        f.write("[App's]\nRefreshTime=99999999999\n")
    done = ["-run:python3 %s --quiet --exit 7" % ARGS.child]
    cases = [
        ("a FIFO as the settings file", ["-ini:./fifo.ini"] + done, 7),
        ("a directory as the settings file", ["-ini:./dir.ini"] + done, 7),
        ("a binary settings file", ["-ini:./binary.ini"] + done, 7),
        ("a 10 MB line", ["-ini:./long.ini"] + done, 7),
        ("an unreadable additional file", ["-ini:./add.ini"] + done, 7),
        ("values at ten times their fields", ["-ini:./wide.ini"] + done, 7),
        ("a negative refresh time", ["-ini:./times.ini"] + done, 7),
        ("a huge refresh time", ["-ini:./forever.ini"] + done, 7),
        ("an option at ten times its field", ["-ini:./" + "y" * 2600] + done, 7),
        ("a directory as the program", ["-ini:./city.ini", "-run:" + workdir], 255),
        ("a program that is no executable", ["-ini:./city.ini", "-run:./city.ini"], 255),
        ("an empty program", ["-ini:./city.ini", "-run:"], 255),
    ]
    for name, args, status in cases:
        rc, out, took = run_plain(args, workdir)
        assert rc == status, "%s: status %d, output %r" % (name, rc, out[:200])
        if status == 255:
            assert out.startswith(b"Can't execute "), "%s: %r" % (name, out[:200])
        print("  %s: status %d in %.2f s" % (name, rc, took), flush=True)


def test_settings_text_never_reaches_the_terminal_as_controls():
    nasty = "\x1b[31m\x07\x1b]0;owned\x07\x9b2J\x1bP+q\x1b\\\x0e\x08\r\x0b\x0c\x7f"
    ini = ("[App's]\nRefreshTime=100\nCaptionMode=2\nCaption=" + nasty + "T\n" +
           "MarginL=" + nasty + "<\nMarginR=>" + nasty + "\nDivider=|" + nasty + "|\n" +
           "[City]\n1:234/56=North" + nasty + "Bay\n2:5020/*=Mos" + nasty + "cow\n")
    workdir = ini_dir(ini.encode("latin-1"))
    run = PtyRun([child("--life", "1200")], workdir)
    output = b""
    while True:
        data = run.read_some(1.0)
        if data is None:
            break
        output += data
        if run.proc.poll() is not None and not data:
            break
    run.finish(10)
    bursts = [m.group(0) for m in OURS.finditer(output)]
    assert any(b"Mos" in b and "←".encode() in b for b in bursts), "no status line: %r" % bursts
    assert any(b.startswith(b"\x1b]2;") for b in bursts), "no title set"
    allowed = re.compile(rb"\x1b\[[0-9;?]*[HmhlJt]|\x1b[78()]B?|\x1b\]2;|\x07$")
    for burst in bursts:
        text = allowed.sub(b"", burst)
        for byte in text:
            assert byte >= 0x20 and byte != 0x7f, \
                "control byte %#x of settings text in %r" % (byte, burst)


def test_an_unchanged_status_line_writes_nothing():
    """Once the status line is drawn, a child that writes nothing more gets nothing written to its
    terminal: not the same line again, not a cursor hidden and shown, not the same title."""
    workdir = ini_dir(e2e.settings(RefreshTime=100))
    run = PtyRun([child("--life", "6000")], workdir)
    seen = b""
    deadline = time.monotonic() + 10
    while b"\x1b[?2026h" not in seen:
        assert time.monotonic() < deadline, "the status line was never drawn"
        data = run.read_some(0.2)
        assert data is not None, "Tolvane ended early"
        seen += data
    settle = time.monotonic() + 0.5  # the drawing's own tail
    while time.monotonic() < settle:
        run.read_some(0.05)
    idle = b""
    quiet_until = time.monotonic() + 3.0  # 30 refresh times
    while time.monotonic() < quiet_until:
        data = run.read_some(0.1)
        if data:
            idle += data
    run.proc.send_signal(signal.SIGTERM)
    run.finish(10)
    print("  idle: %d bytes written in 3 s at RefreshTime=100" % len(idle), flush=True)
    assert idle == b"", "written while idle: %r" % idle[:200]


def test_output_that_hung_or_crashed_the_model_ends_in_time():
    """Two byte streams that hung or crashed the screen model, each on the window it needed: a REP
    behind a zero-width character with sixteen separators and a private marker, and wide
    characters on a window of one column. Tolvane relays them and ends with the child."""
    streams = [
        (24, 80, b"\xe2\x80\x8b\x1b[" + b";" * 16 + b"?b" + b"after\r\n"),
        (5, 1, b"\xe6\x97\xa5\xe6\x97\xa5\x1b[3b\xf0\x9f\x98\x80x\r\n\xef\xbc\xa1"),
    ]
    for rows, cols, data in streams:
        workdir = ini_dir(e2e.settings(RefreshTime=100))
        with open(os.path.join(workdir, "bytes"), "wb") as f:
            f.write(data)
        writer = "import os,time; os.write(1, open('bytes','rb').read()); time.sleep(0.5)"
        run = PtyRun(['-run:python3 -c "%s"' % writer], workdir, rows=rows, cols=cols)
        seen = b""
        deadline = time.monotonic() + 20
        while run.proc.poll() is None and time.monotonic() < deadline:
            data_read = run.read_some(0.1)
            if data_read is None:
                # Its terminal is closed: the program is ending. The kernel closes the files of
                # a process before its end can be waited for; wait for that, to the same deadline.
                try:
                    run.proc.wait(timeout=max(0.0, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    pass
                break
            seen += data_read or b""
        ended = run.proc.poll() is not None
        if not ended:
            run.proc.kill()
        rc = run.finish(10)
        print("  %dx%d: ended %s, status %s, %d bytes relayed" % (rows, cols, ended, rc, len(seen)),
              flush=True)
        assert ended, "Tolvane hung on %r at %dx%d" % (data, rows, cols)
        assert rc == 0, "Tolvane ended with %s on %r at %dx%d" % (rc, data, rows, cols)


TESTS = [v for k, v in sorted(globals().items()) if k.startswith("test_")]


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--tolvane", required=True)
    p.add_argument("--child", required=True, help="fault_child.py")
    p.add_argument("--screen-child", required=True, help="the POSIX tests' screen_child.py")
    p.add_argument("--flood-mb", type=int, default=20, help="size of the flood in MB")
    p.add_argument("-k", default="", help="run only the tests whose name holds this")
    ARGS = p.parse_args()
    ARGS.tolvane = os.path.abspath(ARGS.tolvane)
    ARGS.child = os.path.abspath(ARGS.child)
    e2e.ARGS = argparse.Namespace(tolvane=ARGS.tolvane,
                                  child=os.path.abspath(ARGS.screen_child))
    return e2e.run_tests(TESTS, ARGS.k)


if __name__ == "__main__":
    sys.exit(main())
