#!/usr/bin/env python3
"""Black-box tests of tolvane-query: each case writes the settings files a user would write, runs
the binary in their directory and checks what it reports and its exit status.

Usage: query_test.py --query PATH --version X.Y.Z [--emulator PROGRAM]... [TestCaseName...]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

QUERY = None
VERSION = None
EMULATOR = []
NODEVIEW = None
EXAMPLES = None


def ini(text):
    """An INI text as the user types it (indentation of the Python source removed)."""
    return textwrap.dedent(text).lstrip("\n")


def run(args, files, env=None, timeout=60, dir_mark=None):
    """Runs tolvane-query with args in a fresh directory holding files (name -> str or bytes; a
    name may hold directories, and a tuple (bytes, mode) gives the file's mode). With dir_mark,
    the directory's path in the output reads as dir_mark."""
    with tempfile.TemporaryDirectory(prefix="tolvane-query-") as directory:
        for name, content in files.items():
            mode = None
            if isinstance(content, tuple):
                content, mode = content
            data = content.encode("utf-8") if isinstance(content, str) else content
            path = os.path.join(directory, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            if mode is not None:
                os.chmod(path, mode)
        environment = dict(os.environ, WINEDEBUG="-all")
        environment.pop("TOLVANE_CODEPAGE", None)
        environment.update(env or {})
        done = subprocess.run(EMULATOR + [QUERY] + args, cwd=directory, env=environment,
                              capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
        out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        err = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        if dir_mark is not None:
            out = out.replace(os.path.realpath(directory), dir_mark)
    return done.returncode, out, err


TRY_LINE = re.compile(r'^  try +(\S+) +(main|additional|-)(?: +"(.*)")?(.*)$')


def reports(out):
    """The address reports of the output: text, screen, token, tries, place, color."""
    blocks = []
    for line in out.split("\n"):
        if line.startswith("address "):
            blocks.append({"text": line[len('address "'):-1], "tries": []})
        elif not blocks:
            continue
        elif TRY_LINE.match(line):
            key, source, value, note = TRY_LINE.match(line).groups()
            blocks[-1]["tries"].append((key, source))
            blocks[-1].setdefault("notes", []).append(note.strip())
        else:
            m = re.match(r"^  (screen|token|place|color) +(.*)$", line)
            if m:
                blocks[-1][m.group(1)] = m.group(2)
    return blocks


def fields(out):
    """Lines "Name  value  [source]" of -settings and of -get, as name -> (value, source)."""
    found = {}
    for line in out.split("\n"):
        m = re.match(r"^(\S+) +(.*?)  \[(.*)\]$", line)
        if m:
            found[m.group(1)] = (m.group(2), m.group(3))
    return found


def keys(*tries):
    """A list of tries written as "key@source"."""
    return [tuple(t.split("@")) for t in tries]


class PlaceSearch(unittest.TestCase):
    """The fallback from the exact address to ever wider keys, one level at a time."""

    CITY = ini("""
        [City]
        1:234/56.7=Exact point;C:10
        1:234/56.*=Points of 56;C:11
        1:234/56=Node 56;C:12
        1:300/*=Net 300;C:13
        1:301=Net 301
        2:*=Zone 2;C:9
        3=Zone 3
        *=Anywhere;C:8
        """)

    CASES = [
        # address, keys tried with the file that answered, place, color
        ("1:234/56.7", keys("1:234/56.7@main"), "Exact point", "10 (light green on black)"),
        ("1:234/56.8", keys("1:234/56.8@-", "1:234/56.*@main"), "Points of 56",
         "11 (light cyan on black)"),
        ("1:234/56", keys("1:234/56@main"), "Node 56", "12 (light red on black)"),
        ("1:300/5.5", keys("1:300/5.5@-", "1:300/5.*@-", "1:300/5@-", "1:300/*@main"),
         "Net 300", "13 (light magenta on black)"),
        ("1:301/7", keys("1:301/7@-", "1:301/*@-", "1:301@main"), "Net 301",
         "14 (yellow on black)"),
        ("2:5/6", keys("2:5/6@-", "2:5/*@-", "2:5@-", "2:*@main"), "Zone 2",
         "9 (light blue on black)"),
        ("3:1/1", keys("3:1/1@-", "3:1/*@-", "3:1@-", "3:*@-", "3@main"), "Zone 3",
         "14 (yellow on black)"),
        ("1:234/57.1", keys("1:234/57.1@-", "1:234/57.*@-", "1:234/57@-", "1:234/*@-",
                            "1:234@-", "1:*@-", "1@-", "*@main"), "Anywhere",
         "8 (dark gray on black)"),
    ]

    def test_each_level_of_the_table(self):
        for address, tries, place, color in self.CASES:
            with self.subTest(address=address):
                status, out, _ = run(["-ini:.\\city.ini", address], {"city.ini": self.CITY})
                self.assertEqual(status, 0, out)
                (report,) = reports(out)
                self.assertEqual(report["tries"], tries)
                self.assertEqual(report["place"], '"%s"' % place)
                self.assertEqual(report["color"], color)

    def test_no_key_answers_without_a_catch_all(self):
        city = ini("""
            [City]
            1:234/*=Net 234
            """)
        status, out, _ = run(["-ini:.\\city.ini", "2:5/6.7"], {"city.ini": city})
        self.assertEqual(status, 1)
        (report,) = reports(out)
        self.assertEqual(report["tries"], keys("2:5/6.7@-", "2:5/6.*@-", "2:5/6@-", "2:5/*@-",
                                               "2:5@-", "2:*@-", "2@-", "*@-"))
        self.assertTrue(report["place"].startswith("none: no key answers"), report["place"])

    def test_a_value_that_is_only_a_color_tag_answers(self):
        city = ini("""
            [City]
            1:234/56=;C:12
            1:234/*=Net 234
            """)
        status, out, _ = run(["-ini:.\\city.ini", "1:234/56"], {"city.ini": city})
        self.assertEqual(status, 0)
        (report,) = reports(out)
        self.assertEqual(report["tries"], keys("1:234/56@main"))
        self.assertEqual(report["place"], '""')
        self.assertEqual(report["color"], "12 (light red on black)")

    def test_exit_status_counts_every_address(self):
        city = ini("""
            [City]
            1:*=Zone 1
            """)
        for addresses, status in [(["1:2/3", "1:4/5"], 0), (["1:2/3", "2:4/5"], 1),
                                  (["(1:2/3)", "1:4/5"], 1)]:
            with self.subTest(addresses=addresses):
                got, out, _ = run(["-ini:.\\city.ini"] + addresses, {"city.ini": city})
                self.assertEqual(got, status, out)
                self.assertEqual([r["text"] for r in reports(out)], addresses)


class Capture(unittest.TestCase):
    """What the 16 cells at column DispHdrNodeX of row 2 give as the token."""

    CITY = ini("""
        [City]
        1:234/56=Node 56
        1:234=Net 234
        1:234/5678901234=Cut node
        """)

    CASES = [
        # screen text, token line, keys tried, exit status
        ("1:234/56", '"1:234/56" is a node address', keys("1:234/56@main"), 0),
        ("Node 1:234/56 Bay", '"1:234/56" is a node address', keys("1:234/56@main"), 0),
        ("1:234/56,", '"1:234/56," is a node address',
         keys("1:234/56,@-", "1:234/*@-", "1:234@main"), 0),
        ("1:234/56)", '"1:234/56)" is a node address',
         keys("1:234/56)@-", "1:234/*@-", "1:234@main"), 0),
        ("1:234/56.7,", '"1:234/56.7," is a node address',
         keys("1:234/56.7,@-", "1:234/56.*@-", "1:234/56@main"), 0),
        ("1:234/56789012345678", '"1:234/5678901234" is a node address',
         keys("1:234/5678901234@main"), 0),
        ("(1:234/56)", "none: the first digit follows '(', as in (1:234/56)", [], 1),
        ("12:30 1:234/56", '"12:30" not a node address: it has no \'/\'', [], 1),
        ("234/56", '"234/56" not a node address: no \':\' before its first \'/\'', [], 1),
        ("Node", "none: no digit among the cells read", [], 1),
    ]

    def test_tokens(self):
        for text, token, tries, status in self.CASES:
            with self.subTest(text=text):
                got, out, _ = run(["-ini:.\\city.ini", text], {"city.ini": self.CITY})
                self.assertEqual(got, status, out)
                (report,) = reports(out)
                self.assertEqual(report["token"], token)
                self.assertEqual(report["tries"], tries)

    def test_the_screen_shows_sixteen_cells_at_the_configured_column(self):
        city = "[App's]\nDispHdrNodeX=10\n" + self.CITY
        status, out, _ = run(["-ini:.\\city.ini", "1:234/56 and more text"], {"city.ini": city})
        self.assertEqual(status, 0, out)
        self.assertIn("capture          16 cells at column 10 of row 2 (DispHdrNodeX)\n", out)
        (report,) = reports(out)
        self.assertEqual(report["screen"], '"1:234/56 and mor"')

    def test_a_column_outside_the_screen_reads_nothing(self):
        city = "[App's]\nDispHdrNodeX=-3\n" + self.CITY
        status, out, _ = run(["-ini:.\\city.ini", "1:234/56"], {"city.ini": city})
        self.assertEqual(status, 1, out)
        (report,) = reports(out)
        self.assertEqual(report["screen"], "nothing: column -3 lies outside the screen")

    def test_an_address_after_double_dash_may_begin_with_a_dash(self):
        status, out, _ = run(["-ini:.\\city.ini", "--", "-> 1:234/56"], {"city.ini": self.CITY})
        self.assertEqual(status, 0, out)
        self.assertEqual(reports(out)[0]["tries"], keys("1:234/56@main"))


class Layering(unittest.TestCase):
    """Each key is looked for in the main file, then in the additional file, before widening."""

    MAIN = ini("""
        [App's]
        AddIniFile=.\\add.ini
        [City]
        1:234/*=Net 234 (main)
        1:235/1=
        1:236/1="
        """)
    ADD = ini("""
        [City]
        1:234/56=Node 56 (add);C:11
        1:235/1=Node 235/1 (add)
        1:235/*=Net 235 (add)
        1:236/1=Node 236/1 (add)
        """)

    CASES = [
        # address, keys tried, place, note on the first try
        ("1:234/56", keys("1:234/56@additional"), "Node 56 (add)", ""),
        ("1:234/99", keys("1:234/99@-", "1:234/*@main"), "Net 234 (main)", ""),
        ("1:235/1", keys("1:235/1@-", "1:235/*@additional"), "Net 235 (add)",
         "(main has it empty, so the additional file is not asked)"),
        ("1:236/1", keys("1:236/1@additional"), "Node 236/1 (add)", ""),
    ]

    def test_main_then_additional_for_every_key(self):
        files = {"main.ini": self.MAIN, "add.ini": self.ADD}
        for address, tries, place, note in self.CASES:
            with self.subTest(address=address):
                status, out, _ = run(["-ini:.\\main.ini", address], files)
                self.assertEqual(status, 0, out)
                (report,) = reports(out)
                self.assertEqual(report["tries"], tries)
                self.assertEqual(report["place"], '"%s"' % place)
                self.assertEqual(report["notes"][0], note)

    def test_the_files_are_named_with_their_sections(self):
        cases = [
            ({"main.ini": self.MAIN, "add.ini": self.ADD},
             ["main file        .\\main.ini (sections: App's, City)",
              "additional file  .\\add.ini (sections: City)"]),
            ({"main.ini": self.MAIN},
             ["additional file  .\\add.ini (no section: the file is missing, empty or "
              "unreadable)"]),
            ({"main.ini": "[City]\n1:*=Zone 1\n"},
             ["additional file  none (the main file names no AddIniFile)"]),
            ({}, ["main file        .\\main.ini (no section: the file is missing, empty or "
                  "unreadable)"]),
        ]
        for files, lines in cases:
            with self.subTest(files=sorted(files)):
                _, out, _ = run(["-ini:.\\main.ini", "1:234/99"], files)
                for line in lines:
                    self.assertIn(line + "\n", out)

    def test_a_missing_additional_file_leaves_the_main_file_alone(self):
        status, out, _ = run(["-ini:.\\main.ini", "1:234/56"], {"main.ini": self.MAIN})
        self.assertEqual(status, 0, out)
        (report,) = reports(out)
        self.assertEqual(report["tries"], keys("1:234/56@-", "1:234/*@main"))


class Get(unittest.TestCase):
    """-get SECTION KEY: the layered value as text and as a number, and the file that gave it."""

    MAIN = ini("""
        [App's]
        AddIniFile=.\\add.ini
        Color=0x1F
        Divider=" | "
        XCenter=555
        RefreshTime=
        [City]
        1:2/3=Somewhere;C:10
        """)
    ADD = ini("""
        [App's]
        CenterMode=3
        RefreshTime=250
        """)

    CASES = [
        # section, key, text, its source, number, its source, exit status
        ("App's", "Color", '"0x1F"', "main", "31", "main", 0),
        ("App's", "Divider", '" | "', "main", "0", "main", 0),
        ("App's", "XCenter", '"555"', "main", "555", "main", 0),
        ("App's", "CenterMode", '"3"', "additional", "3", "additional", 0),
        ("App's", "RefreshTime", '""', "main", "250", "additional", 0),
        ("App's", "Caption", '""', "default", "0", "default", 1),
        ("City", "1:2/3", '"Somewhere;C:10"', "main", "0", "main", 0),
        ("city", "1:2/3", '"Somewhere;C:10"', "main", "0", "main", 0),
    ]

    def test_layered_values(self):
        files = {"main.ini": self.MAIN, "add.ini": self.ADD}
        for section, key, text, text_source, number, number_source, status in self.CASES:
            with self.subTest(section=section, key=key):
                got, out, _ = run(["-ini:.\\main.ini", "-get", section, key], files)
                self.assertEqual(got, status, out)
                found = fields(out)
                self.assertEqual(found["text"], (text, text_source))
                self.assertEqual(found["number"], (number, number_source))

    def test_an_empty_value_is_explained(self):
        _, out, _ = run(["-ini:.\\main.ini", "-get", "App's", "RefreshTime"],
                        {"main.ini": self.MAIN, "add.ini": self.ADD})
        self.assertIn("main             has it empty\n", out)
        self.assertIn("additional       has it (the main file's value comes first)\n", out)
        self.assertIn("note             an empty value reads as no number", out)


class Settings(unittest.TestCase):
    """-settings: every field as LoadSettings leaves it, with where it came from."""

    MAIN = ini("""
        [App's]
        AddIniFile=.\\add.ini
        CommandLine=nodeview --demo
        RefreshTime=99
        MarginL=[;C:31
        MarginR=]
        Divider=" | "
        Caption=Tolvane
        CaptionMode=1
        Color=10
        """)
    ADD = ini("""
        [App's]
        XCenter=40
        CenterMode=1
        """)

    def test_the_record_as_loaded(self):
        status, out, _ = run(["-ini:.\\main.ini", "-settings"],
                             {"main.ini": self.MAIN, "add.ini": self.ADD})
        self.assertEqual(status, 0, out)
        expected = {
            "IniFile": ('".\\main.ini"', "-ini: option"),
            "AddIniFile": ('".\\add.ini"', "main"),
            "CommandLine": ('"nodeview --demo "', "main, then a blank and ExtraArgs"),
            "AppDir": ('""', "default"),
            "ExtraArgs": ('""', "no -cml: option"),
            "Caption": ('"Tolvane"', "main"),
            "CaptionMode": ("1 (prefix)", "main"),
            "Divider": ('" | "', "main"),
            "RefreshTime": ("500 ms", "main: 99 is below 100, so 500"),
            "DispHdrNodeX": ("44 (column of rows 2 and 3)", "default"),
            "Color": ("10 (light green on black)", "main"),
            "XCenter": ("40", "additional"),
            "CenterMode": ("1 (the line starts at XCenter)", "additional"),
            "MarginL": ('"["', "main"),
            "MarginLColor": ("31 (white on blue)", "its color tag"),
            "MarginR": ('"]"', "main"),
            "MarginRColor": ("10 (light green on black)", "Color: no color tag"),
        }
        self.assertEqual(fields(out), expected)
        self.assertIn("\nChildSetupCut no\n", out)

    def test_the_default_main_file_and_an_empty_caption(self):
        city = ini("""
            [App's]
            CaptionMode=2
            Color=12
            """)
        status, out, _ = run(["-settings"], {"city.ini": city})
        self.assertEqual(status, 0, out)
        found = fields(out)
        self.assertEqual(found["IniFile"], ('".\\city.ini"', "default"))
        self.assertEqual(found["Color"], ("12 (light red on black)", "main"))
        self.assertEqual(found["CaptionMode"], ("0 (not shown)", "not read: Caption is empty"))
        self.assertEqual(found["MarginLColor"], ("12 (light red on black)",
                                                 "Color: no color tag"))


class Usage(unittest.TestCase):
    """The command line: bad usage exits 2 with the reason on standard error."""

    BAD = [
        ([], "nothing to do"),
        (["-x"], "unknown option -x"),
        (["-ini"], "unknown option -ini"),
        (["-get", "App's"], "-get needs a section and a key"),
        (["-ini:a.ini", "-ini:b.ini", "1:2/3"], "-ini: is given twice"),
        (["-ini:", "1:2/3"], "-ini: needs a file name"),
        (["-settings", "1:2/3"],
         "give addresses, -get, -settings, -check, -screen or -probe, one of them"),
        (["-get", "App's", "Color", "-settings"], "one of them"),
        (["-check", "-screen", "s.txt"], "one of them"),
        (["-check", "-cols", "0"], "-cols needs the screen's width, a number from 1 to 4096"),
        (["-check", "-cols"], "-cols needs the screen's width"),
        (["-cols", "80", "1:2/3"], "-cols goes with -check, -screen or -probe"),
        (["-screen"], "-screen needs a file"),
        (["-probe", "soon"], "-probe takes a number of seconds above 0 and at most 3600, not soon"),
        (["-probe", "0"], "-probe takes a number of seconds"),
        (["-check", "-run:x"], "-run: goes with -probe"),
    ]

    def test_bad_usage(self):
        for args, message in self.BAD:
            with self.subTest(args=args):
                status, out, err = run(args, {})
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertIn(message, err)
                self.assertIn("tolvane-query --help", err)

    def test_version(self):
        status, out, err = run(["--version"], {})
        self.assertEqual((status, out), (0, "tolvane-query %s\n" % VERSION), err)

    def test_help_wins_and_names_every_form(self):
        for args in (["--help"], ["-x", "--help"], ["1:2/3", "-h"]):
            with self.subTest(args=args):
                status, out, err = run(args, {})
                self.assertEqual(status, 0, "standard error: %r" % err)
                for form in ("tolvane-query [-ini:FILE] ADDRESS...",
                             "tolvane-query [-ini:FILE] -get SECTION KEY",
                             "tolvane-query [-ini:FILE] -settings",
                             "tolvane-query [-ini:FILE] -check [-cols N]",
                             "tolvane-query [-ini:FILE] -screen FILE [-cols N]",
                             "tolvane-query [-ini:FILE] -probe [SECONDS] [-cols N] [-run:CHILD",
                             "tolvane-query --help | --version"):
                    self.assertIn(form, out)


class CodePage(unittest.TestCase):
    """Settings bytes are console code page text; UTF-8 files are converted into the code page.
    The report shows them in the terminal's UTF-8. (POSIX: the portable reader's rules.)"""

    CASES = [
        # file bytes, TOLVANE_CODEPAGE, place shown
        ("1:2/3=Zürich;C:10\n".encode("utf-8"), None, "Zürich"),
        (b"1:2/3=Z\x81rich;C:10\n", None, "Zürich"),
        ("1:2/3=Москва\n".encode("utf-8"), None, "??????"),
        ("1:2/3=Москва\n".encode("utf-8"), "866", "Москва"),
        (b"1:2/3=\x8c\xae\xe1\xaa\xa2\xa0\n", "866", "Москва"),
        (b"1:2/3=\x01\x1b[31m\n", None, "☺←[31m"),
    ]

    def test_places_in_the_terminal_characters(self):
        if EMULATOR:
            self.skipTest("the Windows reader keeps bytes as they are")
        for data, page, place in self.CASES:
            with self.subTest(data=data, page=page):
                env = {"TOLVANE_CODEPAGE": page} if page else {}
                status, out, _ = run(["-ini:.\\city.ini", "1:2/3"],
                                     {"city.ini": b"[City]\n" + data}, env)
                self.assertEqual(status, 0, out)
                self.assertEqual(reports(out)[0]["place"], '"%s"' % place)


# Where a case of -check applies: everywhere, only with the portable reader (POSIX), only with
# the Windows reader (the cross build under Wine).
ANY, POSIX, WINDOWS = "any", "posix", "windows"


def findings(out):
    """The finding lines of -check and its summary line."""
    lines = [line for line in out.split("\n") if line]
    return lines[:-1], lines[-1] if lines else ""


def applies(where):
    return where == ANY or (where == WINDOWS) == bool(EMULATOR)


LONG = "x" * 340
CUT = "m" * 300


class Check(unittest.TestCase):
    """-check: each kind of mistake in a settings fixture of its own gives exactly its finding,
    with the file and the line."""

    W = "./city.ini:%d: warning: "
    CASES = [
        # name, where, files, extra arguments, environment, expected findings
        ("unknown key", ANY, {"city.ini": "[App's]\nDispHdrNodX=40\n"}, [], None,
         [W % 2 + "DispHdrNodX is no key of [App's] that tolvane reads, so the line is ignored; "
          "did you mean DispHdrNodeX?"]),
        ("unknown key, nothing near", ANY, {"city.ini": "[App's]\nShowClock=1\n"}, [], None,
         [W % 2 + "ShowClock is no key of [App's] that tolvane reads, so the line is ignored; "
          "the keys of [App's] are listed in tolvane-query(1)"]),
        ("a note begun with #", ANY, {"city.ini": "[App's]\n# the column\nDispHdrNodeX=44\n"},
         [], None,
         [W % 2 + "# the column is no key of [App's] that tolvane reads: the reader takes a line "
          "beginning with # as a key, not as a note; begin notes with ;"]),
        ("unknown section", ANY, {"city.ini": "[Apps]\nDispHdrNodeX=40\nColor=14\n"}, [], None,
         [W % 1 + "[Apps] is no section that tolvane reads, so its 2 keys are ignored; did you "
          "mean [App's]?"]),
        ("a key given twice, in another case", ANY,
         {"city.ini": "[App's]\nDispHdrNodeX=44\nXCenter=40\ndisphdrnodex=40\n"}, [], None,
         [W % 4 + "[App's] disphdrnodex is given again (first at line 2): the reader takes the "
          "first one, so disphdrnodex=40 is ignored; remove one of them"]),
        ("a place given twice", ANY, {"city.ini": "[City]\n1:2/3=A\n\n1:2/3=B\n"}, [], None,
         [W % 4 + "[City] 1:2/3 is given again (first at line 2): the reader takes the first "
          "one, so 1:2/3=B is ignored; remove one of them"]),
        ("a section given twice", ANY,
         {"city.ini": "[City]\r\n1:2/3=A\r\n[App's]\r\n[city]\r\n1:2/4=B\r\n"}, [], None,
         [W % 4 + "[city] is given again (first at line 1): the reader reads only the first "
          "one, so its 1 key is ignored; move them into the first one"]),
        ("a key before the first section", ANY, {"city.ini": "Color=31\n[App's]\n"}, [], None,
         [W % 1 + "Color=31 stands before the first section: the reader never reads it; put it "
          "under [App's] or [City]"]),
        ("a place key without its zone", ANY, {"city.ini": "[City]\n5020/1=No zone\n"}, [], None,
         [W % 2 + "[City] 5020/1 can never be tried: it is not of a form that the search tries "
          "for an address zone:net/node.point (1:234/56.7, 1:234/56.*, 1:234/56, 1:234/*, "
          "1:234, 1:*, 1 or *): an address has its zone and ':' before the '/', as in 2:5020/1; "
          "write the key as one of those forms"]),
        ("a wildcard inside a place key", ANY, {"city.ini": "[City]\n2:*/1=Star\n"}, [], None,
         [W % 2 + "[City] 2:*/1 can never be tried: it is not of a form that the search tries "
          "for an address zone:net/node.point (1:234/56.7, 1:234/56.*, 1:234/56, 1:234/*, "
          "1:234, 1:*, 1 or *): a * stands only at the end, right after ':', '/' or '.'; write "
          "the key as one of those forms"]),
        ("a place key of letters", ANY, {"city.ini": "[City]\nMoscow=Moskva\n"}, [], None,
         [W % 2 + "[City] Moscow can never be tried: it is not of a form that the search tries "
          "for an address zone:net/node.point (1:234/56.7, 1:234/56.*, 1:234/56, 1:234/*, "
          "1:234, 1:*, 1 or *): every address begins with a digit; write the key as one of "
          "those forms"]),
        ("a place key with a blank", ANY, {"city.ini": "[City]\n2:5020 /1=Gap\n"}, [], None,
         [W % 2 + "[City] 2:5020 /1 can never be tried: it is not of a form that the search "
          "tries for an address zone:net/node.point (1:234/56.7, 1:234/56.*, 1:234/56, 1:234/*, "
          "1:234, 1:*, 1 or *): an address ends at the first blank; write the key as one of "
          "those forms"]),
        ("a place key longer than the capture", ANY,
         {"city.ini": "[City]\n2:5020/1234.56789=Long\n2:5020/123456.*=Fits\n"}, [], None,
         [W % 2 + "[City] 2:5020/1234.56789 can never be tried: it is longer than the 16 cells "
          "that the capture reads, so no address on the screen is that long; write the key as "
          "one of those forms"]),
        ("a place line without =", ANY, {"city.ini": "[City]\n2:5020/2 Kirov\n"}, [], None,
         [W % 2 + "[City] line \"2:5020/2 Kirov\" has no '=': the reader takes it as a key "
          "without a value, which gives no place; write KEY=PLACE"]),
        ("a net hidden by the other file's wildcard", ANY,
         {"city.ini": "[App's]\nAddIniFile=./add.ini\n[City]\n2:5059=Kirov oblast\n",
          "add.ini": "[City]\n2:5059/*=Kirov\n"}, [], None,
         [W % 4 + "[City] 2:5059 is never used: every address of net 2:5059 tries 2:5059/* "
          "first, which answers (./add.ini:2); remove one of them"]),
        ("a zone hidden by its wildcard", ANY, {"city.ini": "[City]\n2:*=Europe\n2=Zone two\n"},
         [], None,
         [W % 3 + "[City] 2 is never used: every address of zone 2 tries 2:* first, which "
          "answers (./city.ini:2); remove one of them"]),
        ("an empty wildcard hides nothing", ANY, {"city.ini": "[City]\n2:*=\n2=Zone two\n"}, [],
         None, []),
        ("an upper-case hex prefix", ANY, {"city.ini": "[App's]\nColor=0X1F\n"}, [], None,
         [W % 2 + "Color=0X1F: 0X1F reads as 0: only a lower-case 0x starts a hex number (0X, "
          "0O and 0B read as 0 and text); tolvane uses 0 (black on black), which cannot be "
          "seen: its foreground is its background; write 0x1F"]),
        ("a note after a number", ANY, {"city.ini": "[App's]\nXCenter=40 ; middle\n"}, [], None,
         [W % 2 + "XCenter=40 ; middle: the text after the number, \" ; middle\", is ignored: "
          "it reads as 40; a note must stand on a line of its own"]),
        ("RefreshTime below 100", ANY, {"city.ini": "[App's]\nRefreshTime=50\n"}, [], None,
         [W % 2 + "RefreshTime=50: 50 is below 100, so tolvane waits 500 ms; write 100 or "
          "more"]),
        ("a word for a number", ANY, {"city.ini": "[App's]\nRefreshTime=fast\n"}, [], None,
         [W % 2 + "RefreshTime=fast: fast is no number: it reads as 0; 0 is below 100, so "
          "tolvane waits 500 ms; write a decimal number, or hex with 0x"]),
        ("Color -1", ANY, {"city.ini": "[App's]\nColor=-1\n"}, [], None,
         [W % 2 + "Color=-1: tolvane keeps its low 16 bits, 65535 (white on white, flags "
          "0xFF00), which cannot be seen: its foreground is its background, and it keeps bits "
          "above 0xFF, which the console takes as flags (grid lines, reverse video), not as "
          "colors; write 16 times the background plus the foreground, 0 to 255 (14 is yellow on "
          "black)"]),
        ("Color blue on blue", ANY, {"city.ini": "[App's]\nColor=0x11\n"}, [], None,
         [W % 2 + "Color=0x11: tolvane uses 17 (blue on blue), which cannot be seen: its "
          "foreground is its background; write 16 times the background plus the foreground, 0 "
          "to 255 (14 is yellow on black)"]),
        ("a number beyond 32 bits", ANY, {"city.ini": "[App's]\nCenterMode=4294967297\n"}, [],
         None,
         [W % 2 + "CenterMode=4294967297: 4294967297 does not fit 32 bits and reads as 1; write "
          "a smaller number"]),
        ("a capture that runs past the row", ANY, {"city.ini": "[App's]\nDispHdrNodeX=70\n"},
         [], None,
         [W % 2 + "DispHdrNodeX=70: the 16 cells read from column 70 run past the end of the "
          "row into the next one; write the column where the child shows its addresses "
          "(tolvane-query -probe finds it)"]),
        ("a capture left of the screen", ANY, {"city.ini": "[App's]\nDispHdrNodeX=65535\n"}, [],
         None,
         [W % 2 + "DispHdrNodeX=65535: column -1 is left of the screen: the capture reads "
          "nothing and no status line is drawn; write the column where the child shows its "
          "addresses (tolvane-query -probe finds it)"]),
        ("a tag without digits", ANY, {"city.ini": "[City]\n1:2/3=Anywhere;C:\n"}, [], None,
         [W % 2 + "[City] 1:2/3 has the color tag \";C:\" without digits: its color is 0 "
          "(black on black), which cannot be seen; write a number after ;C:"]),
        ("a tag of one color on itself", ANY, {"city.ini": "[City]\n1:2/3=Anywhere;C:17\n"}, [],
         None,
         [W % 2 + "[City] 1:2/3 has the color tag \";C:17\": 17 (blue on blue), which cannot be "
          "seen: its foreground is its background; a color is 16 times the background plus the "
          "foreground, 0 to 255"]),
        ("a tag beyond 255", ANY, {"city.ini": "[App's]\nMarginR=\"]\";C:300\n"}, [], None,
         [W % 2 + "MarginR has the color tag \";C:300\": 300 (light red on green, flags "
          "0x0100), which keeps bits above 0xFF, which the console takes as flags (grid lines, "
          "reverse video), not as colors; a color is 16 times the background plus the "
          "foreground, 0 to 255"]),
        ("a tag in lower case", ANY, {"city.ini": "[App's]\nMarginL=\"Place:;c:23\"\n"}, [],
         None,
         [W % 2 + "MarginL holds ;c: in lower case, which is no color tag: the text keeps it and "
          "the color is Color's; write ;C:"]),
        ("text in a tag", ANY, {"city.ini": "[City]\n1:2/3=North;C:10 Bay\n"}, [], None,
         [W % 2 + "[City] 1:2/3 has text in its color tag \";C:10 Bay\": everything from ;C: on "
          "is dropped, and every digit in it counts, so the color is 10 (light green on black); "
          "end the value with ;C: and the number alone"]),
        ("a note in a place", ANY, {"city.ini": "[City]\n2:5059/*= Kirov ; my region\n"}, [],
         None,
         [W % 2 + "[City] 2:5059/* holds \" ; my region\": the reader knows no note behind a "
          "value, so it is part of the text and shows on the status line; put the note on a "
          "line of its own"]),
        ("a note in a margin", ANY, {"city.ini": "[App's]\nMarginR=\" ; right\"\n"}, [], None,
         [W % 2 + "MarginR holds \" ; right\": the reader knows no note behind a value, so it is "
          "part of the text and shows on the status line; put the note on a line of its own"]),
        ("a tag in the divider", ANY, {"city.ini": "[App's]\nDivider=\" -> ;C:12\"\n"}, [], None,
         [W % 2 + "Divider holds ;C:, which is no color tag there: it shows as text; remove "
          "it"]),
        ("a caption shown nowhere", ANY, {"city.ini": "[App's]\nCaption=Mail\nCaptionMode=4\n"},
         [], None,
         [W % 3 + "CaptionMode=4: the caption is shown only with 1 (before the title), 2 (the "
          "whole title) or 3 (after it), so Caption is never shown; write 1, 2 or 3"]),
        ("a long place wraps", ANY,
         {"city.ini": "[App's]\nCenterMode=1\nXCenter=0\n[City]\n1:2/3=" + LONG + "\n"}, [],
         None,
         [W % 5 + "[City] 1:2/3: the status line with this place and the margins is 198 wide "
          "(the place is 340 characters, tolvane reads 198), from column 0 to 197 (CenterMode "
          "1: starting at XCenter 0): it runs past the 80 columns and wraps onto rows 6 and 7, "
          "over the child's screen; shorten the place, the margins or the divider, or move "
          "XCenter"]),
        ("a centered line starts left of the screen", ANY,
         {"city.ini": "[City]\n1:2/3=" + "y" * 90 + "\n"}, [], None,
         [W % 2 + "[City] 1:2/3: the status line with this place and the margins is 90 wide, "
          "from column -10 to 79 (CenterMode 2: centered on XCenter 35): it starts left of the "
          "screen, so the console draws none of it; shorten the place, the margins or the "
          "divider, or move XCenter"]),
        ("two places of one kind leave the row", ANY,
         {"city.ini": "[App's]\nMarginL=\"<\"\nMarginR=\">\"\nDivider=\" | \"\nCenterMode=3\n"
                      "XCenter=60\n[City]\n*=" + "z" * 30 + "\n"}, [], None,
         [W % 8 + "[City] *: the status line with this place on rows 2 and 3, the divider and "
          "the margins is 65 wide, from column -5 to 59 (CenterMode 3: ending before XCenter "
          "60): it starts left of the screen, so the console draws none of it; shorten the "
          "place, the margins or the divider, or move XCenter"]),
        ("a narrower screen", ANY, {"city.ini": "[App's]\nXCenter=30\n[City]\n*=Far away\n"},
         ["-cols", "32"], None,
         [W % 4 + "[City] *: the status line with this place and the margins is 8 wide, from "
          "column 26 to 33 (CenterMode 2: centered on XCenter 30): it runs past the 32 columns "
          "and wraps onto row 6, over the child's screen; shorten the place, the margins or the "
          "divider, or move XCenter"]),
        ("XCenter past the screen", ANY,
         {"city.ini": "[App's]\nXCenter=100\nCenterMode=1\n[City]\n*=Far\n"}, [], None,
         [W % 2 + "XCenter=100: XCenter 100 lies outside the 80 columns of the screen, so the "
          "status line is placed by a column that is not on it; write a column from 0 to 79",
          W % 5 + "[City] *: the status line with this place and the margins is 3 wide, from "
          "column 100 to 102 (CenterMode 1: starting at XCenter 100): it starts past the 80 "
          "columns of the screen, so the console draws none of it; shorten the place, the "
          "margins or the divider, or move XCenter"]),
        ("no main file", ANY, {}, [], None,
         ["./city.ini: warning: the main settings file does not exist: tolvane runs with the "
          "built-in settings and an empty place table, so it draws no status line; name the "
          "file with -ini:"]),
        ("no additional file", ANY, {"city.ini": "[App's]\nAddIniFile=./nowhere.ini\n"}, [],
         None,
         [W % 2 + "AddIniFile names ./nowhere.ini, which does not exist: tolvane reads it as a "
          "file without keys; a relative name counts from the directory that tolvane is "
          "started in, not from that of ./city.ini"]),
        ("AddIniFile in the additional file", ANY,
         {"city.ini": "[App's]\nAddIniFile=./add.ini\n",
          "add.ini": "[App's]\nAddIniFile=./more.ini\n"}, [], None,
         ["./add.ini:2: warning: AddIniFile in the additional file is never read: only the "
          "main file names an additional file, and there is no third; remove it, or move the "
          "keys of that file here"]),
        ("characters that the code page lacks", POSIX,
         {"city.ini": "[App's]\n[City]\n2:5020/1=Москва\n2:5020/2=Zürich\n"}, [], None,
         [W % 3 + "\"2:5020/1=Москва\" holds 6 different characters that code page 437 lacks: "
          "tolvane shows each as '?'; code page 866 has them: set TOLVANE_CODEPAGE=866"]),
        ("a code page that tolvane does not know", POSIX, {"city.ini": "[App's]\n"}, [],
         {"TOLVANE_CODEPAGE": "1251"},
         ["tolvane-query: warning: TOLVANE_CODEPAGE=1251 names no code page that tolvane "
          "knows, so it uses 437; the known ones are 437, 850, 852 and 866"]),
        ("a UTF-8 file under Windows", WINDOWS,
         {"city.ini": "[App's]\n[City]\n2:5020/1=Москва\n"}, [], None,
         [W % 3 + "the file is in UTF-8: the Windows reader takes each byte as one character of "
          "the console's code page, so each character outside ASCII shows as two or three "
          "others; save it in the console's code page (OEM, as chcp shows)"]),
        ("a UTF-16 file under Windows", WINDOWS,
         {"city.ini": "\ufeff[App's]\n[City]\n2:5020/1=Kirov\n".encode("utf-16-le")}, [], None,
         ["./city.ini: warning: the file is in UTF-16: the Windows reader gives its text in the "
          "ANSI code page, not in the console's, so places outside ASCII show as other "
          "characters; save it in the console's code page (OEM, as chcp shows)"]),
        ("a program that does not exist", POSIX,
         {"city.ini": "[App's]\nCommandLine=./bin/mailer -x\n"}, [], None,
         [W % 2 + "program not found: {dir}/./bin/mailer (no such file); without -run: tolvane "
          "writes \"Can't execute ./bin/mailer -x \" and this reason, and exits with 255; "
          "correct CommandLine (a relative program path counts from the directory that tolvane "
          "is started in, a name without a directory is looked for in PATH)"]),
        ("a program that cannot run", POSIX,
         {"city.ini": "[App's]\nCommandLine=./mailer -x\n", "mailer": (b"#!/bin/sh\n", 0o644)},
         [], None,
         [W % 2 + "program cannot run: {dir}/./mailer (Permission denied); without -run: "
          "tolvane writes \"Can't execute ./mailer -x \" and this reason, and exits with 255; "
          "correct CommandLine (a relative program path counts from the directory that tolvane "
          "is started in, a name without a directory is looked for in PATH)"]),
        ("a directory that does not exist", POSIX,
         {"city.ini": "[App's]\nCommandLine=./mailer\nAppDir=./work\n",
          "mailer": (b"#!/bin/sh\n", 0o755)}, [], None,
         [W % 3 + "directory not found: ./work (No such file or directory; the child starts "
          "there, AppDir); without -run: tolvane writes \"Can't execute ./mailer \" and this "
          "reason, and exits with 255; correct AppDir, or leave it out for the current "
          "directory"]),
        ("a program that does not exist, under Windows", WINDOWS,
         {"city.ini": "[App's]\nCommandLine=.\\bin\\mailer.exe -x\n"}, [], None,
         [W % 2 + "program not found: .\\bin\\mailer.exe (no such file); without -run: tolvane "
          "writes \"Can't execute .\\bin\\mailer.exe -x \" and this reason, and exits with -1; "
          "correct CommandLine (a relative program path counts from the directory that tolvane "
          "is started in, a name without a directory is looked for in PATH)"]),
        ("a CommandLine too long to read", ANY, {"city.ini": "[App's]\nCommandLine=./" + CUT + "\n"},
         [], None, None),
    ]

    def test_each_kind_of_mistake(self):
        for name, where, files, extra, env, expected in self.CASES:
            if not applies(where):
                continue
            with self.subTest(name):
                status, out, err = run(["-ini:./city.ini", "-check"] + extra, files, env,
                                       dir_mark="{dir}")
                lines, summary = findings(out)
                if expected is None:
                    self.assertEqual(len(lines), 1, out)
                    self.assertTrue(lines[0].startswith(
                        self.W % 2 + "CommandLine in [App's] is too long: 302 characters, at "
                        "most 259; a cut one would run something else (settings: ./city.ini); "
                        "without -run: tolvane writes \"Can't execute ./mmm"), lines[0])
                    self.assertTrue(lines[0].endswith(" \" and this reason, and exits with "
                                                      + ("-1" if EMULATOR else "255")
                                                      + "; shorten CommandLine"), lines[0])
                    continue
                self.assertEqual(lines, expected, out)
                self.assertEqual(summary, "%d finding%s" % (len(expected), "" if len(expected)
                                                            == 1 else "s") if expected
                                 else "no finding")
                self.assertEqual(status, 1 if expected else 0, err)


class CheckExamples(unittest.TestCase):
    """The example settings, laid out as in the repository, give no finding."""

    def test_the_examples_are_clean(self):
        if not EXAMPLES or not NODEVIEW:
            self.skipTest("needs --examples and --nodeview")
        files = {}
        for name in ("city.ini", "add.ini"):
            with open(os.path.join(EXAMPLES, name), "rb") as f:
                files["examples/" + name] = f.read()
        with open(NODEVIEW, "rb") as f:
            program = f.read()
        files["build/bin/" + os.path.basename(NODEVIEW)] = (program, 0o755)
        status, out, _ = run(["-ini:examples/city.ini", "-check"], files)
        self.assertEqual(out, "no finding\n")
        self.assertEqual(status, 0)


def screen_text(row2, row3, line_end="\n"):
    """A saved screen of 25 rows with a header line and the two node rows."""
    rows = [""] * 25
    rows[0], rows[2], rows[3] = "  Mailer/2 1.0", row2, row3
    return line_end.join(rows) + line_end


def screen_reports(out):
    """The row reports of -screen and -probe, one dict per sample: row -> field -> text, and the
    DispHdrNodeX line under "x"."""
    samples, row = [], None
    for line in out.split("\n"):
        if line in ("row 2", "row 3"):
            if line == "row 2":
                samples.append({})
            row = line[-1]
            samples[-1][row] = {}
        elif line.startswith("DispHdrNodeX "):
            samples[-1]["x"] = line[len("DispHdrNodeX"):].strip()
        elif row and re.match(r"^  (\w[\w ]*?)  +(.*)$", line) and samples:
            label, text = re.match(r"^  (\w[\w ]*?)  +(.*)$", line).groups()
            samples[-1][row][label] = text
    return samples


class Screen(unittest.TestCase):
    """-screen on saved screens whose addresses stand at other columns than DispHdrNodeX."""

    CASES = [
        # name, where, screen, settings, report of row 2, report of row 3, DispHdrNodeX line,
        # exit status
        ("addresses at 39, DispHdrNodeX 44", ANY,
         screen_text("  Remote system . . . . . . . Address: 2:5020/1.7",
                     "  Via uplink . . . . . . . .  Address: 2:5020/1.3"),
         "[City]\n2:5020/1.*=Norrvik\n",
         {"addresses": 'at column 39 "2:5020/1.7"',
          "capture": '"0/1.7           " (16 cells at column 44)',
          "token": "\"0/1.7\" not a node address: no ':' before its first '/'",
          "place": "none"},
         {"addresses": 'at column 39 "2:5020/1.3"', "place": "none (row 3 is read only when "
          "row 2 gives a place)"},
         "39 captures both rows (any of 33 to 39 does); the one in force, 44, does not", 1),
        ("addresses where DispHdrNodeX is", ANY,
         screen_text("  Remote system . . . . . . . . .  Address: 2:5020/1.7",
                     "  Via uplink  . . . . . . . . . .  Address: 2:5020/1.3"),
         "[City]\n2:5020/1.*=Norrvik\n2:5020/1.3=Old Town;C:30\n",
         {"addresses": 'at column 44 "2:5020/1.7"', "token": '"2:5020/1.7" is a node address',
          "place": '"Norrvik" in 14 (yellow on black)'},
         {"place": '"Old Town" in 30 (yellow on blue) (row 3 is read only when row 2 gives a '
          'place)'},
         "44 captures both rows (any of 38 to 44 does); the one in force, 44, does too", 0),
        ("rows at different columns", ANY, screen_text("  Node 2:5020/1", "    2:5020/2"),
         "[City]\n2:5020/*=Norrvik\n",
         {"addresses": 'at column 7 "2:5020/1"', "token": "no digit among the cells read"},
         {"addresses": 'at column 4 "2:5020/2"'},
         "4 captures both rows (any of 0 to 4 does); the one in force, 44, does not", 1),
        ("a time before the address", ANY,
         screen_text("  12:30  Node 1:234/56", "  12:31  Node 1:234/57"),
         "[App's]\nDispHdrNodeX=2\n[City]\n1:234/*=West\n",
         {"capture": '"12:30  Node 1:23" (16 cells at column 2)',
          "token": "\"12:30\" not a node address: it has no '/'"},
         {"addresses": 'at column 14 "1:234/57"'},
         "14 captures both rows (any of 7 to 14 does); the one in force, 2, does not", 1),
        ("a console copy with CR LF and trailing blanks", ANY,
         screen_text("Node: 1:234/56.7          ", "Link: 1:234/56.8          ", "\r\n"),
         "[App's]\nDispHdrNodeX=6\n[City]\n1:234/56.*=West\n",
         {"addresses": 'at column 6 "1:234/56.7"', "place": '"West" in 14 (yellow on black)'},
         {"capture": '"1:234/56.8      " (16 cells at column 6)'},
         "6 captures both rows (any of 0 to 6 does); the one in force, 6, does too", 0),
        ("UTF-8 text before the address", POSIX, screen_text("  Узел: 2:5020/1", "  Путь: 2:5020/2"),
         "[City]\n2:5020/*=Norrvik\n",
         {"shows": '"  ????: 2:5020/1' + " " * 64 + '"', "addresses": 'at column 8 "2:5020/1"'},
         {"addresses": 'at column 8 "2:5020/2"'},
         "8 captures both rows (any of 0 to 8 does); the one in force, 44, does not", 1),
        ("no address on row 3", ANY, screen_text("  Node: 2:5020/1", "  no link"),
         "[App's]\nDispHdrNodeX=8\n[City]\n2:5020/*=Norrvik\n",
         {"token": '"2:5020/1" is a node address'}, {"addresses": "none"},
         "8 captures row 2 (row 3 shows no address) (any of 0 to 8 does); the one in force, 8, "
         "does too", 0),
        ("no address at all", ANY, screen_text("  Remote system", ""), "[City]\n*=Far\n",
         {"addresses": "none"}, {"addresses": "none"}, "none: row 2 shows no address", 1),
    ]

    def test_saved_screens(self):
        for name, where, text, city, row2, row3, x, code in self.CASES:
            if not applies(where):
                continue
            with self.subTest(name):
                status, out, err = run(["-ini:./city.ini", "-screen", "screen.txt"],
                                       {"city.ini": city, "screen.txt": text.encode("utf-8")})
                (report,) = screen_reports(out)
                for row, expected in (("2", row2), ("3", row3)):
                    for field, value in expected.items():
                        self.assertEqual(report[row][field], value, out)
                self.assertEqual(report["x"], x, out)
                self.assertEqual(status, code, err)

    def test_the_place_with_the_column_found(self):
        text = screen_text("  Remote  Address: 2:5020/1.7", "  Via     Address: 1:234/56")
        status, out, _ = run(["-ini:./city.ini", "-screen", "screen.txt"],
                             {"city.ini": "[City]\n2:5020/1.*=Norrvik\n1:*=Westmark;C:28\n",
                              "screen.txt": text})
        self.assertEqual(status, 1)
        self.assertIn('  row 2 place    with DispHdrNodeX=19: "Norrvik" in 14 (yellow on black)\n',
                      out)
        self.assertIn('  row 3 place    with DispHdrNodeX=19: "Westmark" in 28 (light red on blue)\n',
                      out)

    def test_a_missing_screen_file_is_bad_usage(self):
        status, _, err = run(["-screen", "nowhere.txt"], {})
        self.assertEqual(status, 2)
        self.assertIn("cannot read the screen file nowhere.txt", err)



def running_with(marker):
    """The ids of the processes whose command line holds marker (Linux /proc)."""
    found = []
    for entry in os.listdir("/proc") if os.path.isdir("/proc") else []:
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if marker.encode() in f.read():
                    found.append(int(entry))
        except (OSError, ValueError):
            continue
    return found


class Probe(unittest.TestCase):
    """-probe runs nodeview unseen and names the column where it shows its addresses."""

    def setUp(self):
        if not NODEVIEW:
            self.skipTest("needs --nodeview")
        with open(NODEVIEW, "rb") as f:
            self.program = f.read()
        self.name = os.path.basename(NODEVIEW)

    def probe(self, city, args, seconds="1.5"):
        files = {"city.ini": city, "bin/" + self.name: (self.program, 0o755)}
        status, out, err = run(["-ini:./city.ini", "-probe", seconds] + args, files, timeout=60)
        if status == 2 and "not available" in err:
            self.skipTest(err.strip())
        return status, out, err

    def test_the_column_of_a_child_that_shows_its_addresses_elsewhere(self):
        cases = [
            # name, settings, -run: value, DispHdrNodeX line, row 2's addresses, exit status
            ("addresses moved to column 48 behind brackets", "[City]\n2:5020/1.*=Norrvik\n",
             ["-run:bin/nodeview -p ((((2:5020/1.7 ((((2:5020/1.3"],
             "48 captures both rows; the one in force, 44, does not",
             'at column 48 "2:5020/1.7"', 1),
            ("DispHdrNodeX 50 in the middle of the address",
             "[App's]\nDispHdrNodeX=50\nCommandLine=./bin/nodeview -p 2:5020/1.7 2:5020/1.3\n"
             "[City]\n2:5020/1.*=Norrvik\n", [],
             "44 captures both rows (any of 38 to 44 does); the one in force, 50, does not",
             'at column 44 "2:5020/1.7"', 1),
            ("the column in force", "[City]\n2:5020/1.*=Norrvik\n",
             ["-run:bin/nodeview -p 2:5020/1.7 2:5020/1.3"],
             "44 captures both rows (any of 38 to 44 does); the one in force, 44, does too",
             'at column 44 "2:5020/1.7"', 0),
        ]
        for name, city, args, x, addresses, code in cases:
            with self.subTest(name):
                status, out, err = self.probe(city, args)
                samples = screen_reports(out)
                self.assertGreaterEqual(len(samples), 1, out)
                self.assertEqual(samples[0]["x"], x, out)
                self.assertEqual(samples[0]["2"]["addresses"], addresses, out)
                self.assertEqual(status, code, err)

    def test_samples_follow_the_changing_addresses(self):
        status, out, _ = self.probe(
            "[App's]\nRefreshTime=100\n[City]\n*=Anywhere\n",
            ["-run:bin/nodeview -i 0.5 -p 1:2/3 1:2/4 5:6/7 5:6/8"], "2.5")
        samples = screen_reports(out)
        shown = {sample["2"]["addresses"] for sample in samples}
        self.assertEqual(shown, {'at column 44 "1:2/3"', 'at column 44 "5:6/7"'}, out)
        self.assertEqual(status, 0, out)

    def test_the_child_is_ended_and_its_own_end_is_told(self):
        marker = "7:%d/1" % os.getpid()
        status, out, _ = self.probe("[City]\n*=Anywhere\n", ["-run:bin/nodeview", marker], "1")
        self.assertEqual(status, 0, out)
        self.assertEqual(running_with(marker), [])
        self.assertNotIn("ended by itself", out)
        status, out, _ = self.probe("[City]\n*=Anywhere\n", ["-run:bin/nodeview -t 0.3 1:2/3"],
                                    "5")
        self.assertIn("; the child ended by itself\n", out)

    def test_a_child_that_does_not_start(self):
        status, out, _ = self.probe("[App's]\nCommandLine=./bin/mailer\n", [])
        self.assertEqual(status, 1)
        self.assertRegex(out, r"\nthe child does not start: tolvane: program not found: .*mailer")



class EveryMistake(unittest.TestCase):
    """All kinds of mistakes in one pair of files: each line that a note marks as expected gets a
    finding with its own line number, and no other line gets one."""

    FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "every_mistake")

    def test_each_finding_on_its_line(self):
        files, expected = {}, set()
        for name in ("city.ini", "add.ini"):
            with open(os.path.join(self.FIXTURE, name), "rb") as f:
                files[name] = f.read()
            lines = files[name].decode("utf-8").split("\n")
            expected |= {("./" + name, number + 2) for number, line in enumerate(lines)
                         if line.startswith("; expect")}
        status, out, _ = run(["-ini:./city.ini", "-check"], files)
        lines, summary = findings(out)
        found = set()
        for line in lines:
            m = re.match(r"^(\./(?:city|add)\.ini):(\d+): warning: ", line)
            self.assertIsNotNone(m, line)
            found.add((m.group(1), int(m.group(2))))
        self.assertEqual(found, expected, out)
        self.assertEqual(summary, "%d findings" % len(lines))
        self.assertEqual(status, 1)


def main():
    global QUERY, VERSION, EMULATOR, NODEVIEW, EXAMPLES
    parser = argparse.ArgumentParser()
    parser.add_argument("--query", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--nodeview")
    parser.add_argument("--examples")
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()
    QUERY, VERSION, EMULATOR = options.query, options.version, options.emulator
    NODEVIEW, EXAMPLES = options.nodeview, options.examples
    program = unittest.main(argv=[sys.argv[0], "-v"] + options.tests, exit=False)
    result = program.result
    if not result.wasSuccessful():
        return 1
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
