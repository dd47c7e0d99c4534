#!/usr/bin/env python3
"""The relay under faults, end to end: each fault is a row of one table, run on a terminal of this
script's own (a pty whose reader can pause, whose open file can be made non-blocking, whose
standard input can be /dev/null, a file or closed, and whose program can be sent signals), or, for
a stop and continue, in a tmux pane beside the child alone.

With --program script the same rows run under script(1) instead, for comparison; the outcomes are
printed, not asserted."""
import argparse
import errno
import fcntl
import hashlib
import os
import pty
import re
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import termios
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "posix"))
import e2e_tmux as e2e  # noqa: E402

ARGS = None
FAREWELL = e2e.FAREWELL.encode()
# Everything Tolvane adds to the child's bytes (a drawing in one synchronized update, a title, the
# save and restore of the terminal's title, the cursor shown at a signal's end).
OURS = re.compile(rb"\x1b\[\?2026h.*?\x1b\[\?2026l|\x1b\]2;[^\x07]*\x07|\x1b\[2[23];0t|"
                  rb"\x1b\[\?25h", re.S)
TITLE = re.compile(rb"\x1b\]2;([^\x07]*)\x07")
CAPTION = "TOLV:"


def stty(path):
    with open(path, "rb") as tty:
        return subprocess.run(["stty", "-g"], stdin=tty, capture_output=True, text=True,
                              check=True).stdout.strip()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[1].split()[0] != "Z"
    except OSError:
        return False


