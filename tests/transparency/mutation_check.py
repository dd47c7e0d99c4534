#!/usr/bin/env python3
"""Shows that the transparency test catches each of the relay's mitigations switched off.

For each mitigation, a copy of the source tree gets one small edit that switches it off, Tolvane
is built from the copy and the stress scenarios of the transparency test are run against it. The
unchanged tree is built and run the same way. A mitigation counts as covered when its build
shows at least one difference that the unchanged build does not show. The repository itself is
never touched: the edits are made in copies under a temporary directory.

Usage: tests/transparency/mutation_check.py [--source ROOT] [--only NAME] [--keep DIR]
Exit status: 0 when every mitigation is covered, 1 otherwise.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
LAYER = "src/platform/posix/"
# The stress child's phases are timed: only a few runs at a time, so that load does not stretch
# them; and one build at a time, each with two jobs, on a shared machine.
RUNS_AT_ONCE = threading.Semaphore(3)
BUILDS_AT_ONCE = threading.Semaphore(1)

# name -> (what it stands for, [(file, text, replacement), ...]); every text must be found.
MUTATIONS = {
    "ground": ("drawing only between whole sequences and characters (P1)", [
        (LAYER + "relay_loop.cpp", "if (!s.Tracker.AtGround()) {", "if (false) {"),
    ]),
    "saved-cursor": ("postponing while the child's DECSC is open (P2)", [
        (LAYER + "relay_loop.cpp", "m.SavedCursorOpen || lastColumn", "false || lastColumn"),
    ]),
    "saved-again": ("a cap of its own for a cursor saved again", [
        (LAYER + "relay_loop.cpp", "SafetyOf(*s, cells), s->Tracker.SaveCount());",
         "SafetyOf(*s, cells), 0);"),
    ]),
    "last-column": ("postponing while the wrap is pending (P3)", [
        (LAYER + "relay_loop.cpp", "m.SavedCursorOpen || lastColumn ||",
         "m.SavedCursorOpen || false ||"),
    ]),
    "origin-mode": ("DECOM off while drawing", [
        (LAYER + "overlay_render.cpp", "if (m.Origin) {", "if (false) {"),
    ]),
    "charsets": ("G0 to ASCII and SI while drawing", [
        (LAYER + "overlay_render.cpp", "bool otherG0 = m.G0[0] != 'B' || m.G0[1] != '\\0';",
         "bool otherG0 = false;"),
        (LAYER + "overlay_render.cpp", "if (m.Shift != 0) {", "if (false) {"),
    ]),
    "insert-mode": ("IRM off while drawing", [
        (LAYER + "overlay_render.cpp", "if (m.Insert) {", "if (false) {"),
    ]),
    "line-drawing": ("repainting the child's line-drawing cells with the DEC set without UTF-8", [
        (LAYER + "refresh_builder.cpp", "char drawn = LineDrawingByte(cell.Chars[0]);",
         "char drawn = 0;"),
    ]),
    "ghost-repair": ("repainting the cells that the child's scrolls moved our cells to", [
        (LAYER + "refresh_builder.cpp",
         "if (ghosts.At(row, col) != GhostMap::kGhost || ours(row, col)) {", "if (true) {"),
    ]),
}


def copy_tree(source, target):
    skip = {".git", "build", "build-asan", "build-windows", "snapshots"}
    shutil.copytree(source, target, ignore=lambda d, names: [n for n in names if n in skip])


def mutate(tree, edits):
    for path, text, replacement in edits:
        full = os.path.join(tree, path)
        with open(full, encoding="utf-8") as f:
            code = f.read()
        if text not in code:
            return "%s no longer holds %r" % (path, text)
        with open(full, "w", encoding="utf-8") as f:
            f.write(code.replace(text, replacement))
    return None


def build_and_run(name, edits, source, work):
    tree = os.path.join(work, name, "src")
    build = os.path.join(work, name, "build")
    copy_tree(source, tree)
    problem = mutate(tree, edits)
    if problem:
        return name, None, problem
    with BUILDS_AT_ONCE:
        for command in (["cmake", "-S", tree, "-B", build, "-DTOLVANE_BUILD_TESTS=OFF"],
                        ["cmake", "--build", build, "--target", "tolvane", "-j2"]):
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, check=False)
            if done.returncode != 0:
                output = done.stdout.decode(errors="replace")[-2000:]
                return name, None, "build failed:\n" + output
    report = os.path.join(work, name, "report.json")
    with RUNS_AT_ONCE:
        subprocess.run([sys.executable, os.path.join(HERE, "run_transparency.py"), "--only",
                        "stress", "--only", "stress-C", "--tolvane",
                        os.path.join(build, "bin", "tolvane"), "--json", report],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=False)
    with open(report, encoding="utf-8") as f:
        return name, json.load(f), None


def problems_of(report):
    found = set()
    for scenario, run in report.items():
        if run["error"]:
            found.add((scenario, "-", run["error"]))
        for label, problems in run["steps"]:
            found.update((scenario, label, p) for p in problems)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    parser.add_argument("--only", action="append", help="check only this mitigation")
    parser.add_argument("--keep", help="work in this directory and keep it")
    args = parser.parse_args()

    chosen = {k: v for k, v in MUTATIONS.items() if not args.only or k in args.only}
    work = args.keep or tempfile.mkdtemp(prefix="tolvane-mutations-")
    os.makedirs(work, exist_ok=True)
    jobs = [("unchanged", [])] + [(k, v[1]) for k, v in chosen.items()]
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(jobs)) as pool:
            results = list(pool.map(lambda j: build_and_run(j[0], j[1], args.source, work), jobs))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    by_name = {name: (report, problem) for name, report, problem in results}
    base_report, base_problem = by_name["unchanged"]
    if base_problem:
        print("the unchanged tree: " + base_problem)
        return 1
    baseline = problems_of(base_report)
    print("unchanged tree: %d differences in the stress scenarios" % len(baseline))
    for scenario, label, problem in sorted(baseline):
        print("    %s / %s: %s" % (scenario, label, problem))
    missed = 0
    for name, (meaning, _) in chosen.items():
        report, problem = by_name[name]
        if problem:
            print("%-13s NOT CHECKED: %s" % (name, problem))
            missed += 1
            continue
        new = sorted(problems_of(report) - baseline)
        print("%-13s %s (%s): %d new differences" % (
            name, "caught" if new else "MISSED", meaning, len(new)))
        for scenario, label, p in new[:6]:
            print("    %s / %s: %s" % (scenario, label, p))
        if len(new) > 6:
            print("    ...")
        missed += 0 if new else 1
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
