#!/usr/bin/env python3
"""Tests of the transparency test's own parts: the capture reader, the status line it expects
and the comparison, on captures written out as tmux prints them; and the wait for a quiet pane,
on a real tmux pane."""

import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import run_transparency  # noqa: E402
import scenarios  # noqa: E402
import screen_grid  # noqa: E402
import status_cells  # noqa: E402
import stress_child  # noqa: E402
import tmux_pane  # noqa: E402

E = "\x1b["


def grid_of(lines, rows=4, cols=12):
    return screen_grid.parse_capture("\n".join(lines), rows, cols)


class CaptureReading(unittest.TestCase):
    # Pairs of captures that show the same cells although their bytes differ.
    SAME = [
        ("SGR carried over a row end",
         [E + "31mred", "more"], [E + "31mred", E + "31mmore"]),
        ("a reset at the row start",
         [E + "32mab" + E + "0m", E + "39m" + E + "49mcd"], [E + "32mab", E + "0mcd"]),
        ("line drawing between SO and SI",
         ["\x0elqqk\x0f x"], ["\u250c\u2500\u2500\u2510 x"]),
        ("SO state carried to the next row",
         ["\x0eq", "x\x0fa"], ["\u2500", "\u2502a"]),
        ("indexed 1 and SGR 31", [E + "38;5;1mA"], [E + "31mA"]),
        ("bright indexed 9 and SGR 91", [E + "38:5:9mA"], [E + "91mA"]),
        ("trailing cells left out", ["ab"], ["ab          "]),
        ("a combined SGR", [E + "0;4:3;1mA"], [E + "1m" + E + "4:3mA"]),
    ]
    # Pairs that must differ.
    DIFFERENT = [
        ("dim against plain", [E + "2mA"], ["A"]),
        ("underline styles", [E + "4:3mA"], [E + "4mA"]),
        ("ASCII q against a line", ["q"], ["\x0eq\x0f"]),
        ("colours 256 and 16", [E + "38;5;196mA"], [E + "91mA"]),
        ("rgb against indexed", [E + "38;2;255;0;0mA"], [E + "91mA"]),
        ("background", [E + "44mA"], [E + "34mA"]),
    ]

    def test_same(self):
        for name, a, b in self.SAME:
            with self.subTest(name):
                self.assertEqual(grid_of(a), grid_of(b))

    def test_different(self):
        for name, a, b in self.DIFFERENT:
            with self.subTest(name):
                self.assertNotEqual(grid_of(a), grid_of(b))

    def test_wide_character_takes_two_cells(self):
        grid = grid_of(["a\u4e2db"])
        self.assertEqual([t for t, _ in grid[0][:4]], ["a", "\u4e2d", "", "b"])

    def test_pen_of_a_cell(self):
        grid = grid_of([E + "1;93;44mX" + E + "0mY"])
        self.assertEqual(grid[0][0][1], (("i", 11), ("i", 4), None, 0, frozenset(["bold"])))
        self.assertEqual(grid[0][1][1], screen_grid.DEFAULT_PEN)


SETTINGS = os.path.join(HERE, "city.ini")


def screen(row2, row3):
    lines = ["title", "", row2, row3, "", "row five " * 8]
    return screen_grid.parse_capture("\n".join(lines), 25, 80)


class ExpectedStatusLine(unittest.TestCase):
    layout = status_cells.StatusLayout(SETTINGS)
    AT44 = " " * 44

    CASES = [
        # (row 2 from column 44, row 3 from column 44, expected text or None)
        ("2:5020/1.7", "1:234/56", "[ Moscow Hub > North Bay. ]"),
        ("2:5020/1.7", "no node", "[ Moscow Hub ]"),
        ("2:221/9 x", "3:633/410", "[ Port Alder > Lake Vista ]"),  # 2:221/* answers
        ("Node 2:5020/1.7", "", "[ Moscow Hub ]"),  # the token starts at the first digit
        ("(2:5020/1.7)", "1:234/56", None),  # in brackets
        ("234/56", "1:234/56", None),  # no ':' before the '/'
        ("9:999/9", "1:234/56", None),  # no key answers, the table has no "*"
        ("12:30 2:5020/1.7", "1:234/56", None),  # a time first
    ]

    def test_lines(self):
        for row2, row3, want in self.CASES:
            with self.subTest(row2=row2, row3=row3):
                expected = self.layout.expected(screen(self.AT44 + row2, self.AT44 + row3))
                if want is None:
                    self.assertIsNone(expected)
                else:
                    column, cells = expected
                    self.assertEqual(column, 40)
                    self.assertEqual("".join(t for t, _ in cells), want)

    def test_colors(self):
        _, cells = self.layout.expected(screen(self.AT44 + "2:5020/1.7", self.AT44 + "1:234/56"))
        pens = [pen for _, pen in cells]
        margin = (("i", 15), ("i", 4), None, 0, frozenset())  # 31: bright white on blue
        moscow = (("i", 11), ("i", 4), None, 0, frozenset())  # 30: yellow on blue
        north = (("i", 10), ("i", 0), None, 0, frozenset())  # 10: bright green on black
        self.assertEqual(pens[:2], [margin] * 2)
        self.assertEqual(pens[2:15], [moscow] * 13)  # the place and the divider after it
        self.assertEqual(pens[15:25], [north] * 10)
        self.assertEqual(pens[25:], [margin] * 2)

    def test_title_under_the_caption(self):
        self.assertEqual(self.layout.title_under("Tolvane | vim"), "vim")
        self.assertIsNone(self.layout.title_under("vim"))


