#!/usr/bin/env python3
"""tolvane-nodelist converting a made-up 40,000-line nodelist, against `awk -F, '{print $4}'` over
the same file (the least a converter could do: split each line and print one field), side by
side: the two take turns round by round, the one that goes first changing each round; the
medians are printed as JSON. Both write to standard output (a pipe that this script reads and
drops), so both do the same kind of output; the table is also written once to a file, to count
its keys.

    nodelist_bench.py --bin BUILD/bin [--lines 40000] [--rounds 21]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "nodelist"))
import make_nodelist  # noqa: E402


def timed(command, cwd):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("%s failed: %s" % (command[0], done.stderr.decode(errors="replace")))
    return elapsed * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--lines", type=int, default=40000)
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()
    tool = os.path.abspath(os.path.join(args.bin, "tolvane-nodelist"))
    with tempfile.TemporaryDirectory() as work:
        data = make_nodelist.published(make_nodelist.generated_body(args.lines - 1), 303, 2026)
        with open(os.path.join(work, "NODELIST.303"), "wb") as out:
            out.write(data)
        contenders = {
            "awk": ["awk", "-F,", "{print $4}", "NODELIST.303"],
            "tolvane_nodelist": [tool, "NODELIST.303"],
        }
        times = {name: [] for name in contenders}
        names = list(contenders)
        for name in names:  # once each before the rounds: the file in the page cache
            timed(contenders[name], work)
        for round_ in range(args.rounds):
            order = names if round_ % 2 == 0 else names[::-1]
            for name in order:
                times[name].append(timed(contenders[name], work))
        timed([tool, "-o", "places.ini", "NODELIST.303"], work)
        keys = sum(1 for line in open(os.path.join(work, "places.ini"), "rb")
                   if line[:1].isdigit())
    result = {"lines": len(make_nodelist.lines_of(data)), "bytes": len(data), "rounds": args.rounds,
              "keys": keys}
    for name, values in times.items():
        result[name] = {"median_ms": statistics.median(values), "min_ms": min(values)}
    print(json.dumps(result, indent=1))


if __name__ == "__main__":
    main()
