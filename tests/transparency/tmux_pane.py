"""One child in its own tmux server: start it, send it keys, take snapshots of its pane.

Every pane gets its own server (-L socket, -f /dev/null), so nothing is shared between two panes
but the machine. A snapshot is taken with one tmux client call (the capture and the pane's state
together), so the screen and the cursor of one snapshot belong to the same moment.
"""

import fcntl
import os
import struct
import subprocess
import termios
import time

import screen_grid

# Pane state compared besides the cells, in the order display-message prints it; the title goes
# last because it may hold any character.
STATE_FORMATS = [
    "cursor_x", "cursor_y", "cursor_flag", "alternate_on", "insert_flag", "origin_flag",
    "wrap_flag", "keypad_flag", "keypad_cursor_flag", "mouse_any_flag", "mouse_sgr_flag",
    "scroll_region_upper", "scroll_region_lower", "pane_dead",
]
SEPARATOR = "\x1f|"


class Snapshot:
    def __init__(self, raw, rows, cols):
        self.raw = raw
        capture, _, state = raw.rpartition("\n@@state@@")
        fields = state.strip("\n").split(SEPARATOR)
        self.state = dict(zip(STATE_FORMATS, fields[:len(STATE_FORMATS)]))
        self.title = fields[len(STATE_FORMATS)] if len(fields) > len(STATE_FORMATS) else ""
        self.grid = screen_grid.parse_capture(capture, rows, cols)

    def __eq__(self, other):
        return isinstance(other, Snapshot) and self.raw == other.raw

    def cursor(self):
        return int(self.state.get("cursor_y", -1)), int(self.state.get("cursor_x", -1))


class TmuxPane:
    def __init__(self, name, rows, cols, env, client_env):
        self.socket = "tolvane-transparency-%d-%s" % (os.getpid(), name)
        self.rows = rows
        self.cols = cols
        self.env = env  # the child's whole environment
        self.client_env = client_env  # the environment of the tmux client calls
        self.started = False
        self.tree = None  # the pane's processes, as idle() last listed them
        self.tree_taken = 0.0

    def _tmux(self, *args, check=True):
        done = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=self.client_env, check=False)
        if check and done.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args[:2]),
                                                        done.stderr.decode(errors="replace")))
        return done.stdout.decode("utf-8", errors="replace")

    def start(self, argv, cwd):
        """Starts argv under env -i with the pane's environment, in a rows x cols pane."""
        command = ["env", "-i"] + ["%s=%s" % kv for kv in sorted(self.env.items())] + argv
        self._tmux("new-session", "-d", "-x", str(self.cols), "-y", str(self.rows), "-s", "main",
                   "-c", cwd, *command, ";",
                   "set-option", "-g", "remain-on-exit", "on", ";",
                   "set-option", "-g", "default-terminal", self.env.get("TERM", "screen"))
        self.started = True

    def send_keys(self, keys):
        """keys: the arguments of send-keys, as tmux takes them ("-l" first for literal text)."""
        self._tmux("send-keys", "-t", "main", *keys)

    def snapshot(self):
        formats = SEPARATOR.join("#{%s}" % f for f in STATE_FORMATS + ["pane_title"])
        raw = self._tmux("capture-pane", "-p", "-e", "-N", "-t", "main", ";",
                         "display-message", "-p", "-t", "main", "@@state@@" + formats)
        return Snapshot(raw, self.rows, self.cols)

    def idle(self):
        """True when every process of the pane is asleep and no terminal of theirs holds keys
        that they have not read. A child that has not yet run since its keys came (a loaded
        machine) is not idle."""
        now = time.monotonic()
        if self.tree is None or now - self.tree_taken > TREE_AGE:
            pane_pid = self._tmux("display-message", "-p", "-t", "main", "#{pane_pid}",
                                  check=False)
            if not pane_pid.strip().isdigit():
                return True  # no pane process: nothing can change the screen
            self.tree = _process_tree(int(pane_pid))
            self.tree_taken = now
        ttys = set()
        for pid in self.tree:
            for tid in _listdir("/proc/%d/task" % pid):
                if _state("/proc/%d/task/%s/stat" % (pid, tid)) not in IDLE_STATES:
                    return False
            for fd in ("0", "1", "2"):
                try:
                    target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                except OSError:
                    continue
                if target.startswith("/dev/pts/"):
                    ttys.add(target)
        return all(_terminal_empty(tty) for tty in ttys)

    def stop(self):
        if self.started:
            self._tmux("kill-server", check=False)
            self.started = False


# Seconds that idle() goes by its list of the pane's processes before it lists them again (a
# listing reads every process of the machine).
TREE_AGE = 1.0

# Thread states of a process that waits for something to happen (kernel thread idle, asleep, gone).
IDLE_STATES = ("S", "I", "Z", "X", None)


def _listdir(path):
    try:
        return os.listdir(path)
    except OSError:
        return []


def _state(stat_path):
    """The state letter of a /proc stat file, None when the process or thread is gone."""
    try:
        with open(stat_path) as f:
            return f.read().rpartition(")")[2].split()[0]
    except (OSError, IndexError):
        return None


def _process_tree(root):
    """root and every process below it, from the parent pids in /proc."""
    children = {}
    for name in _listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                parent = int(f.read().rpartition(")")[2].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def _terminal_empty(tty):
    """No input waits to be read on this terminal (FIONREAD counts what a raw terminal holds; a
    terminal in canonical mode counts only whole lines)."""
    try:
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return True  # gone with its processes
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, struct.pack("i", 0)))[0] == 0
    except OSError:
        return True
    finally:
        os.close(fd)


def wait_quiet(panes, marked, accept, deadline_seconds, interval=0.2):
    """Waits until each pane is quiet: two snapshots taken `interval` seconds apart are equal,
    the first of them taken once marked(pane) held (the child has said that it is done, or the
    pane is idle), and accept(pane, snapshot) holds for the second. Returns {pane: snapshot} and
    the panes that never got quiet before the deadline (their last snapshot is returned for
    them)."""
    deadline = time.monotonic() + deadline_seconds

    def take(pane):
        was_marked = marked(pane)  # before the snapshot: its output came before its mark
        return pane.snapshot(), time.monotonic(), was_marked

    previous = {p: take(p) for p in panes}
    result = {}
    while len(result) < len(panes):
        waiting = [p for p in panes if p not in result]
        due = min(previous[p][1] for p in waiting) + interval
        now = time.monotonic()
        if due > now:
            time.sleep(due - now)
        now = time.monotonic()
        for p in waiting:
            last, taken, last_marked = previous[p]
            if now - taken < interval:
                continue
            current = take(p)
            if current[0] == last and last_marked and accept(p, current[0]):
                result[p] = current[0]
            else:
                previous[p] = current
        if time.monotonic() > deadline:
            break
    late = [p for p in panes if p not in result]
    for p in late:
        result[p] = previous[p][0]
    return result, late
