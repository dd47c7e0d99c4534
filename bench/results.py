#!/usr/bin/env python3
"""Turns the raw figures of one scripts/bench run into bench/RESULTS.md: each figure, its ratio,
whether its goal is met, the machine line and the load; the profiles of the goals not met.

  results.py --raw DIR --unmet        prints the numbers of the goals not met, one a line
  results.py --raw DIR --write FILE   writes the results
  results.py ... --date DATE          the date of the run (default: DIR/date, else now)
"""
import argparse
import datetime
import json
import os
import platform
import re
import sys

GOAL_ENTRIES = 100800
GROWTH = (1000, 10000, 100000, 1000000)
# The sizes the goals of whole processes are set at: a run shorter than that is shown, not judged.
GOAL_ECHOES = 1000
GOAL_AREA_BYTES = 10 * 1000 * 1000
GOAL_IDLE_S = 30
# Each stream of the throughput run, what it is, and its goals: Tolvane's throughput at least
# that share of each contender's.
THROUGHPUT_GOALS = (("frames", "full-screen frames", (("tmux", 1.5), ("script", 0.9))),
                    ("logs", "72-column log lines", (("tmux", 1.5), ("script", 0.9))),
                    ("lines", "newline-heavy text", (("script", 0.9),)),
                    ("utf8", "UTF-8 text", (("script", 0.8),)))
CONTENDER = {"script": "`script`'s", "tmux": "a detached tmux's"}


