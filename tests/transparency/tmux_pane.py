"""One child in its own tmux server: start it, send it keys, take snapshots of its pane.

Every pane gets its own server (-L socket, -f /dev/null), so nothing is shared between two panes
but the machine. A snapshot is taken with one tmux client call (the capture and the pane's state
together), so the screen and the cursor of one snapshot belong to the same moment.
"""

import os
import subprocess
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

    def stop(self):
        if self.started:
            self._tmux("kill-server", check=False)
            self.started = False


def wait_quiet(panes, marked, accept, deadline_seconds, interval=0.2):
    """Waits until each pane is quiet: two snapshots taken `interval` seconds apart are equal,
    the first of them taken once marked(pane) held (the child has said that it is done), and
    accept(pane, snapshot) holds for the second. Returns {pane: snapshot} and the panes that
    never got quiet before the deadline (their last snapshot is returned for them)."""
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
