#!/usr/bin/env python3
"""Transparency test: a child alone and the same child under Tolvane must look the same.

Each scenario runs one child twice, in two tmux servers of the same size, terminal type and
environment: once alone, once as Tolvane's child. Both get the same keys. After each step, when
both panes are quiet, the test compares every cell (character and rendition), the cursor and
its visibility, the alternate-screen state, the terminal modes that tmux reports and the title
(Tolvane's caption taken off). Only the cells of Tolvane's status line on row 5 may differ; they
follow from the settings file and from what the child shows at column 44 of rows 2 and 3. At
every step where those rows give a place, the status line itself must be there, in its colors.

Exit status: 0 when nothing differed, 1 otherwise, 77 when tmux is missing.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import scenarios  # noqa: E402
import screen_grid  # noqa: E402
import status_cells  # noqa: E402
import tmux_pane  # noqa: E402

ROWS = 25
COLS = 80
TERM = "screen"
QUIET_DEADLINE = 20.0  # seconds a step may take to come to rest
STATUS_DEADLINE = 3.0  # seconds the status line may take to appear once the screen is quiet

PROGRAMS = {"vim": "vim", "less": "less", "nano": "nano", "dialog": "dialog", "mc": "mc"}


def child_env(lang, home):
    return {
        "HOME": home, "PATH": "/usr/local/bin:/usr/bin:/bin", "TERM": TERM, "LANG": lang,
        "LC_ALL": lang, "TZ": "UTC", "SHELL": "/bin/sh", "USER": "tester",
    }


def client_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
    env["LC_ALL"] = "C.UTF-8"
    env["LANG"] = "C.UTF-8"
    return env


def runs_of(cells):
    """Groups [(row, col, a, b)] into runs of adjacent columns on one row."""
    runs = []
    for r, c, a, b in sorted(cells):
        if runs and runs[-1][0] == r and runs[-1][2] == c - 1:
            runs[-1][2] = c
            runs[-1][3].append(a)
            runs[-1][4].append(b)
        else:
            runs.append([r, c, c, [a], [b]])
    return runs


def describe_cells(cells):
    text = "".join(t if t else "." for t, _ in cells)
    pens = []
    for _, pen in cells:
        name = screen_grid.describe_pen(pen)
        if not pens or pens[-1][0] != name:
            pens.append([name, 1])
        else:
            pens[-1][1] += 1
    return "%r {%s}" % (text, "; ".join("%s x%d" % (n, k) for n, k in pens))


class StepResult:
    def __init__(self, scenario, label):
        self.scenario = scenario
        self.label = label
        self.problems = []  # lines that say what differed
        self.status = ""  # what the status line check found
        self.compared = 0  # cells compared
        self.excluded = 0  # cells left out as Tolvane's own

    def ok(self):
        return not self.problems


def compare_step(layout, alone, under, excluded, result, rows=ROWS, cols=COLS):
    differing = []
    for r in range(rows):
        for c in range(cols):
            if (r, c) in excluded:
                continue
            result.compared += 1
            a = alone.grid[r][c]
            b = under.grid[r][c]
            if a != b:
                differing.append((r, c, a, b))
    result.excluded = len(excluded)
    for r, c0, c1, a, b in runs_of(differing):
        result.problems.append("cells row %d cols %d-%d: alone %s / under Tolvane %s"
                               % (r, c0, c1, describe_cells(a), describe_cells(b)))
    for name in tmux_pane.STATE_FORMATS:
        if alone.state.get(name) != under.state.get(name):
            result.problems.append("%s: alone %s / under Tolvane %s"
                                   % (name, alone.state.get(name), under.state.get(name)))
    child_title = layout.title_under(under.title)
    if child_title != alone.title:
        result.problems.append("title: alone %r / under Tolvane %r" % (alone.title, under.title))


def status_drawn(layout, snapshot, cols=COLS):
    """(expected, drawn): the status line that the screen calls for, and whether it is there."""
    expected = layout.expected(snapshot.grid)
    if expected is None:
        return None, False
    column, cells = expected
    row = snapshot.grid[status_cells.STATUS_ROW]
    drawn = all(row[column + i] == cell for i, cell in enumerate(cells)
                if 0 <= column + i < cols)
    return expected, drawn


class ScenarioRun:
    def __init__(self, scenario, work, tolvane, settings, layout, artifacts):
        self.scenario = scenario
        self.work = os.path.join(work, scenario.name)
        self.tolvane = tolvane
        self.settings = settings
        self.layout = layout
        self.artifacts = artifacts
        self.results = []
        self.error = None
        self.drew = 0  # steps at which the status line was called for and drawn

    def _pane(self, kind):
        home = os.path.join(self.work, kind, "home")
        os.makedirs(home)
        env = child_env(self.scenario.lang, home)
        return tmux_pane.TmuxPane(self.scenario.name + "-" + kind, self.scenario.rows,
                                  self.scenario.cols, env, client_env())

    def _marked(self, step):
        """The pane is done with the step: the child marked it, or the pane is idle (on a loaded
        machine a child may not have run yet when a screen has stayed the same for a while)."""
        def marked(pane):
            if self.scenario.ready_markers:
                return os.path.exists(os.path.join(self.work, pane.kind, "home", "ready",
                                                   str(step)))
            return not self.scenario.settles or pane.idle()
        return marked

    def _accept(self, pane, snapshot):
        if pane.kind == "under" and time.monotonic() < self.status_deadline:
            expected, drawn = status_drawn(self.layout, snapshot, self.scenario.cols)
            return expected is None or drawn
        return True

    def prepare(self):
        """Writes the data and the launcher. Called for every scenario before any runs: a
        launcher written while another thread starts a process is open for writing in that
        process until its exec, and starting the launcher then fails (ETXTBSY)."""
        self.data = os.path.join(self.work, "data")
        os.makedirs(self.data)
        scenarios.write_data(self.data)
        self.launcher = os.path.join(self.data, "run-child.sh")
        with open(self.launcher, "w", encoding="utf-8") as f:
            if self.scenario.command is None:
                f.write(scenarios.stress_launcher_text(os.path.join(HERE, "stress_child.py"),
                                                       self.data))
            else:
                f.write(scenarios.launcher_text(self.scenario, self.data))
        os.chmod(self.launcher, 0o755)
        return self

    def run(self):
        data, launcher = self.data, self.launcher
        alone = self._pane("alone")
        under = self._pane("under")
        alone.kind = "alone"
        under.kind = "under"
        panes = [alone, under]
        try:
            alone.start([launcher], data)
            under.start([self.tolvane, "-ini:" + self.settings, "-run:" + launcher], data)
            excluded = set()
            for number, (label, keys) in enumerate(self.scenario.steps):
                for k in keys:
                    for pane in panes:
                        pane.send_keys(k)
                self.status_deadline = time.monotonic() + STATUS_DEADLINE
                shots, late = tmux_pane.wait_quiet(panes, self._marked(number), self._accept,
                                                   QUIET_DEADLINE)
                result = StepResult(self.scenario.name, label)
                for pane in late:
                    result.problems.append("the %s pane did not come to rest" % pane.kind)
                self._keep(number, label, shots[alone], shots[under])
                for shot in (shots[alone], shots[under]):
                    expected = self.layout.expected(shot.grid)
                    if expected is not None:
                        column, cells = expected
                        for i in range(len(cells)):
                            if 0 <= column + i < self.scenario.cols:
                                excluded.add((status_cells.STATUS_ROW, column + i))
                expected, drawn = status_drawn(self.layout, shots[under], self.scenario.cols)
                if expected is None:
                    result.status = "not called for"
                elif drawn:
                    self.drew += 1
                    result.status = "drawn %r at 5:%d" % (
                        "".join(t for t, _ in expected[1]), expected[0])
                else:
                    column, cells = expected
                    result.problems.append(
                        "status line not as expected: want %s at row 5 col %d, have %s" % (
                            describe_cells(cells), column,
                            describe_cells(shots[under].grid[5][column:column + len(cells)])))
                compare_step(self.layout, shots[alone], shots[under], excluded, result,
                             self.scenario.rows, self.scenario.cols)
                self.results.append(result)
        except Exception as e:  # a broken pane or tmux: reported with the scenario
            self.error = "%s: %s" % (type(e).__name__, e)
        finally:
            for pane in panes:
                pane.stop()
        return self

    def _keep(self, number, label, alone, under):
        if not self.artifacts:
            return
        base = os.path.join(self.artifacts, "%s-%02d" % (self.scenario.name, number))
        for kind, shot in (("alone", alone), ("under", under)):
            with open("%s-%s.txt" % (base, kind), "w", encoding="utf-8") as f:
                f.write("# %s: %s\n" % (self.scenario.name, label))
                f.write(shot.raw)


def missing_programs(chosen):
    missing = []
    for scenario in chosen:
        program = PROGRAMS.get(scenario.name.split("-")[0])
        if program and shutil.which(program) is None and program not in missing:
            missing.append(program)
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tolvane", required=True, help="the tolvane executable")
    parser.add_argument("--settings", default=os.path.join(HERE, "city.ini"))
    parser.add_argument("--only", action="append", help="run only this scenario (repeatable)")
    parser.add_argument("--artifacts", help="keep every snapshot in this directory")
    parser.add_argument("--jobs", type=int, default=8, help="scenarios run at the same time")
    parser.add_argument("--json", help="write every step's problems to this file")
    args = parser.parse_args()

    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed (scripts/packages/transparency)")
        return 77
    chosen = [s for s in scenarios.all_scenarios() if not args.only or s.name in args.only]
    missing = missing_programs(chosen)
    if missing:
        print("FAIL: not installed: %s (apt-get install -y %s; see scripts/packages/transparency)"
              % (", ".join(missing), " ".join(missing)))
        return 1
    if args.artifacts:
        os.makedirs(args.artifacts, exist_ok=True)
    layout = status_cells.StatusLayout(args.settings)
    settings = os.path.abspath(args.settings)
    tolvane = os.path.abspath(args.tolvane)
    work = tempfile.mkdtemp(prefix="tolvane-transparency-")
    started = time.monotonic()
    try:
        prepared = [ScenarioRun(s, work, tolvane, settings, layout, args.artifacts).prepare()
                    for s in chosen]
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            runs = list(pool.map(lambda run: run.run(), prepared))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    failed = False
    for run in runs:
        earlier = set()
        bad = [r for r in run.results if not r.ok()]
        drawn_enough = run.drew > 0 or not run.scenario.status_line
        verdict = "ok" if not bad and run.error is None and drawn_enough else "FAILED"
        failed |= verdict != "ok"
        print("== %s (LANG=%s): %d steps, status line drawn at %d, %s"
              % (run.scenario.name, run.scenario.lang, len(run.results), run.drew, verdict))
        for r in run.results:
            print("  %-22s %s; %d cells compared, %d excluded; status line %s"
                  % (r.label, "same" if r.ok() else "DIFFERENT", r.compared, r.excluded,
                     r.status))
            carried = 0
            for line in r.problems:
                if line in earlier:
                    carried += 1
                else:
                    print("      " + line)
            if carried:
                print("      (and %d differences as at an earlier step)" % carried)
            earlier = set(r.problems)
        if run.error:
            print("  error: " + run.error)
        if not drawn_enough and run.error is None:
            print("  the status line was never drawn: this scenario tested no overlay")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({run.scenario.name: {"error": run.error, "drew": run.drew,
                                           "steps": [[r.label, r.problems] for r in run.results]}
                       for run in runs}, f, indent=1)
    print("transparency: %s in %.1f s" % ("FAILED" if failed else "passed",
                                          time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
