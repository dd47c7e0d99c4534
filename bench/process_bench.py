#!/usr/bin/env python3
"""Whole-process benchmarks of Tolvane on POSIX, each beside the programs a user would compare it
with, in one run: the contenders take turns round by round (the one that goes first changing each
round) and the medians are reported. Prints one JSON object with every figure.

  throughput  a child output stream (full-screen frames, scrolling lines, colored 72-column log
              lines, UTF-8 text) through `script`, Tolvane (status line drawn every 100 ms) and a
              detached tmux session, and the child alone
  cpu         CPU time per MB of child output at 80x25, Tolvane (all its threads) against
              `script`: each program's own user and system time, its child's excluded
  area        10 MB of colored log lines through Tolvane at 80x25 and at 500x200 (tmux beside),
              and the peak memory of the Tolvane process and of the tmux server in those runs
  idle_bytes  the bytes Tolvane writes while the child shows an unchanged screen
  idle        Tolvane's CPU time, heap allocations and settings-file reads over a quiet window
  latency     single-byte echoes through Tolvane and through `script`
  startup     from exec to the child running, Tolvane against `script`

With --baseline-bin, the Tolvane of another build takes its turns beside this one in throughput
and area (as tolvane_baseline), so that two versions are compared in one run.
"""
import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The addresses that bench_child and stream_gen show at column 44 of rows 2 and 3, and the places
# of the table: the status line shows "Norrvik -> Westmark" (no 'z', the key of the echo test).
SETTINGS = """[App's]
RefreshTime=100
[City]
2:5020/1042=Norrvik
1:234/56=Westmark
"""
PLACE_TEXT = "Norrvik"


class Bench:
    def __init__(self, bin_dir, lib_dir, workdir, baseline=None):
        self.bin = bin_dir
        self.lib = lib_dir
        self.work = workdir
        self.baseline = baseline  # the bin directory of another build of Tolvane, or None
        with open(os.path.join(workdir, "city.ini"), "w") as f:
            f.write(SETTINGS)
        self.tmux_count = 0

    def exe(self, name):
        return os.path.join(self.bin, name)

    def pty_run(self, command, extra=(), env=None):
        """Runs command on a pty of its own through pty_run; returns its figures as a dict."""
        out = subprocess.run([self.exe("pty_run")] + list(extra) + ["--"] + command,
                             cwd=self.work, env=env, capture_output=True, text=True, check=True,
                             stdin=subprocess.DEVNULL).stdout
        figures = {}
        for line in out.splitlines():
            name, _, value = line.partition(" ")
            figures[name] = float(value)
        return figures

    def tolvane(self, child, bin_dir=None):
        return [os.path.join(bin_dir or self.bin, "tolvane"), "-run:" + child]

    def script(self, child):
        return ["script", "-qfc", child, "/dev/null"]

    def tmux_run(self, child, rows=24, cols=80):
        """Runs child in a detached tmux session; returns the seconds from the start of the
        session until child has ended, and the server's peak memory then (VmHWM, kB)."""
        self.tmux_count += 1
        socket = "tolvane-bench-%d-%d" % (os.getpid(), self.tmux_count)
        tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
        start = time.monotonic()
        subprocess.run(tmux + ["new-session", "-d", "-x", str(cols), "-y", str(rows),
                               # The session stays until the server is killed, so that the
                               # server can still be asked for its figures.
                               "%s; tmux -L %s wait-for -S done; tmux -L %s wait-for gone"
                               % (child, socket, socket)],
                       check=True, cwd=self.work, stdin=subprocess.DEVNULL)
        subprocess.run(tmux + ["wait-for", "done"], check=True, stdin=subprocess.DEVNULL)
        wall = time.monotonic() - start
        # The server's peak up to now, the child having ended.
        server = subprocess.run(tmux + ["display-message", "-p", "#{pid}"], capture_output=True,
                                text=True, check=True, stdin=subprocess.DEVNULL).stdout.strip()
        hwm_kb = status_kb(server, "VmHWM")
        subprocess.run(tmux + ["kill-server"], capture_output=True, stdin=subprocess.DEVNULL)
        return wall, hwm_kb

    def tmux_wall(self, child, rows=24, cols=80):
        return self.tmux_run(child, rows, cols)[0]