def load_reader(raw):
    """Medians of the Google Benchmark run, in milliseconds, by benchmark name."""
    path = os.path.join(raw, "reader.json")
    if not os.path.exists(path):
        return {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    medians = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        medians[name] = b["real_time"] * scale[b["time_unit"]]
        if b.get("error_occurred"):
            medians[name] = None
    return medians


def load_model(raw):
    """The screen model (model_bench): median MB/s by what was fed (the model alone, or the
    tracker with it), stream and size."""
    path = os.path.join(raw, "model.json")
    if not os.path.exists(path):
        return {}
    rates = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        family, _, name = b.get("run_name", b["name"]).partition("/")
        fed = "tracker and model" if "Tracker" in family else "model alone"
        rates[(fed, name)] = b.get("bytes_per_second", 0) / 1e6
    return rates


def load_pairs(path):
    figures = {}
    if os.path.exists(path):
        for line in open(path):
            name, _, value = line.strip().partition(" ")
            if value:
                figures[name] = float(value)
    return figures


def machine_line(date=None):
    model = "unknown CPU"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    cores = os.cpu_count()
    if date is None:
        date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return "%s, %d cores visible, Linux %s, %s" % (model, cores, platform.release(), date)


def ratio(value):
    """A ratio with three significant digits, so that one just short of its goal shows it."""
    return "%.3g×" % value


def short_of(enough, measured):
    """What the Goal column adds when the run was shorter than the goal's size."""
    return "" if enough else " (not judged: %s)" % measured


def fmt(value, digits=2):
    if value is None:
        return "n/a"
    if abs(value) >= 100:
        return "%.0f" % value
    return ("%." + str(digits) + "f") % value


class Goals:
    """Each goal: its lines of figures and whether it is met (None: not measured)."""

    def __init__(self, raw):
        self.raw = raw
        self.reader = load_reader(raw)
        self.wine = load_pairs(os.path.join(raw, "wine.txt"))
        path = os.path.join(raw, "process.json")
        self.process = json.load(open(path)) if os.path.exists(path) else {}
        path = os.path.join(raw, "nodelist.json")
        self.nodelist = json.load(open(path)) if os.path.exists(path) else {}
        self.rows = []  # (goal, what, figure, ratio, target, met)
        self.met = {}
        self.notes = {}
        for goal in (self.goal1, self.goal2, self.goal3, self.goal4, self.goal5, self.goal6,
                     self.goal7, self.goal8, self.goal9, self.goal10, self.goal11, self.goal12):
            goal()

    def row(self, goal, what, figure, ratio, target, met):
        self.rows.append((goal, what, figure, ratio, target, met))
        if met is not None:
            self.met[goal] = self.met.get(goal, True) and met

    def ms(self, name, entries):
        return self.reader.get("%s/%d" % (name, entries))

    def goal1(self):
        miss = self.ms("MissSearch", GOAL_ENTRIES)
        floor = self.ms("MemchrFromFile", GOAL_ENTRIES)
        if miss is None or floor is None:
            self.row(1, "miss search, 100,800 entries", "not run", "", "", None)
            return
        self.row(1, "miss search (16 reads), 100,800 entries, portable reader",
                 "%s ms" % fmt(miss), "", "", None)
        self.row(1, "16 memchr passes, each with open and whole-file read", "%s ms" % fmt(floor),
                 "", "", None)
        self.row(1, "miss search / memchr passes", "", ratio(miss / floor), "≤ 2×",
                 miss / floor <= 2)
        memory = self.ms("MemchrInMemory", GOAL_ENTRIES)
        jump = self.ms("JumpScanMiss", GOAL_ENTRIES)
        if memory is not None:
            self.row(1, "16 memchr passes over bytes in memory (no file reads)",
                     "%s ms" % fmt(memory, 3), ratio(miss / memory), "", None)
        if jump is not None:
            self.row(1, "jump-scan sketch, same 16 reads", "%s ms" % fmt(jump),
                     ratio(jump / floor) + " of memchr", "", None)
        for name, label in (("HitFirst", "hit on the first entry (1 read)"),
                            ("HitLast", "hit on the last entry (1 read)")):
            value = self.ms(name, GOAL_ENTRIES)
            if value is not None:
                self.row(1, label, "%s µs" % fmt(value * 1000), "", "", None)
        per_entry = {}
        to_floor = {}
        for n in GROWTH:
            value = self.ms("MissSearch", n)
            if value is not None:
                per_entry[n] = value * 1e6 / n
                passes = self.ms("MemchrFromFile", n)
                share = ""
                if passes is not None:
                    to_floor[n] = value / passes
                    share = ", %s of the memchr passes (%s ns/entry)" % (
                        ratio(to_floor[n]), fmt(passes * 1e6 / n))
                self.row(1, "miss search, %s entries" % format(n, ","),
                         "%s ms" % fmt(value, 3), "%s ns/entry%s" % (fmt(per_entry[n]), share),
                         "", None)
        large = [per_entry[n] for n in GROWTH[1:] if n in per_entry]
        if len(large) == 3:
            self.row(1, "ns/entry from 10k to 1M, largest / smallest (the memory hierarchy "
                     "included: 1M entries, about 29 MB, no longer fit the caches)", "",
                     ratio(max(large) / min(large)), "", None)
        shares = [to_floor[n] for n in GROWTH if n in to_floor]
        if len(shares) == len(GROWTH):
            worst = max(shares)
            self.row(1, "linear growth: at every size from 1k to 1M, miss search / memchr passes "
                     "over the same file (the passes grow with the file), the largest", "",
                     ratio(worst), "≤ 2× at every size", worst <= 2)

    def goal2(self):
        w = self.wine
        if "windows_median_ms" not in w:
            self.row(2, "under Wine", "not run (no mingw-w64 or Wine)", "", "", None)
            return
        windows, portable = w["windows_median_ms"], w["portable_median_ms"]
        self.row(2, "GetPrivateProfileStringA, 16-read miss search (first search %s ms)"
                 % fmt(w["windows_first_ms"]), "%s ms" % fmt(windows), "", "", None)
        self.row(2, "portable reader built for Windows, same search (first %s ms)"
                 % fmt(w["portable_first_ms"]), "%s ms" % fmt(portable), "", "", None)
        self.row(2, "speed-up of the portable reader (Windows time / ours)", "",
                 ratio(windows / portable), "≥ 5×", windows / portable >= 5)
        self.row(2, "floor: the 16 opens and whole-file reads alone",
                 "%s ms" % fmt(w["reads_only_median_ms"]),
                 ratio(w["reads_only_median_ms"] / windows) + " of Windows", "", None)
        self.row(2, "floor with one memchr pass per read", "%s ms" % fmt(w["reads_memchr_median_ms"]),
                 "", "", None)
        self.row(2, "jump-scan sketch on the same reads", "%s ms" % fmt(w["jump_sketch_median_ms"]),
                 ratio(windows / w["jump_sketch_median_ms"]) + " faster than Windows", "", None)

    def goal3(self):
        t = self.process.get("throughput")
        if not t:
            self.row(3, "throughput", "not run", "", "", None)
            return
        mb = t["stream_bytes"] / 1e6
        for stream, label, goals in THROUGHPUT_GOALS:
            s = t.get(stream)
            if not s:
                self.row(3, "%s (%s stream)" % (label, stream), "not run", "", "", None)
                continue
            for name in ("direct", "script", "tolvane", "tmux"):
                self.row(3, "%s (%s stream), %s MB, %s" % (label, stream, fmt(mb, 0), {
                    "direct": "child alone on the harness pty",
                    "script": "through `script -qfc`",
                    "tolvane": "through Tolvane (status line every 100 ms)",
                    "tmux": "detached tmux session, until exit"}[name]),
                         "%s s (%s MB/s)" % (fmt(s[name]["median_s"]), fmt(s[name]["mb_per_s"], 1)),
                         "", "", None)
            for other, least in goals:
                # The same bytes on both sides: the throughput ratio is the inverse of the times'.
                share = s[other]["median_s"] / s["tolvane"]["median_s"]
                self.row(3, "%s: Tolvane's throughput / %s (MB/s)" % (label, CONTENDER[other]),
                         "%s / %s" % (fmt(s["tolvane"]["mb_per_s"], 1),
                                      fmt(s[other]["mb_per_s"], 1)),
                         ratio(share), "≥ %g×" % least, share >= least)
        drawn = t["frames"]["tolvane"].get("status_line_drawn_runs", 0)
        self.notes[3] = ("Median of %d runs each, the contenders in turns. The status line was "
                         "seen in Tolvane's output in %d of %d frames runs; the other streams show "
                         "no address, so there Tolvane draws nothing and only relays and models "
                         "the screen." % (t["rounds"], drawn, t["rounds"]))

    def goal4(self):
        i = self.process.get("idle")
        if not i:
            self.row(4, "idle", "not run", "", "", None)
            return
        seconds = i["window_ms"] / 1000
        self.row(4, "CPU time over %s s (RefreshTime=100, status line %s)"
                 % (fmt(seconds, 1), "drawn" if i["status_line_drawn"] else "NOT seen"),
                 "%s ms" % fmt(i["cpu_ns"] / 1e6), "%s %% of a core" % fmt(i["cpu_percent"], 3),
                 "≤ 0.2 %", i["cpu_percent"] <= 0.2)
        c = i["counts"]
        reads = c["settings_reads"]
        opens = c["settings_opens"]
        self.row(4, "settings-file opens / reads before the window (start-up, first lookup)",
                 "%d / %d" % (opens["before"], reads["before"]), "", "", None)
        self.row(4, "settings-file opens / reads in the window", "%d / %d" % (opens["window"],
                                                                            reads["window"]),
                 "", "0", opens["window"] == 0 and reads["window"] == 0)
        allocs = c["allocations"]["window"]
        self.row(4, "heap allocations in the window (%d ticks)" % i["ticks"], "%d" % allocs,
                 "%s per tick" % fmt(allocs / i["ticks"]), "0", allocs == 0)
        self.row(4, "heap allocations before the window (start-up)",
                 "%d" % c["allocations"]["before"], "", "", None)

    def goal5(self):
        lat = self.process.get("latency")
        if not lat:
            self.row(5, "latency", "not run", "", "", None)
            return
        for name, label in (("tolvane", "through Tolvane"), ("script", "through `script`")):
            self.row(5, "%d single-byte echoes %s: median (p99)" % (lat["count"], label),
                     "%s µs (%s µs)" % (fmt(lat[name]["median_us"]), fmt(lat[name]["p99_us"])),
                     "", "", None)
        share = lat["tolvane"]["median_us"] / lat["script"]["median_us"]
        enough = lat["count"] >= GOAL_ECHOES
        self.row(5, "median: Tolvane / script (µs)", "%s / %s" % (
            fmt(lat["tolvane"]["median_us"]), fmt(lat["script"]["median_us"])), ratio(share),
                 "≤ 1.1×, median of 1,000" + short_of(enough, "%d echoes" % lat["count"]),
                 share <= 1.1 if enough else None)

    def goal6(self):
        st = self.process.get("startup")
        if not st:
            self.row(6, "start-up", "not run", "", "", None)
            return
        for name, label in (("direct", "child alone (exec on the pty)"),
                            ("script", "through `script`"), ("tolvane", "through Tolvane")):
            self.row(6, "exec to the child running, %s, median of %d" % (label, st["rounds"]),
                     "%s ms" % fmt(st[name]["median_ms"], 3), "", "", None)
        share = st["tolvane"]["median_ms"] / st["script"]["median_ms"]
        self.row(6, "Tolvane / script", "", ratio(share), "≤ 1.5×", share <= 1.5)

    def goal7(self):
        w = self.wine
        for name in ("OnePassChanged", "OnePassKept"):
            value = self.ms(name, GOAL_ENTRIES)
            if value is not None:
                self.row(7, "POSIX: %s, 100,800 entries, miss (8 keys, both files)" % name,
                         "%s µs" % fmt(value * 1000), "", "", None)
        if "onepass_kept_median_ms" not in w:
            self.row(7, "under Wine", "not run (no mingw-w64 or Wine)", "", "", None)
            return
        changed, kept = w["onepass_changed_median_ms"], w["onepass_kept_median_ms"]
        windows_changed, windows = w["windows_changed_median_ms"], w["windows_median_ms"]
        self.row(7, "GetPrivateProfileStringA key by key, files dated anew before the search",
                 "%s ms" % fmt(windows_changed), "", "", None)
        self.row(7, "one-pass search built for Windows, files dated anew", "%s ms" % fmt(changed),
                 "", "", None)
        self.row(7, "miss when the files changed: Windows time / ours", "",
                 ratio(windows_changed / changed), "≥ 5×", windows_changed / changed >= 5)
        self.row(7, "GetPrivateProfileStringA key by key, files unchanged (its parsed copy kept)",
                 "%s ms" % fmt(windows), "", "", None)
        self.row(7, "one-pass search, files unchanged (kept text and index)",
                 "%s µs" % fmt(kept * 1000), "", "", None)
        self.row(7, "miss when the files did not change: Windows time / ours", "",
                 ratio(windows / kept), "≥ 100×", windows / kept >= 100)

    def goal8(self):
        n = self.nodelist
        if not n:
            self.row(8, "nodelist conversion", "not run", "", "", None)
            return
        self.row(8, "awk -F, '{print $4}' over a %s-line list (%s bytes), median of %d"
                 % (format(n["lines"], ","), format(n["bytes"], ","), n["rounds"]),
                 "%s ms" % fmt(n["awk"]["median_ms"]), "", "", None)
        self.row(8, "tolvane-nodelist, same list, its whole table (%s keys) to the pipe"
                 % format(n["keys"], ","), "%s ms" % fmt(n["tolvane_nodelist"]["median_ms"]),
                 "", "", None)
        share = n["tolvane_nodelist"]["median_ms"] / n["awk"]["median_ms"]
        self.row(8, "tolvane-nodelist / awk", "", ratio(share), "< 1×", share < 1)

    def goal9(self):
        c = self.process.get("cpu")
        if not c:
            self.row(9, "CPU per MB", "not run", "", "", None)
            return
        mb = c["stream_bytes"] / 1e6
        for stream in ("frames", "lines", "logs", "utf8"):
            s = c[stream]
            for name, label in (("script", "`script -qfc`"),
                                ("tolvane", "Tolvane, its %d threads" % s["tolvane"]["threads_max"]),
                                ("direct", "the child alone on the harness pty")):
                user = s[name].get("user_ms_per_mb")
                self.row(9, "%s stream, %s MB at 80x25, %s: own user+sys per MB (its child's "
                         "per MB)" % (stream, fmt(mb, 0), label),
                         "%s ms (%s ms)" % (fmt(s[name]["self_ms_per_mb"]),
                                            fmt(s[name]["children_ms_per_mb"])),
                         "" if user is None else "user %s ms" % fmt(user), "", None)
            share = s["tolvane_to_script"]
            self.row(9, "%s: Tolvane's CPU per MB / script's (ms)" % stream,
                     "%s / %s" % (fmt(s["tolvane"]["self_ms_per_mb"]),
                                  fmt(s["script"]["self_ms_per_mb"])),
                     ratio(share), "≤ 1.5×", share <= 1.5)
        self.notes[9] = ("Each program's own user and system time, all its threads, read from "
                         "/proc/PID/stat once it has ended and before it is reaped (clock ticks of "
                         "10 ms), median of %d runs each in turns; the child's time (`stream_gen`, "
                         "through a shell under `script`) is left out on both sides and shown in "
                         "brackets where its parent waited for it. Kernel work done outside both "
                         "processes (the pty's input side runs in a kernel worker) is in neither "
                         "figure." % c["rounds"])

    def goal10(self):
        a = self.process.get("area")
        if not a or "median_peak_kb" not in a.get("tolvane 500x200", {}):
            self.row(10, "peak memory", "not run", "", "", None)
            return
        mb = a["stream_bytes"] / 1e6
        for size in ("80x25", "500x200"):
            for name, label in (("tolvane", "the Tolvane process"), ("tmux", "the tmux server")):
                peak = a["%s %s" % (name, size)]["median_peak_kb"]
                self.row(10, "peak RSS after %s MB of colored log lines at %s, %s"
                         % (fmt(mb, 0), size, label), "%s MB" % fmt(peak / 1024, 1), "", "", None)
        tol, tmux = (a["%s 500x200" % n]["median_peak_kb"] for n in ("tolvane", "tmux"))
        self.row(10, "500x200: Tolvane's peak / the tmux server's (MB)",
                 "%s / %s" % (fmt(tol / 1024, 1), fmt(tmux / 1024, 1)), ratio(tol / tmux), "≤ 1×",
                 tol <= tmux)
        self.notes[10] = ("From the window-area runs, median of %d each: for Tolvane the larger of "
                          "wait4's maxrss and its VmHWM sampled every 10 ms; for tmux the server's "
                          "VmHWM once the child had ended (default history of 2,000 lines)."
                          % a["rounds"])

    def goal11(self):
        a = self.process.get("area")
        if not a or "tolvane 500x200" not in a:
            self.row(11, "window area", "not run", "", "", None)
            return
        mb = a["stream_bytes"] / 1e6
        for size in ("80x25", "500x200"):
            for name, label in (("tolvane", "through Tolvane"), ("tmux", "detached tmux session")):
                self.row(11, "%s MB of colored log lines at %s, %s" % (fmt(mb, 0), size, label),
                         "%s s" % fmt(a["%s %s" % (name, size)]["median_s"], 3), "", "", None)
        large, small = (a["tolvane %s" % size]["median_s"] for size in ("500x200", "80x25"))
        enough = a["stream_bytes"] >= GOAL_AREA_BYTES
        self.row(11, "Tolvane's time at 500x200 / at 80x25 (s)",
                 "%s / %s" % (fmt(large, 3), fmt(small, 3)), ratio(large / small),
                 "≤ 1.5×, 10 MB" + short_of(enough, "%s MB" % fmt(mb, 0)),
                 large / small <= 1.5 if enough else None)
        self.notes[11] = "Median of %d runs each, the contenders in turns." % a["rounds"]

    def goal12(self):
        i = self.process.get("idle_bytes")
        if not i:
            self.row(12, "bytes written while idle", "not run", "", "", None)
            return
        drawn = i["status_line_drawn"]
        enough = i["seconds"] >= GOAL_IDLE_S
        self.row(12, "bytes Tolvane wrote over %d s of an unchanged line: a run %d s longer less "
                 "a short one (status line %s in both)"
                 % (i["seconds"], i["seconds"], "drawn" if drawn else "NOT seen"),
                 "%d (%d and %d in all)" % (i["idle_bytes"], i["short_bytes"], i["long_bytes"]),
                 "", "0 over 30 s" + short_of(enough, "%d s" % i["seconds"]),
                 (drawn and i["idle_bytes"] == 0) if enough else None)


GOAL_TITLES = {1: "Place lookup on a large table", 2: "Against the Windows reader, under Wine",
               3: "Child output through Tolvane", 4: "Idle cost", 5: "Keystroke latency",
               6: "Start-up", 7: "The one-pass place search against the Windows reader",
               8: "Nodelist conversion against awk", 9: "CPU per MB of child output",
               10: "Peak memory at a large window", 11: "Time at a large window",
               12: "Bytes written while idle"}


def load_text(raw, name):
    path = os.path.join(raw, name)
    return open(path).read().strip() if os.path.exists(path) else ""


def write(goals, raw, path, date=None):
    out = ["# Benchmark results", "",
           "Written by `scripts/bench` from one run; every ratio compares contenders measured "
           "side by side in that run (turns alternate, medians taken). Absolute times depend on "
           "the machine and its load; rely on the ratios.", "",
           "Machine: " + machine_line(date) + ".", ""]
    load = load_text(raw, "load")
    if load:
        out += ["Load average (1, 5, 15 min): " + "; ".join(load.splitlines()) +
                ". The machine is shared with other builds and fuzzers during the run.", ""]
    out += ["## Summary", "", "| Goal | Met |", "|---|---|"]
    for g, title in GOAL_TITLES.items():
        met = goals.met.get(g)
        out.append("| %d. %s | %s |" % (g, title,
                                        "not measured" if met is None else ("yes" if met else "**no**")))
    out += [""]
    for g, title in GOAL_TITLES.items():
        out += ["## %d. %s" % (g, title), "", "| Figure | Value | Ratio | Goal | Met |",
                "|---|---|---|---|---|"]
        for goal, what, figure, ratio, target, met in goals.rows:
            if goal == g:
                out.append("| %s | %s | %s | %s | %s |" % (
                    what, figure, ratio, target,
                    "" if met is None else ("yes" if met else "**no**")))
        out.append("")
        if g in goals.notes:
            out += [goals.notes[g], ""]
        # What stands in the way of a goal not met, read from its profile: bench/notes/goal-N.md.
        notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notes")
        analysis = load_text(notes, "goal-%d.md" % g) if goals.met.get(g) is False else ""
        if analysis:
            out += [analysis, ""]
        profile = load_text(raw, "profile-%d.txt" % g)
        if profile:
            out += ["Where the time goes:", "", profile, ""]
    model = load_model(raw)
    if model:
        out += ["## The screen model", "",
                "model_bench: 8 MB of each stream fed to the model in writes of 64 KiB, one "
                "thread, medians (no goal of its own: the model's thread must keep up with the "
                "relay).", "", "| Fed | Stream and size | MB/s |", "|---|---|---|"]
        out += ["| %s | %s | %.1f |" % (fed, name, rate)
                for (fed, name), rate in sorted(model.items())]
        out.append("")
    with open(path, "w") as f:
        f.write("\n".join(out).rstrip() + "\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--raw", required=True)
    p.add_argument("--unmet", action="store_true")
    p.add_argument("--write", metavar="FILE")
    p.add_argument("--date", help="the date of the run, for raw figures kept from a run that "
                   "did not note it (default: DIR/date, else now), e.g. '2026-12-25 20:50 UTC'")
    args = p.parse_args()
    goals = Goals(args.raw)
    if args.unmet:
        for g in sorted(goals.met):
            if not goals.met[g]:
                print(g)
    if args.write:
        write(goals, args.raw, args.write, args.date or load_text(args.raw, "date") or None)


if __name__ == "__main__":
    main()
