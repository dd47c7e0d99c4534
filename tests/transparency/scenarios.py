"""The children of the transparency test and the keys that drive them.

Each scenario is one child, started the same way in both panes, and a list of steps. A step sends
keys to both panes; when both are quiet, their screens are compared. The real children run from
a small shell script in the data directory (so that Tolvane's child directory, the directory of
the program, is the data directory in both panes too): it sets a known title, shows a header
with two node addresses at column 44 on the main screen, runs the child and then stays, showing
how the child ended.
"""

import os

# Lines 1-60 show a node address at column 44, the lines after them none. Each address has a
# place in the test's place table, so wherever rows 2 and 3 show such lines the status line is
# drawn; when the child pages on to the plain lines it is not.
ADDRESSES = ["1:234/56", "3:633/410", "2:221/6", "2:5020/1.7"]


def node_list_text():
    lines = []
    for number in range(1, 121):
        if number <= 60:
            left = "%03d  Node entry . . . . . . . . . . . . ." % number
            lines.append(left.ljust(44) + ADDRESSES[number % 4].ljust(14) + "hub %d" % (number * 7))
        else:
            lines.append("%03d  plain line without any node, only text and 12:30" % number)
    return "\n".join(lines) + "\n"


# The header that the launcher shows on the main screen before the child starts.
MAIN_SCREEN = (
    "Transparency test: the shell's screen before the child\r\n"
    "\r\n"
    "  Calling . . . . . . . . . . . . . . . . . 2:5020/1.7\r\n"
    "  Through . . . . . . . . . . . . . . . . . 1:234/56\r\n"
    "\r\n"
)

# dialog --menu with its box at row 0, so that the two lines of its text under the first show
# node addresses at column 44 (the box starts at column 6, its text at column 8).
DIALOG_TEXT = ("Pick the node to call\n"
               "line two" + " " * 28 + "2:5020/1.7\n"
               "line three" + " " * 26 + "1:234/56")


class Scenario:
    def __init__(self, name, lang, command, steps, ready_markers=False, rows=25, cols=80,
                 status_line=True, settles=True):
        self.name = name
        self.settles = settles  # the child goes idle after each step (see the pane's idle())
        self.status_line = status_line  # the child shows addresses where the line is drawn
        self.rows = rows  # the window of both panes
        self.cols = cols
        self.lang = lang  # LANG and LC_ALL of the child
        self.command = command  # shell lines that run the child (None: the stress child)
        self.steps = steps  # [(label, [send-keys arguments, ...]), ...]
        self.ready_markers = ready_markers  # the child marks the end of each step in $HOME/ready


def launcher_text(scenario, data_dir):
    return "\n".join([
        "#!/bin/sh",
        "# Runs the child of the %s scenario of the transparency test." % scenario.name,
        "cd '%s' || exit 1" % data_dir,
        "printf '\\033]2;%%s\\007' 'before %s'" % scenario.name,
        "printf '\\033[H\\033[2J'",
        "cat main_screen.txt",
        scenario.command,
        "status=$?",
        "printf '\\r\\n[the child ended with status %d]' \"$status\"",
        "exec sleep 3600",
        "",
    ])


def stress_launcher_text(stress_child, data_dir):
    return "\n".join([
        "#!/bin/sh",
        "# Runs the stress child of the transparency test; it marks its phases in $HOME/ready.",
        "cd '%s' || exit 1" % data_dir,
        "mkdir -p \"$HOME/ready\"",
        "exec python3 '%s' \"$HOME/ready\"" % stress_child,
        "",
    ])


def write_data(data_dir):
    with open(os.path.join(data_dir, "nodes.txt"), "w", encoding="ascii") as f:
        f.write(node_list_text())
    with open(os.path.join(data_dir, "main_screen.txt"), "w", encoding="ascii") as f:
        f.write(MAIN_SCREEN)
    with open(os.path.join(data_dir, "dialog_text.txt"), "w", encoding="ascii") as f:
        f.write(DIALOG_TEXT)
    with open(os.path.join(data_dir, "cjk.txt"), "w", encoding="utf-8") as f:
        f.write(cjk_text())


def key(*names):
    return list(names)


def text(literal):
    return ["-l", literal]


STRESS_STEPS = [("start", [])] + [
    (phase, [key("n")]) for phase in [
        "saved cursor", "saved cursor held 5 s", "last column", "G0 line drawing", "G1 shifted in", "insert mode",
        "origin mode", "pen", "split sequences", "region scroll", "line operations",
        "full scroll", "alternate screen", "back to main", "hidden cursor", "shown cursor"]
]

