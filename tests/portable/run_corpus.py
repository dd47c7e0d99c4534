#!/usr/bin/env python3
"""Replays the profile-reader corpus against profile_runner (the portable INI reader).

    run_corpus.py --corpus DIR --runner BIN            # every theme but path, cache, encoding
    run_corpus.py --corpus DIR --runner BIN --themes path,encoding -v

The corpus records Wine's answers. Where Wine's own tests show that Windows answers otherwise
(evidence wine-todo), the reader follows Windows: windows_results.tsv next to this script holds
those answers and replaces Wine's before the comparison. The corpus itself is not changed: a
filtered copy of its cases goes to a temporary file that run.py replays.
Exit status: that of run.py (0 all passed, 1 some failed), 77 when the corpus is missing.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PORT_THEMES = {"path", "cache", "encoding"}  # where a port may answer differently


def read_windows_results():
    results = {}
    with open(os.path.join(HERE, "windows_results.tsv"), encoding="latin-1") as fh:
        for line in fh:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            results[fields[0]] = (fields[1], fields[2])
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--corpus", required=True, help="the ini-corpus directory (holds run.py)")
    ap.add_argument("--runner", required=True, help="the profile_runner executable")
    ap.add_argument("--themes", help="comma-separated themes (default: all but path, cache, encoding)")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()

    run_py = os.path.join(args.corpus, "run.py")
    cases_tsv = os.path.join(args.corpus, "cases.tsv")
    if not (os.path.isfile(run_py) and os.path.isfile(cases_tsv)):
        print("profile-reader corpus not found in %s: skipped" % args.corpus)
        return 77

    windows = read_windows_results()
    themes = set(args.themes.split(",")) if args.themes else None
    with open(cases_tsv, encoding="latin-1", newline="") as fh:
        lines = fh.read().split("\n")
    header = lines[0].split("\t")
    col = {name: i for i, name in enumerate(header)}
    kept = [lines[0]]
    for line in lines[1:]:
        if not line or line.startswith("#"):
            continue
        f = line.split("\t")
        theme = f[col["theme"]]
        if (theme not in themes) if themes else (theme in PORT_THEMES):
            continue
        if f[col["evidence"]] == "wine-todo" and f[col["id"]] in windows:
            f[col["wine_ret"]], f[col["wine_str"]] = windows[f[col["id"]]]
        kept.append("\t".join(f))

    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False, encoding="latin-1",
                                     newline="") as out:
        out.write("\n".join(kept) + "\n")
        filtered = out.name
    try:
        cmd = [sys.executable, run_py, "--cases", filtered, "--runner", args.runner]
        if args.verbose:
            cmd.append("-v")
        return subprocess.run(cmd).returncode
    finally:
        os.unlink(filtered)


if __name__ == "__main__":
    sys.exit(main())
