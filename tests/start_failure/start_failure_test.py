#!/usr/bin/env python3
"""Black-box test of a child that cannot start: for each case, the bytes on standard output
("Can't execute " and the command line, no line feed), the one line on standard error that says
why, and the exit status 255. On POSIX tolvane runs directly; with --wine LOADER --launcher EXE it
runs under Wine, started from a command line given byte for byte.

Usage: start_failure_test.py --tolvane PATH [--wine LOADER --launcher EXE]
"""

import argparse
import os
import stat
import subprocess
import sys
import tempfile

LONG = "x" * 300


def posix_cases(work):
    """(name, arguments, settings text or None, environment, stdout, stderr)."""
    script = os.path.join(work, "notes.txt")
    with open(script, "w") as f:
        f.write("just text\n")
    os.chmod(script, stat.S_IRUSR | stat.S_IWUSR)
    orphan = os.path.join(work, "orphan.sh")
    with open(orphan, "w") as f:
        f.write("#!/nonexistent/interp\necho never\n")
    os.chmod(orphan, stat.S_IRWXU)
    missing_ini = os.path.join(work, "missing.ini")
    city = os.path.join(work, "city.ini")
    path_env = {"PATH": "/nonexistent/bin:" + work}
    return [
        ("no program, no settings file", [f"-ini:{missing_ini}"], None, {},
         "Can't execute  ",
         f"\ntolvane: no program to run: no -run: option and no CommandLine in [App's] of "
         f"{missing_ini} (no such file)\n"),
        ("no program, settings without CommandLine", [f"-ini:{city}"], "[App's]\nColor=14\n", {},
         "Can't execute  ",
         f"\ntolvane: no program to run: no -run: option and no CommandLine in [App's] of "
         f"{city} (the file exists)\n"),
        ("an empty -run:", [f"-ini:{city}", "-run:"], "", {},
         "Can't execute  ",
         "\ntolvane: no program to run: the -run: value names none\n"),
        ("not on PATH", [f"-ini:{city}", "-run:nosuchprog", "-x"], "", path_env,
         "Can't execute nosuchprog -x ",
         f"\ntolvane: program not found: nosuchprog (looked for in PATH=/nonexistent/bin:{work})\n"),
        ("a path that does not exist", [f"-ini:{city}", "-run:/no/such/dir/prog"], "", {},
         "Can't execute /no/such/dir/prog ",
         "\ntolvane: program not found: /no/such/dir/prog (no such file)\n"),
        ("not executable", [f"-ini:{city}", f"-run:{script}"], "", {},
         f"Can't execute {script} ",
         f"\ntolvane: program cannot run: {script} (Permission denied)\n"),
        ("a directory as the program", [f"-ini:{city}", f"-run:{work}/"], "", {},
         f"Can't execute {work}/ ",
         f"\ntolvane: program cannot run: {work}/ (Permission denied)\n"),
        ("AppDir missing", [f"-ini:{city}"], "[App's]\nCommandLine=/bin/true\nAppDir=/no/such/dir\n",
         {}, "Can't execute /bin/true ",
         "\ntolvane: directory not found: /no/such/dir (No such file or directory; the child "
         "starts there, AppDir)\n"),
        ("-run: too long", [f"-ini:{city}", f"-run:/bin/true {LONG}"], "", {},
         "Can't execute " + f"/bin/true {LONG}"[:263],
         "\ntolvane: the -run: value is too long: 310 characters, at most 262; a cut one would "
         "run something else\n"),
        ("-run: one too long for the blank behind it", [f"-ini:{city}", "-run:/bin/true " +
                                                        LONG[:253]], "", {},
         "Can't execute /bin/true " + LONG[:253],
         "\ntolvane: the -run: value is too long: 263 characters, at most 262; a cut one would "
         "run something else\n"),
        ("a script whose interpreter is missing", [f"-ini:{city}", f"-run:{orphan}"], "", {},
         f"Can't execute {orphan} ",
         f"\ntolvane: program cannot run: {orphan} (its interpreter /nonexistent/interp is "
         "missing or cannot run)\n"),
        ("the same, found in PATH", [f"-ini:{city}", "-run:orphan.sh"], "", path_env,
         "Can't execute orphan.sh ",
         f"\ntolvane: program cannot run: {orphan} (its interpreter /nonexistent/interp is "
         "missing or cannot run)\n"),
        ("-cml: makes it too long", [f"-ini:{city}", "-run:/bin/true", f"-cml:{LONG[:260]}"], "",
         {}, "Can't execute " + f"/bin/true  {LONG}"[:263],
         "\ntolvane: the command line with the -cml: arguments is too long: 271 characters, at "
         "most 263; a cut one would run something else\n"),
        ("CommandLine key cut", [f"-ini:{city}"], f"[App's]\nCommandLine=/bin/true {LONG}\n", {},
         "Can't execute " + f"/bin/true {LONG}"[:259] + " ",
         f"\ntolvane: CommandLine in [App's] is too long: 310 characters, at most 259; a cut one "
         f"would run something else (settings: {city})\n"),
        ("CommandLine key longer than the probe", [f"-ini:{city}"],
         f"[App's]\nCommandLine=/bin/true {LONG * 3}\n", {},
         "Can't execute " + f"/bin/true {LONG}"[:259] + " ",
         f"\ntolvane: CommandLine in [App's] is too long: at least 779 characters, at most 259; a "
         f"cut one would run something else (settings: {city})\n"),
        ("AppDir key cut", [f"-ini:{city}"],
         f"[App's]\nCommandLine=/bin/true\nAppDir=/{LONG}\n", {}, "Can't execute /bin/true ",
         f"\ntolvane: AppDir in [App's] is too long: 301 characters, at most 259; a cut one would "
         f"run something else (settings: {city})\n"),
        ("a settings path from the home directory", ["-ini:~/tolvane.ini"], None,
         {"HOME": work},
         "Can't execute  ",
         f"\ntolvane: no program to run: no -run: option and no CommandLine in [App's] of "
         f"{work}/tolvane.ini (no such file)\n"),
    ]