def status_kb(pid, field):
    """A kB figure of /proc/PID/status, or None when the process or the field is not there."""
    try:
        with open("/proc/%s/status" % pid) as f:
            for line in f:
                name, _, value = line.partition(":")
                if name == field:
                    return int(value.split()[0])
    except OSError:
        pass
    return None


def turns(names, rounds):
    """The order of each round: every name once, the first one changing round by round."""
    for r in range(rounds):
        yield [names[(r + k) % len(names)] for k in range(len(names))]


def median(values):
    return statistics.median(values) if values else None


def throughput(b, stream_bytes, rounds):
    result = {"stream_bytes": stream_bytes, "rounds": rounds}
    for stream in ("frames", "lines", "logs", "utf8"):
        child = "%s %s %d" % (shlex.quote(b.exe("stream_gen")), stream, stream_bytes)

        def run_direct():
            return b.pty_run([b.exe("stream_gen"), stream, str(stream_bytes)])["wall_s"]

        def run_script():
            f = b.pty_run(b.script(child))
            assert f["bytes"] >= stream_bytes and f["exit"] == 0, f
            return f["wall_s"]

        drawn = []

        def run_tolvane():
            f = b.pty_run(b.tolvane(child), ["--expect", PLACE_TEXT])
            assert f["bytes"] >= stream_bytes and f["exit"] == 0, f
            drawn.append(int(f["expect_seen"]))
            return f["wall_s"]

        def run_baseline():
            f = b.pty_run(b.tolvane(child, b.baseline), ["--expect", PLACE_TEXT])
            assert f["bytes"] >= stream_bytes and f["exit"] == 0, f
            return f["wall_s"]

        contenders = {"direct": run_direct, "script": run_script, "tolvane": run_tolvane,
                      "tmux": lambda: b.tmux_wall(child)}
        if b.baseline:
            contenders["tolvane_baseline"] = run_baseline
        walls = {name: [] for name in contenders}
        for order in turns(list(contenders), rounds):
            for name in order:
                walls[name].append(contenders[name]())
        result[stream] = {name: {"walls_s": w, "median_s": median(w),
                                 "mb_per_s": stream_bytes / 1e6 / median(w)}
                          for name, w in walls.items()}
        # The lines stream shows no address, so the status line appears only on the frames stream
        # (and only when the stream lasts longer than a refresh).
        result[stream]["tolvane"]["status_line_drawn_runs"] = sum(drawn)
    return result


def cpu(b, stream_bytes, rounds):
    """CPU time per MB of child output at 80x25: Tolvane's own user and system time (both its
    threads; the wait4 figure would add the child's) against `script`'s own, in turns. The
    child's time is excluded on both sides and kept beside, as is the child's alone."""
    result = {"stream_bytes": stream_bytes, "rounds": rounds, "rows": 25, "cols": 80}
    mb = stream_bytes / 1e6
    for stream in ("frames", "lines", "logs", "utf8"):
        child = "%s %s %d" % (shlex.quote(b.exe("stream_gen")), stream, stream_bytes)
        commands = {"tolvane": b.tolvane(child), "script": b.script(child),
                    "direct": [b.exe("stream_gen"), stream, str(stream_bytes)]}
        if b.baseline:
            commands["baseline"] = b.tolvane(child, b.baseline)
        runs = {name: [] for name in commands}
        for order in turns(list(commands), rounds):
            for name in order:
                f = b.pty_run(commands[name], ["--size", "25x80", "--usage"])
                assert f["bytes"] >= stream_bytes and f["exit"] == 0, f
                assert f["cpu_self_s"] >= 0, f
                runs[name].append(f)
        result[stream] = {}
        for name, figures in runs.items():
            own = [f["cpu_self_s"] for f in figures]
            result[stream][name] = {
                "cpu_self_s": own, "median_self_s": median(own),
                "self_ms_per_mb": median(own) * 1000 / mb,
                "user_ms_per_mb": median([f["cpu_self_user_s"] for f in figures]) * 1000 / mb,
                "children_ms_per_mb": median([f["cpu_children_s"] for f in figures]) * 1000 / mb,
                "threads_max": max(f["threads_max"] for f in figures)}
        result[stream]["tolvane_to_script"] = (result[stream]["tolvane"]["median_self_s"] /
                                               max(result[stream]["script"]["median_self_s"],
                                                   0.01))
    return result