VIM = ("vim -u NONE -N -i NONE -n nodes.txt", [
    ("start", []),
    ("page down", [key("C-f")]),
    ("page up", [key("C-b")]),
    ("C-e x3", [key("C-e"), key("C-e"), key("C-e")]),
    ("C-y x2", [key("C-y"), key("C-y")]),
    ("search", [text("/2:221/6"), key("Enter")]),
    ("search next", [key("n"), key("n")]),
    ("to the end", [key("G")]),
    ("back to the top", [text("gg")]),
    ("exit", [text(":q"), key("Enter")]),
])

LESS = ("LESSHISTFILE=- less nodes.txt", [
    ("start", []),
    ("page down", [key("Space")]),
    ("line back x3", [key("k"), key("k"), key("k")]),
    ("line down x2", [key("j"), key("j")]),
    ("page back", [key("b")]),
    ("reverse scroll", [key("y"), key("y")]),
    ("to the end", [key("G")]),
    ("to the top", [key("g")]),
    ("quit", [key("q")]),
])

# Wide characters on a window too narrow for them (one column) or just wide enough (two).
LESS_CJK = ("LESSHISTFILE=- less cjk.txt", [
    ("start", []),
    ("page down", [key("Space")]),
    ("line down x2", [key("j"), key("j")]),
    ("line back", [key("k")]),
    ("to the end", [key("G")]),
    ("to the top", [key("g")]),
])


def cjk_text():
    """Lines of CJK text (two cells a character) with some ASCII among them."""
    lines = []
    for n in range(60):
        wide = "".join(chr(0x4E00 + (n * 7 + k) % 500) for k in range(12))
        lines.append("%s %d \u65e5\u672c\u8a9e" % (wide, n))
    return "\n".join(lines) + "\n"


NANO = ("nano -I nodes.txt", [
    ("start", []),
    ("cut two lines", [key("C-k"), key("C-k")]),
    ("paste them", [key("C-u")]),
    ("down and cut", [key("Down"), key("Down"), key("C-k")]),
    ("paste", [key("C-u")]),
    ("page down", [key("C-v")]),
    ("page up", [key("C-y")]),
    ("exit without saving", [key("C-x"), text("n")]),
])

DIALOG = ("dialog --no-collapse --begin 0 6 --menu \"$(cat dialog_text.txt)\" 18 70 6 "
          "a 'Moscow Hub' b 'North Bay' c 'Lake Vista' d 'Port Alder'", [
              ("start", []),
              ("down", [key("Down")]),
              ("down again", [key("Down")]),
              ("up", [key("Up")]),
              ("choose", [key("Enter")]),
          ])

MC = ("mc -u", [
    ("start", []),
    ("select the node list", [key("Down"), key("Down"), key("Down")]),
    ("view it", [key("F3")]),
    ("page in the viewer", [key("PageDown")]),
    ("line up in the viewer", [key("Up"), key("Up")]),
    ("back to the panels", [key("F10")]),
    ("type a command", [text("echo typed text")]),
    ("insert in the command", [key("Left"), key("Left"), key("Left"), key("Left"), text("more ")]),
    ("clear the command", [key("C-u")]),
    ("open a menu", [key("F9"), key("Down")]),
    ("close the menu", [key("Escape", "Escape")]),
    ("help", [key("F1")]),
    ("close the help", [key("F10")]),
    ("quit", [key("F10")]),
])


def all_scenarios():
    utf8 = "C.UTF-8"
    return [
        Scenario("stress", utf8, None, STRESS_STEPS, ready_markers=True),
        Scenario("stress-C", "C", None, STRESS_STEPS, ready_markers=True),
        Scenario("vim", utf8, VIM[0], VIM[1]),
        Scenario("less", utf8, LESS[0], LESS[1]),
        # (No address fits such a window: the model and the relay alone are tested there.)
        # less 590 never goes idle after G on a window narrower than its characters (it spins,
        # alone as under Tolvane): its screens are compared as they stand.
        Scenario("less-CJK-1-column", utf8, LESS_CJK[0], LESS_CJK[1], rows=10, cols=1,
                 status_line=False, settles=False),
        Scenario("less-CJK-2-columns", utf8, LESS_CJK[0], LESS_CJK[1], rows=10, cols=2,
                 status_line=False),
        Scenario("nano", utf8, NANO[0], NANO[1]),
        Scenario("dialog-C", "C", DIALOG[0], DIALOG[1]),
        Scenario("dialog-UTF-8", utf8, DIALOG[0], DIALOG[1]),
        Scenario("mc", utf8, MC[0], MC[1]),
        Scenario("mc-C", "C", MC[0], MC[1]),
    ]
