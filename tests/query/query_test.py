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


def ini(text):
    """An INI text as the user types it (indentation of the Python source removed)."""
    return textwrap.dedent(text).lstrip("\n")


def run(args, files, env=None):
    """Runs tolvane-query with args in a fresh directory holding files (name -> str or bytes)."""
    with tempfile.TemporaryDirectory(prefix="tolvane-query-") as directory:
        for name, content in files.items():
            data = content.encode("utf-8") if isinstance(content, str) else content
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)
        environment = dict(os.environ, WINEDEBUG="-all")
        environment.pop("TOLVANE_CODEPAGE", None)
        environment.update(env or {})
        done = subprocess.run(EMULATOR + [QUERY] + args, cwd=directory, env=environment,
                              capture_output=True, timeout=60)
    out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    err = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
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
        (["-settings", "1:2/3"], "give addresses, -get or -settings, one of them"),
        (["-get", "App's", "Color", "-settings"], "one of them"),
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
        status, out, _ = run(["--version"], {})
        self.assertEqual((status, out), (0, "tolvane-query %s\n" % VERSION))

    def test_help_wins_and_names_every_form(self):
        for args in (["--help"], ["-x", "--help"], ["1:2/3", "-h"]):
            with self.subTest(args=args):
                status, out, _ = run(args, {})
                self.assertEqual(status, 0)
                for form in ("tolvane-query [-ini:FILE] ADDRESS...",
                             "tolvane-query [-ini:FILE] -get SECTION KEY",
                             "tolvane-query [-ini:FILE] -settings",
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


def main():
    global QUERY, VERSION, EMULATOR
    parser = argparse.ArgumentParser()
    parser.add_argument("--query", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()
    QUERY, VERSION, EMULATOR = options.query, options.version, options.emulator
    program = unittest.main(argv=[sys.argv[0], "-v"] + options.tests, exit=False)
    result = program.result
    if not result.wasSuccessful():
        return 1
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