def wait_file(path, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        assert time.monotonic() < deadline, "no %s after %.0f s" % (path, timeout)
        time.sleep(0.02)
    with open(path, "rb") as f:
        return f.read()


def fault_child(*options):
    return " ".join(["python3", ARGS.child] + list(options))


def command_line(child, workdir):
    if ARGS.program == "script":
        return ["script", "-qec", child, "/dev/null"]
    return [ARGS.tolvane, "-run:" + child]


class Terminal:
    """A pty of ours in its default (cooked) mode: its slave is the program's terminal."""

    def __init__(self, row, workdir):
        self.master, self.slave = pty.openpty()
        termios.tcsetwinsize(self.slave, (25, 80))
        self.path = os.ttyname(self.slave)
        self.before = stty(self.path)
        if row.get("nonblock"):
            # The flag is on the open file, shared with the program as its stdout and stdin.
            flags = fcntl.fcntl(self.slave, fcntl.F_GETFL)
            fcntl.fcntl(self.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        stdin = row.get("stdin", "tty")
        preexec = None
        if stdin == "tty":
            source = self.slave
        elif stdin == "closed":
            source = None
            preexec = lambda: os.close(0)  # noqa: E731
        else:
            source = open(os.path.join(workdir, stdin) if stdin != "/dev/null" else stdin, "rb")
        env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm-256color")
        self.proc = subprocess.Popen(command_line(row["child"], workdir), stdin=source,
                                     stdout=self.slave, stderr=self.slave, cwd=workdir, env=env,
                                     start_new_session=True, preexec_fn=preexec)
        if source not in (None, self.slave):
            source.close()
        self.output = bytearray()
        self.closed = False

    def read(self, timeout):
        if self.closed:
            time.sleep(timeout)
            return b""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.master, 1 << 16)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            data = b""
        self.output += data
        return data

    def hang_up(self):
        os.close(self.master)
        self.closed = True

    def run(self, row, timeout):
        """Reads until the program ends, pausing as the row says; returns the time it took."""
        start = time.monotonic()
        paused = False
        acted = False
        while self.proc.poll() is None:
            assert time.monotonic() - start < timeout, \
                "still running after %.0f s (%d bytes read)" % (timeout, len(self.output))
            if not paused and row.get("pause") and len(self.output) >= row.get("pause_at", 0):
                paused = True
                time.sleep(row["pause"])
            if not acted and row.get("act") and row["act"](self):
                acted = True
            self.read(0.05)
        while self.read(0.05):
            pass
        return time.monotonic() - start

    def finish(self):
        self.after = stty(self.path) if not self.closed else self.before
        os.close(self.slave)
        if not self.closed:
            os.close(self.master)


# --- what a row does while it runs ------------------------------------------------------------

def send_signal(number):
    """Once the child runs: the signal to the program (Tolvane or script)."""
    def act(term):
        if not os.path.exists(os.path.join(term.workdir, "pid")) or len(term.output) == 0:
            return False
        time.sleep(0.3)  # a refresh or two drawn
        term.child_pid = int(wait_file(os.path.join(term.workdir, "pid")))
        os.kill(term.proc.pid, number)
        return True
    return act


def stop_and_continue(number, times):
    """Once the child runs: the stop signal to the program, then SIGCONT, the times given."""
    def act(term):
        if not os.path.exists(os.path.join(term.workdir, "pid")) or len(term.output) == 0:
            return False
        for _ in range(times):
            time.sleep(0.3)
            os.kill(term.proc.pid, number)
            time.sleep(0.2)
            os.kill(term.proc.pid, signal.SIGCONT)
        return True
    return act


def signal_while_full(number):
    """Once the flood runs: the terminal left unread until it is full, the signal sent, and the
    terminal read again only after a while (longer than a write to a full one is waited for)."""
    def act(term):
        if not os.path.exists(os.path.join(term.workdir, "pid")) or len(term.output) == 0:
            return False
        time.sleep(0.5)
        os.kill(term.proc.pid, number)
        time.sleep(1.5)
        return True
    return act


def hang_up_after(count):
    def act(term):
        if len(term.output) < count:
            return False
        term.child_pid = int(wait_file(os.path.join(term.workdir, "pid")))
        term.hang_up()
        return True
    return act


# --- what a row expects afterwards ------------------------------------------------------------

def digest_matches(term, workdir):
    text = bytes(term.output)
    tail = text.rfind(b"\r\n" + FAREWELL)
    body = OURS.sub(b"", text[:tail] if tail >= 0 else text)
    got = hashlib.sha256(body).hexdigest()
    expected = wait_file(os.path.join(workdir, "digest")).decode()
    return got == expected, "sha256 %s, the child's %s (%d bytes read)" % (
        got[:12], expected[:12], len(body))


def output_holds(piece, times=1):
    def check(term, workdir):
        n = bytes(term.output).count(piece)
        return n >= times, "%r %d times" % (piece, n)
    return check


def every_title_has_the_caption(term, workdir):
    titles = [m.group(1) for m in TITLE.finditer(term.output)]
    plain = [t for t in titles if not t.startswith(CAPTION.encode())]
    # The child's own titles pass once each; a second copy of one was sent by Tolvane.
    copies = {t: plain.count(t) for t in set(plain)}
    ours = len(titles) - len(plain) + sum(n - 1 for n in copies.values())
    lacking = sum(n - 1 for n in copies.values()) + sum(
        1 for t in plain if not t.startswith(b"child-"))
    captioned = len(titles) - len(plain)
    return lacking == 0 and captioned > 0, "%d titles of ours, %d with the caption" % (
        ours, captioned)


# What the child of --modes turns on, and the bytes that turn each off again.
MODES_SET = b"\x1b[?1049h\x1b[?1000h\x1b[?1006h\x1b[?2004h\x1b[?1h\x1b=\x1b[?25l\x1b[3;20r"
MODES_OFF = (b"\x1b[?1049l", b"\x1b[?1000l", b"\x1b[?1006l", b"\x1b[?2004l", b"\x1b[?1l",
             b"\x1b>", b"\x1b[r", b"\x1b[0m", b"\x1b[?25h")


def modes_left(term, workdir):
    """After the child set its modes, every one is turned off again, the region reset last but
    for the pen and the cursor."""
    text = bytes(term.output)
    after = text[text.find(MODES_SET) + len(MODES_SET):] if MODES_SET in text else b""
    missing = [piece for piece in MODES_OFF if piece not in after]
    return bool(after) and not missing, "modes left on: %r" % missing if missing else \
        "every mode turned off"


def modes_back(term, workdir):
    """After a stop and continue the child's modes are set again behind the ones turned off."""
    text = bytes(term.output)
    after = text[text.find(MODES_SET) + len(MODES_SET):] if MODES_SET in text else b""
    left = after.rfind(b"\x1b[?1049l")
    back = after[left:] if left >= 0 else b""
    pieces = (b"\x1b[?1049h", b"\x1b[?1000h", b"\x1b[?1006h", b"\x1b[?2004h", b"\x1b[?1h",
              b"\x1b=", b"\x1b[3;20r")
    missing = [piece for piece in pieces if piece not in back]
    return left >= 0 and not missing, "modes not set again: %r" % missing if missing else \
        "the modes set again"


def titles_balanced(term, workdir):
    pushes = bytes(term.output).count(b"\x1b[22;0t")
    pops = bytes(term.output).count(b"\x1b[23;0t")
    return pushes == pops and pushes > 0, "%d title pushes, %d pops" % (pushes, pops)


def child_gone(term, workdir):
    pid = getattr(term, "child_pid", 0)
    deadline = time.monotonic() + 5
    while pid and alive(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return not (pid and alive(pid)), "child %d %s" % (pid, "alive" if alive(pid) else "gone")


def signal_name(number):
    if number > signal.SIGRTMIN:
        return "SIGRTMIN+%d" % (number - signal.SIGRTMIN)
    return signal.Signals(number).name


def ini(**keys):
    return "[App's]\n" + "".join("%s=%s\n" % kv for kv in keys.items()) + e2e.CITY


FLOOD = 5 * 1000 * 1000


def table():
    return [
        dict(name="5 MB through a non-blocking terminal that pauses 1.5 s",
             child=fault_child("--flood", str(FLOOD), "--digest", "digest"), nonblock=True,
             pause=1.5, pause_at=1, status=0, farewell=True, checks=[digest_matches], timeout=60),
        dict(name="cat with standard input from /dev/null", child="cat", stdin="/dev/null",
             status=0, farewell=True, timeout=10),
        dict(name="cat with standard input closed", child="cat", stdin="closed", status=0,
             farewell=True, timeout=10),
        dict(name="cat with standard input from a file", child="cat", stdin="input.txt", status=0,
             farewell=True, timeout=10, checks=[output_holds(b"first line\r", 2),
                                                        output_holds(b"no line end", 2)]),
        dict(name="the terminal closed during a flood",
             child=fault_child("--pid", "pid", "--flood", str(50 << 20)), act=hang_up_after(1 << 16),
             status=128 + signal.SIGHUP, timeout=20, checks=[child_gone], modes=False),
        dict(name="titles set just before refreshes keep the caption",
             child=fault_child("--titles", "60", "--gap", "60"),
             ini=ini(RefreshTime=100, Caption=CAPTION, CaptionMode=1), status=0, farewell=True,
             timeout=30, checks=[every_title_has_the_caption], tolvane_only=True),
    ] + [
        # Each signal that ends the program, with the modes compared; the four forwarded ones reach
        # the child first.
        dict(name=signal_name(number),
             child=fault_child("--pid", "pid", "--life", "20000"), act=send_signal(number),
             status=-number, farewell=False, timeout=15,
             checks=[child_gone, output_holds(b"\x1b[?25h\x1b[23;0t")])
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                       signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGXCPU,
                       signal.SIGXFSZ, signal.SIGPROF, signal.SIGRTMIN + 2)
    ] + [
        # A forwarded signal that the child ignores: the child ends by itself, and so do we.
        dict(name="%s ignored by the child" % signal_name(number),
             child=fault_child("--pid", "pid", "--ignore", "%d,%d" % (signal.SIGINT, signal.SIGTERM),
                               "--life", "3000"),
             act=send_signal(number), status=0, farewell=True, timeout=15)
        for number in (signal.SIGTERM, signal.SIGINT)
    ] + [
        # An ending signal, forwarded or not, with the child's screen modes on.
        dict(name="%s with the child's modes on" % signal_name(number),
             child=fault_child("--pid", "pid", "--modes", "--life", "20000"),
             act=send_signal(number), status=-number, farewell=False, timeout=15,
             checks=[modes_left, output_holds(b"\x1b[?25h\x1b[23;0t")])
        for number in (signal.SIGTERM, signal.SIGUSR1)
    ] + [
        dict(name="SIGSTOP and SIGCONT twice", child=fault_child("--pid", "pid", "--life", "3000"),
             act=stop_and_continue(signal.SIGSTOP, 2), status=0, farewell=True, timeout=15,
             checks=[titles_balanced]),
        # Without a shell of job control the stop is discarded and the terminal taken back at once.
        dict(name="SIGTSTP with the child's modes on",
             child=fault_child("--pid", "pid", "--modes", "--life", "3000"),
             act=stop_and_continue(signal.SIGTSTP, 1), status=0, farewell=True, timeout=15,
             checks=[modes_back, titles_balanced]),
    ] + [
        # The terminal full when the signal comes: what puts it back waits behind the queue.
        dict(name="%s while the terminal is full" % signal_name(number),
             child=fault_child("--pid", "pid", "--flood", str(50 << 20)), nonblock=True,
             act=signal_while_full(number), status=-number, timeout=20,
             checks=[output_holds(b"\x1b[?25h\x1b[23;0t")])
        for number in (signal.SIGUSR1, signal.SIGALRM)
    ]


def run_pty_row(row):
    workdir = tempfile.mkdtemp(prefix="tolv-relay-")
    with open(os.path.join(workdir, "city.ini"), "w") as f:
        f.write(row.get("ini", ini(RefreshTime=100)))
    with open(os.path.join(workdir, "input.txt"), "wb") as f:
        f.write(b"first line\nsecond line\nno line end")
    term = Terminal(row, workdir)
    term.workdir = workdir
    try:
        took = term.run(row, row["timeout"])
    finally:
        term.proc.kill() if term.proc.poll() is None else None
        term.finish()
    status = term.proc.returncode
    tail = bytes(term.output[-200:])
    faults = []
    if status != row["status"]:
        faults.append("status %d, not %d" % (status, row["status"]))
    if "farewell" in row and (FAREWELL in tail) != row["farewell"]:
        faults.append("farewell %s" % ("written" if FAREWELL in tail else "missing"))
    if row.get("modes", True) and term.before != term.after:
        faults.append("stty -g %s -> %s" % (term.before, term.after))
    notes = []
    for check in row.get("checks", []):
        ok, note = check(term, workdir)
        notes.append(note)
        if not ok:
            faults.append(note)
    return faults, "status %d, %.2f s, %d bytes; %s" % (status, took, len(term.output),
                                                         "; ".join(notes))


# --- stop and continue in tmux ----------------------------------------------------------------

def stop_script(workdir, command):
    """run.sh with job control, as an interactive shell has it: the program runs as a job that
    can stop, and fg continues it once the test says so."""
    with open(os.path.join(workdir, "run.sh"), "w") as f:
        f.write("set -m\n"
                "stty -g > stty_before\n"
                "env LC_ALL=C.UTF-8 %s\n"
                "echo \"Stopped, status $?\"\n"
                "stty -g > stty_stopped.tmp; mv stty_stopped.tmp stty_stopped\n"
                "while [ ! -e go ]; do sleep 0.05; done\n"
                "fg > /dev/null\n"
                "echo $? > rc.tmp\n"
                "stty -g > stty_after; mv rc.tmp rc\n"
                "exec sleep 600\n" % command)


def screen_without_row(lines, row):
    return [line.rstrip() for i, line in enumerate(lines[:25]) if i != row]


def run_stop_row(row):
    number = row["stop"]
    child = ["python3", ARGS.screen_child, "--node2", "1:234/56", "--info", "info",
             "--life", "60000"]
    # The child alone, with the same keys typed.
    alone_dir = tempfile.mkdtemp(prefix="tolv-alone-")
    with open(os.path.join(alone_dir, "run.sh"), "w") as f:
        f.write("exec %s\n" % " ".join(shlex.quote(a) for a in child))
    alone = e2e.Pane("alone%d" % number, alone_dir)
    workdir = tempfile.mkdtemp(prefix="tolv-stop-")
    with open(os.path.join(workdir, "city.ini"), "w") as f:
        f.write(ini(RefreshTime=100))
    if ARGS.program == "script":
        command = "script -qec %s /dev/null" % shlex.quote(" ".join(child))
    else:
        command = "%s %s" % (shlex.quote(ARGS.tolvane), shlex.quote("-run:" + " ".join(child)))
    stop_script(workdir, command)
    pane = e2e.Pane("stop%d" % number, workdir)
    faults = []
    try:
        alone.wait_row(10, "ready")
        pane.wait_row(10, "ready")
        if ARGS.program == "tolvane":
            pane.wait_row(5, "North Bay")
        program = int(wait_file(os.path.join(workdir, "info")).split()[0])
        os.kill(program, number)
        stopped = wait_file(os.path.join(workdir, "stty_stopped")).decode().strip()
        before = wait_file(os.path.join(workdir, "stty_before")).decode().strip()
        if number == signal.SIGTSTP and stopped != before:
            faults.append("stopped with the terminal raw")
        pane.wait("the shell's text", lambda: any("Stopped" in line for line in pane.lines()))
        open(os.path.join(workdir, "go"), "w").close()
        time.sleep(0.5)
        for pane_ in (alone, pane):
            pane_.tmux("send-keys", "-t", "t", "-l", "ab")  # no Enter: a cooked terminal holds it
        try:
            pane.wait_row(11, "keys: ab", timeout=5)
        except AssertionError:
            faults.append("keys do not reach the child without Enter")
        alone.wait_row(11, "keys: ab")
        if ARGS.program == "tolvane":
            try:
                pane.wait_row(5, "North Bay", timeout=5)
            except AssertionError:
                faults.append("no status line after the continue")
        got = screen_without_row(pane.lines(), 5)
        want = screen_without_row(alone.lines(), 5)
        differ = [i for i, (a, b) in enumerate(zip(got, want)) if a != b]
        if differ:
            faults.append("%d rows differ from the child alone, first %r vs %r" % (
                len(differ), got[differ[0]], want[differ[0]]))
        for pane_ in (alone, pane):
            pane_.tmux("send-keys", "-t", "t", "q")
        status = pane.wait_done(timeout=10) if not faults else -1
        if not faults and status != 0:
            faults.append("status %d" % status)
        after = wait_file(os.path.join(workdir, "stty_after")).decode().strip()
        if not faults and after != before:
            faults.append("stty -g changed at the end")
        return faults, "%d of 24 rows as the child alone shows them" % (24 - len(differ))
    finally:
        pane.close()
        alone.close()


STOPS = [
    dict(name="SIGTSTP, then fg", stop=signal.SIGTSTP),
    dict(name="SIGSTOP, then fg", stop=signal.SIGSTOP),
]


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--tolvane", required=True)
    p.add_argument("--child", required=True, help="fault_child.py")
    p.add_argument("--screen-child", required=True, help="the POSIX tests' screen_child.py")
    p.add_argument("--program", choices=("tolvane", "script"), default="tolvane")
    p.add_argument("-k", default="", help="run only the rows whose name holds this")
    ARGS = p.parse_args()
    ARGS.tolvane = os.path.abspath(ARGS.tolvane)
    ARGS.child = os.path.abspath(ARGS.child)
    ARGS.screen_child = os.path.abspath(ARGS.screen_child)
    rows = [(row, run_pty_row) for row in table()] + [(row, run_stop_row) for row in STOPS]
    failed = 0
    for row, run in rows:
        if ARGS.k not in row["name"] or (ARGS.program == "script" and row.get("tolvane_only")):
            continue
        try:
            faults, note = run(row)
        except Exception:  # noqa: BLE001 - report every row and go on
            faults, note = [traceback.format_exc()], "an error"
        failed += 1 if faults else 0
        print("%s %s: %s%s" % ("FAIL" if faults else "PASS", row["name"], note,
                               "".join("\n    " + f for f in faults)), flush=True)
    print("%d failed" % failed)
    return 0 if ARGS.program == "script" or not failed else 1


if __name__ == "__main__":
    sys.exit(main())
