#!/usr/bin/env python3
"""tolvane-nodelist end to end, on lists, zips and diffs that this test writes: the table of a
zipped nodelist and a point list, the weekly diff applied (and refused with nothing written when
it does not fit), and the table as the AddIniFile of examples/city.ini, read by tolvane-query."""
import argparse
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_nodelist as ml  # noqa: E402

NODELIST = QUERY = EXAMPLES = ""

# The demo's ten addresses (examples/city.ini) and the places that the made lists give them.
DEMO = {
    "2:5020/1.7": "Harbour Lane",     # a point with a place of its own
    "2:5020/1.3": "Norrvik",          # a point in its node's place: no key, the node answers
    "2:5030/12.4": "Aldermoor Quay",  # a point of a node with a place of its own
    "2:5020/88": "Norrvik",           # a node in its net's place: the net key answers
    "2:464/12": "Kettleby",
    "3:633/410": "Southern Reach",
    "1:234/56": "Westmark",
    "4:920/3": "Far Isle",
    "2:221/6": "Brenmoor Lighthouse;C:8",  # down: its own key with the color of Down
    "2:221/9": "Brenmoor",
}

BODY_Z2 = [
    "Zone,2,Zone_Two,Norrvik,Zed,-Unpublished-,300,CM",
    "Host,5020,Norrvik_Net,Norrvik,Hal,-Unpublished-,300,CM",
    ",1,Harbour_BBS,Norrvik,Ann,-Unpublished-,300",
    ",88,Eighty_Eight,Norrvik,Bob,-Unpublished-,300",
    "Host,5030,Aldermoor_Net,Aldermoor,Al,-Unpublished-,300",
    ",12,Quay_BBS,Aldermoor_Quay,Quinn,-Unpublished-,300",
    "Region,46,Fells_Region,Kettleby,Ray,-Unpublished-,300",
    "Host,464,Kettleby_Net,Kettleby,Kit,-Unpublished-,300",
    ",12,Fell_BBS,Kettleby,Fay,-Unpublished-,300",
    "Host,221,Brenmoor_Net,Brenmoor,Ben,-Unpublished-,300",
    "Down,6,Lighthouse,Brenmoor_Lighthouse,Lou,-Unpublished-,300",
    ",9,Nine,Brenmoor,Nina,-Unpublished-,300",
    "Bogus,1,Not,A,Line,-,300",
]
BODY_OTHERS = [
    "Zone,1,Zone_One,Westmark,Wes,-Unpublished-,300",
    "Host,234,West_Net,Westmark,Wade,-Unpublished-,300",
    ",56,Fifty_Six,Westmark,Sid,-Unpublished-,300",
    "Zone,3,Zone_Three,Southern_Reach,Sol,-Unpublished-,300",
    "Host,633,Reach_Net,Southern_Reach,Rea,-Unpublished-,300",
    ",410,Reach_BBS,Southern_Reach,Reed,-Unpublished-,300",
    "Zone,4,Zone_Four,Far_Isle,Fin,-Unpublished-,300",
    "Host,920,Isle_Net,Far_Isle,Ivy,-Unpublished-,300",
    ",3,Three,Far_Isle,Tess,-Unpublished-,300",
]
POINTS = [
    "Boss,2:5020/1",
    ",7,Lane,Harbour_Lane,Pia,-Unpublished-,300",
    ",3,Home,Norrvik,Pol,-Unpublished-,300",
    "Boss,2:5030/12",
    ",4,Quay_Point,Aldermoor_Quay,Pam,-Unpublished-,300",
]


def run(args, cwd):
    return subprocess.run([NODELIST] + args, cwd=cwd, capture_output=True, text=True, timeout=60)


def zipped(name, data):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(name, data)
    return buffer.getvalue()


class NodelistEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as out:
            out.write(data)
        return name

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as source:
            return source.read()

    def make_table(self):
        list_z2 = ml.published(BODY_Z2, 303, 2026)
        self.write("NODELIST.Z03", zipped("NODELIST.303", list_z2))
        self.write("OTHERNET.303", ml.published(BODY_OTHERS, 303, 2026).replace(b"\r\n", b"\n"))
        self.write("POINTS.303", ml.published(POINTS, 303, 2026)[:-1])  # no Ctrl-Z
        done = run(["-o", "places.ini", "-color", "Down=8", "NODELIST.Z03", "OTHERNET.303",
                    "POINTS.303"], self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def test_the_table_of_zipped_plain_and_point_lists(self):
        done = self.make_table()
        self.assertIn("NODELIST.Z03:14: skipped: unknown keyword \"Bogus\"", done.stderr)
        self.assertIn("check value verified", done.stderr)
        table = self.read("places.ini")
        for line in table.split(b"\r\n"):
            if line.startswith(b";"):
                self.assertNotIn(b"=", line)
        self.assertIn(b"2:221/6=Brenmoor Lighthouse;C:8\r\n", table)
        self.assertNotIn(b"2:5020/88=", table)  # in its net's place
        # Twice on the same lists, in another order: the same bytes.
        again = run(["-o", "again.ini", "-color", "Down=8", "POINTS.303", "OTHERNET.303",
                     "NODELIST.Z03"], self.dir)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.read("again.ini"), table)

    def test_the_table_gives_the_demo_addresses_their_places_through_tolvane_query(self):
        self.make_table()
        with open(os.path.join(EXAMPLES, "city.ini"), encoding="ascii") as source:
            settings = source.read()
        # The place table is the additional file's only.
        settings = settings[:settings.index("\n[City]") + 1]
        settings = re.sub(r"(?m)^AddIniFile=.*$", "AddIniFile=./places.ini", settings)
        self.write("city.ini", settings.encode("ascii"))
        done = subprocess.run([QUERY, "-ini:./city.ini"] + list(DEMO), cwd=self.dir,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        places = re.findall(r'address "([^"]+)"[\s\S]*?place\s+"([^"]*)"', done.stdout)
        expected = {address: place.split(";C:")[0] for address, place in DEMO.items()}
        self.assertEqual(dict(places), expected, done.stdout)
        self.assertRegex(done.stdout, r'address "2:221/6"[\s\S]*?color\s+8 ')

    def test_the_weekly_diff_applied_and_refused(self):
        old_body = ml.generated_body(400, seed=3)
        new_body = list(old_body)
        del new_body[50:53]
        new_body[100] = new_body[100].replace("System", "Renamed")
        new_body.insert(200, ",84,Newcomer,Greywater,Neo,-Unpublished-,300")
        old = ml.published(old_body, 296, 2026)
        new = ml.published(new_body, 303, 2026)
        diff = ml.make_diff(ml.lines_of(old), ml.lines_of(new))
        self.write("NODELIST.296", old)
        self.write("NODEDIFF.Z03", zipped("NODEDIFF.303", diff))
        done = run(["-apply", "NODELIST.296", "NODEDIFF.Z03", "-o", "NODELIST.303"], self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("NODELIST.303"), new)

        wrong_crc = diff.replace(b"Newcomer", b"Nowcomer")
        truncated = diff[: len(diff) * 2 // 3]
        other_list = ml.published(old_body[:-1], 289, 2026)
        faults = {
            "wrong first line": ("NODELIST.289", other_list, diff, "first line"),
            "wrong check value": ("NODELIST.296", old, wrong_crc, "check value"),
            "truncated": ("NODELIST.296", old, truncated, ""),
        }
        for name, (list_name, list_data, diff_data, reason) in faults.items():
            with self.subTest(name):
                self.write(list_name, list_data)
                self.write("BAD.DIF", diff_data)
                done = run(["-apply", list_name, "BAD.DIF", "-o", "OUT.303"], self.dir)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("nothing written", done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "OUT.303")))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "OUT.303.tmp")))

    def test_bad_arguments_and_unreadable_files(self):
        for args, message in ((["-format", "{town}", "x"], "unknown field"),
                              (["-color", "Down", "x"], "KEYWORD=NUMBER"),
                              (["-apply", "a"], "-apply takes"),
                              ([], "no list given"),
                              (["missing.303"], "cannot open")):
            with self.subTest(args=args):
                done = run(args, self.dir)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(message, done.stderr)
        self.write("BROKEN.Z03", zipped("NODELIST.303", b"x" * 1000)[:60])
        done = run(["BROKEN.Z03"], self.dir)
        self.assertEqual(done.returncode, 1)
        self.assertIn("BROKEN.Z03", done.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--nodelist", required=True)
    parser.add_argument("--query", required=True)
    parser.add_argument("--examples", required=True)
    options, rest = parser.parse_known_args()
    NODELIST, QUERY, EXAMPLES = (os.path.abspath(options.nodelist), os.path.abspath(options.query),
                                 os.path.abspath(options.examples))
    unittest.main(argv=[sys.argv[0]] + rest)