def area(b, stream_bytes, rounds):
    """Colored log lines at a small and a large window: the model's cost must not grow with it.
    The same runs give the peak memory of the Tolvane process (the larger of wait4's maxrss and
    its VmHWM sampled every 10 ms) and of the tmux server (its VmHWM once the child has ended)."""
    child = "%s logs %d" % (shlex.quote(b.exe("stream_gen")), stream_bytes)
    sizes = {"80x25": (25, 80), "500x200": (200, 500)}

    def run_tolvane(rows, cols, bin_dir=None):
        f = b.pty_run(b.tolvane(child, bin_dir), ["--size", "%dx%d" % (rows, cols), "--usage"])
        assert f["bytes"] >= stream_bytes and f["exit"] == 0, f
        return f["wall_s"], max(f["maxrss_wait4_kb"], f["hwm_sampled_kb"])

    contenders = {}
    for name, (rows, cols) in sizes.items():
        contenders["tolvane " + name] = (lambda r=rows, c=cols: run_tolvane(r, c))
        contenders["tmux " + name] = (lambda r=rows, c=cols: b.tmux_run(child, r, c))
        if b.baseline:
            contenders["tolvane_baseline " + name] = (
                lambda r=rows, c=cols: run_tolvane(r, c, b.baseline))
    walls = {name: [] for name in contenders}
    peaks = {name: [] for name in contenders}
    for order in turns(list(contenders), rounds):
        for name in order:
            wall, peak = contenders[name]()
            walls[name].append(wall)
            peaks[name].append(peak)
    result = {"stream_bytes": stream_bytes, "rounds": rounds}
    result.update({name: {"walls_s": walls[name], "median_s": median(walls[name]),
                          "peak_kb": peaks[name],
                          "median_peak_kb": median([p for p in peaks[name] if p is not None])}
                   for name in contenders})
    result["tolvane_ratio_500x200_to_80x25"] = (result["tolvane 500x200"]["median_s"] /
                                                result["tolvane 80x25"]["median_s"])
    return result


def idle_bytes(b, seconds):
    """What Tolvane writes over seconds of an unchanged screen: the bytes of a run that lasts that
    much longer, less those of a short one (both draw the status line once)."""
    def run(life_s):
        child = "%s idle %d" % (b.exe("bench_child"), life_s)
        return b.pty_run(b.tolvane(child), ["--expect", PLACE_TEXT])
    short = run(2)
    long = run(2 + seconds)
    return {"seconds": seconds, "short_bytes": short["bytes"], "long_bytes": long["bytes"],
            "idle_bytes": long["bytes"] - short["bytes"],
            "status_line_drawn": short.get("expect_seen") == 1 and long.get("expect_seen") == 1}


def idle(b, window_ms):
    counts = os.path.join(b.work, "counts")
    if os.path.exists(counts):
        os.remove(counts)
    start_ms = 1000
    env = dict(os.environ, LD_PRELOAD=os.path.join(b.lib, "count_shim.so"),
               BENCH_COUNT_OUT=counts, BENCH_COUNT_MATCH="city.ini",
               BENCH_COUNT_FROM_MS=str(start_ms), BENCH_COUNT_TO_MS=str(start_ms + window_ms))
    life_s = (start_ms + window_ms) // 1000 + 2
    # Only Tolvane counts: the child is started without the counter.
    child = "env -u LD_PRELOAD %s idle %d" % (b.exe("bench_child"), life_s)
    f = b.pty_run(b.tolvane(child),
                  ["--cpu-window", str(start_ms), str(start_ms + window_ms), "--expect", PLACE_TEXT],
                  env=env)
    table = {}
    with open(counts) as lines:
        for line in lines:
            program, kind, phase, count = line.split()
            if program == "tolvane":
                table.setdefault(kind, {})[phase] = int(count)
    ticks = window_ms // 100
    return {"window_ms": window_ms, "ticks": ticks, "cpu_ns": f["cpu_window_ns"],
            "cpu_percent": f["cpu_window_ns"] / (window_ms * 1e6) * 100,
            "status_line_drawn": f.get("expect_seen") == 1, "counts": table}