class Comparison(unittest.TestCase):
    layout = status_cells.StatusLayout(SETTINGS)

    class Shot:
        def __init__(self, lines, title="t", **state):
            self.grid = screen_grid.parse_capture("\n".join(lines), 25, 80)
            self.state = dict(cursor_x="0", cursor_y="0", **state)
            self.title = title

    def compare(self, alone, under, excluded=()):
        result = run_transparency.StepResult("s", "step")
        run_transparency.compare_step(self.layout, alone, under, set(excluded), result)
        return result

    def test_one_cell_outside_differs(self):
        result = self.compare(self.Shot(["abc"]), self.Shot(["abd"], title="Tolvane | t"))
        self.assertEqual(len(result.problems), 1)
        self.assertIn("row 0 cols 2-2", result.problems[0])

    def test_excluded_cells_do_not_count(self):
        result = self.compare(self.Shot(["", "", "", "", "", "x" * 50]),
                              self.Shot(["", "", "", "", "", "x" * 40 + "[ Moscow ]"],
                                        title="Tolvane | t"),
                              excluded=[(5, c) for c in range(40, 50)])
        self.assertEqual(result.problems, [])

    def test_state_and_title(self):
        result = self.compare(self.Shot(["a"], title="vim", cursor_flag="1"),
                              self.Shot(["a"], title="Tolvane | vi", cursor_flag="0"))
        self.assertEqual(len(result.problems), 2)


class StressSteps(unittest.TestCase):
    def test_one_step_per_phase(self):
        # The harness waits for the child's marker of step n after the n-th key.
        self.assertEqual(len(scenarios.STRESS_STEPS), len(stress_child.PHASES))


class QuietPane(unittest.TestCase):
    """A child that has not run since its keys came (held stopped here, as a loaded machine may
    hold it) leaves its screen unchanged: that screen must not count as the step's result."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tolvane-quiet-")
        env = {"HOME": self.home, "PATH": "/usr/bin:/bin", "TERM": "screen"}
        self.pane = tmux_pane.TmuxPane("quiet", 5, 20, env, run_transparency.client_env())
        # cat below the pane's shell: tmux continues a pane's own process when it stops.
        self.pane.start(["sh", "-c", "stty raw -echo; cat; echo ended"], self.home)
        shell = int(self.pane._tmux("display-message", "-p", "-t", "main", "#{pane_pid}"))
        self.child = 0
        self.wait_for(lambda: self.find_cat(shell), "cat in the pane")

    def tearDown(self):
        if self.child:
            os.kill(self.child, signal.SIGCONT)
        self.pane.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def find_cat(self, shell):
        for pid in tmux_pane._process_tree(shell)[1:]:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip() == "cat":
                    self.child = pid
        return self.child

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not predicate():
            self.assertLess(time.monotonic(), deadline, "no %s" % what)
            time.sleep(0.05)

    def test_a_held_child_is_waited_for(self):
        for held in (0.0, 1.0):
            text = "held%d" % int(held)
            os.kill(self.child, signal.SIGSTOP)
            self.wait_for(lambda: tmux_pane._state("/proc/%d/stat" % self.child) == "T",
                          "stopped cat")
            self.pane.send_keys(["-l", text])
            threading.Timer(held, os.kill, (self.child, signal.SIGCONT)).start()
            shots, late = tmux_pane.wait_quiet([self.pane], lambda p: p.idle(),
                                               lambda p, s: True, 10.0)
            self.assertEqual(late, [])
            screen = "".join("".join(t for t, _ in row) for row in shots[self.pane].grid)
            self.assertIn(text, screen, "held %.0f s" % held)


if __name__ == "__main__":
    unittest.main()