def windows_cases(work, winpath):
    """(name, Windows command line after the program, settings text or None, stdout, stderr)."""
    wwork = winpath(work)
    with open(os.path.join(work, "notes.txt"), "w") as f:
        f.write("just text\r\n")
    return [
        ("no program, no settings file", r"-ini:.\missing.ini", None, "Can't execute  ",
         "\ntolvane: no program to run: no -run: option and no CommandLine in [App's] of "
         ".\\missing.ini (no such file)\n"),
        ("no program, settings without CommandLine", "", "[App's]\r\nColor=14\r\n",
         "Can't execute  ",
         "\ntolvane: no program to run: no -run: option and no CommandLine in [App's] of "
         ".\\city.ini (the file exists)\n"),
        ("a path that does not exist", r"-run:Z:\no\such\dir\prog.exe", "",
         r"Can't execute Z:\no\such\dir\prog.exe ",
         "\ntolvane: program not found: Z:\\no\\such\\dir\\prog.exe (no such file)\n"),
        ("not executable", f"-run:{wwork}\\notes.txt", "", f"Can't execute {wwork}\\notes.txt ",
         None),
        ("AppDir missing", "", "[App's]\r\nCommandLine=cmd.exe /c exit\r\nAppDir=Z:\\no\\such\r\n",
         "Can't execute cmd.exe /c exit ",
         None),
        ("CommandLine key cut", "", f"[App's]\r\nCommandLine=Z:\\{LONG}\r\n",
         "Can't execute " + f"Z:\\{LONG}"[:259] + " ",
         "\ntolvane: CommandLine in [App's] is too long: 303 characters, at most 259; a cut one "
         "would run something else (settings: .\\city.ini)\n"),
    ]


def check(name, done_rc, out, err, want_out, want_err, prefix_err=None):
    problems = []
    if out != want_out.encode("latin-1"):
        problems.append(f"standard output {out!r}, expected {want_out!r}")
    text = err.decode("utf-8", "replace").replace("\r\n", "\n")
    if want_err is not None and text != want_err:
        problems.append(f"standard error {text!r}, expected {want_err!r}")
    if prefix_err is not None and not text.startswith(prefix_err):
        problems.append(f"standard error {text!r}, expected it to start with {prefix_err!r}")
    if done_rc != 255:
        problems.append(f"status {done_rc}, expected 255")
    for p in problems:
        print(f"FAIL [{name}]: {p}")
    if not problems:
        print(f"ok   [{name}]")
    return not problems


def run_posix(tolvane):
    ok = True
    with tempfile.TemporaryDirectory(prefix="tolvane-start-") as work:
        for name, args, settings, env, want_out, want_err in posix_cases(work):
            city = os.path.join(work, "city.ini")
            if os.path.exists(city):
                os.remove(city)
            if settings is not None:
                with open(city, "w") as f:
                    f.write(settings)
            environment = dict(os.environ, LC_ALL="C.UTF-8")
            environment.update(env)
            done = subprocess.run([tolvane] + args, cwd=work, env=environment,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            ok &= check(name, done.returncode, done.stdout, done.stderr, want_out, want_err)
    return ok


# Windows' own texts for these errors differ between Windows and Wine versions; the line's cause
# is checked, the system's words in it are not.
WINDOWS_PREFIXES = {
    "not executable": "\ntolvane: program cannot run: ",
    "AppDir missing": "\ntolvane: directory not found: Z:\\no\\such (",
}


def run_wine(tolvane, wine, launcher):
    ok = True
    with tempfile.TemporaryDirectory(prefix="tolvane-start-") as work:
        def winpath(path):
            return "Z:" + os.path.realpath(path).replace("/", "\\")
        for name, rest, settings, want_out, want_err in windows_cases(work, winpath):
            city = os.path.join(work, "city.ini")
            if os.path.exists(city):
                os.remove(city)
            if settings is not None:
                with open(city, "w", newline="") as f:
                    f.write(settings)
            with open(os.path.join(work, "cmdline.txt"), "w", newline="") as f:
                f.write(f'"{winpath(tolvane)}" {rest}'.rstrip(" ") + "\r\n")
            environment = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
            done = subprocess.run([wine, launcher, "cmdline.txt", "out.txt", "err.txt"], cwd=work,
                                  env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=120)
            with open(os.path.join(work, "out.txt"), "rb") as f:
                out = f.read()
            with open(os.path.join(work, "err.txt"), "rb") as f:
                err = f.read()
            ok &= check(name, done.returncode, out, err, want_out, want_err,
                        WINDOWS_PREFIXES.get(name))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tolvane", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--launcher")
    args = parser.parse_args()
    if args.wine:
        ok = run_wine(os.path.realpath(args.tolvane), args.wine, os.path.realpath(args.launcher))
    else:
        ok = run_posix(os.path.realpath(args.tolvane))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