def latency(b, count):
    child = "%s echo" % shlex.quote(b.exe("bench_child"))
    names = ["tolvane", "script"]
    commands = {"tolvane": b.tolvane(child), "script": b.script(child)}
    args = [b.exe("echo_latency"), str(count)]
    for name in names:
        args += ["--"] + commands[name]
    out = subprocess.run(args, cwd=b.work, capture_output=True, text=True, check=True,
                         stdin=subprocess.DEVNULL).stdout
    result = {"count": count}
    for line in out.splitlines():
        words = line.split()
        figures = dict(zip(words[2::2], map(float, words[3::2])))
        result[names[int(words[1])]] = figures
    return result


def startup(b, rounds):
    stamp = os.path.join(b.work, "started")
    child = "%s start %s" % (shlex.quote(b.exe("bench_child")), shlex.quote(stamp))
    commands = {"direct": [b.exe("bench_child"), "start", stamp],
                "tolvane": b.tolvane(child), "script": b.script(child)}
    times = {name: [] for name in commands}
    for order in turns(list(commands), rounds):
        for name in order:
            if os.path.exists(stamp):
                os.remove(stamp)
            b.pty_run(commands[name])
            with open(stamp) as f:
                times[name].append(int(f.read()) / 1e6)
    return {"rounds": rounds, **{name: {"ms": t, "median_ms": median(t)}
                                 for name, t in times.items()}}


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--bin", required=True, help="the build's bin directory")
    p.add_argument("--lib", required=True, help="the directory of count_shim.so")
    p.add_argument("--stream-mb", type=float, default=200)
    p.add_argument("--stream-rounds", type=int, default=5)
    p.add_argument("--idle-s", type=float, default=30)
    p.add_argument("--echoes", type=int, default=1000)
    p.add_argument("--start-rounds", type=int, default=31)
    p.add_argument("--area-mb", type=float, default=10)
    p.add_argument("--cpu-mb", type=float, default=50)
    p.add_argument("--cpu-rounds", type=int, default=5)
    p.add_argument("--idle-bytes-s", type=int, default=30)
    p.add_argument("--only", nargs="*",
                   default=["throughput", "cpu", "area", "idle", "idle_bytes", "latency", "startup"])
    p.add_argument("--baseline-bin", metavar="DIR",
                   help="another build's bin directory: its Tolvane runs beside this one "
                        "(throughput, area and CPU), to compare two versions in one run")
    p.add_argument("--write-settings", metavar="DIR",
                   help="only write the benchmarks' settings file (city.ini) into DIR")
    args = p.parse_args()
    if args.write_settings:
        with open(os.path.join(args.write_settings, "city.ini"), "w") as f:
            f.write(SETTINGS)
        return
    if shutil.which("script") is None or shutil.which("tmux") is None:
        sys.exit("process_bench: script (bsdutils) and tmux are needed")
    workdir = tempfile.mkdtemp(prefix="tolvane-bench-")
    b = Bench(os.path.abspath(args.bin), os.path.abspath(args.lib), workdir,
              os.path.abspath(args.baseline_bin) if args.baseline_bin else None)
    result = {}
    try:
        if "throughput" in args.only:
            result["throughput"] = throughput(b, int(args.stream_mb * 1e6), args.stream_rounds)
        if "cpu" in args.only:
            result["cpu"] = cpu(b, int(args.cpu_mb * 1e6), args.cpu_rounds)
        if "area" in args.only:
            result["area"] = area(b, int(args.area_mb * 1e6), args.stream_rounds)
        if "idle" in args.only:
            result["idle"] = idle(b, int(args.idle_s * 1000))
        if "idle_bytes" in args.only:
            result["idle_bytes"] = idle_bytes(b, args.idle_bytes_s)
        if "latency" in args.only:
            result["latency"] = latency(b, args.echoes)
        if "startup" in args.only:
            result["startup"] = startup(b, args.start_rounds)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    json.dump(result, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
