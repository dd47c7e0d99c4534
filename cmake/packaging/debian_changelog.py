#!/usr/bin/env python3
"""Writes the Debian package's changelog.gz (Debian changelog format, gzip -9n) from CHANGELOG.md:
one entry per released section ("## VERSION - YYYY-MM-DD"), newest first, each paragraph or list
item of the section a "*" item wrapped under 80 columns. The Unreleased section is left out. The
version being packaged must have its section, so that no package goes out without its entry.

Usage: debian_changelog.py CHANGELOG.md TARGET.gz PACKAGE VERSION "NAME <MAIL>"
"""

import datetime
import gzip
import re
import sys
import textwrap


def sections(text):
    """(version, date, [item text]) for each released section, in file order."""
    found = []
    current = None
    for line in text.splitlines():
        heading = re.match(r"^## (\S+) - (\d{4}-\d{2}-\d{2})\s*$", line)
        if heading:
            current = (heading.group(1), heading.group(2), [])
            found.append(current)
            continue
        if line.startswith("#"):
            current = None  # Unreleased, or any other heading
            continue
        if current is None:
            continue
        items = current[2]
        stripped = line.strip()
        if not stripped:
            items.append(None)  # a paragraph ends
        elif stripped.startswith("- "):
            items.append(stripped[2:])
        elif items and items[-1] is not None:
            items[-1] += " " + stripped
        else:
            items.append(stripped)
    return [(v, d, [i for i in items if i]) for v, d, items in found]


def main():
    source, target, package, version, maintainer = sys.argv[1:6]
    with open(source, encoding="utf-8") as f:
        entries = sections(f.read())
    if version not in [v for v, _, _ in entries]:
        print("debian_changelog.py: %s has no section '## %s - DATE'" % (source, version),
              file=sys.stderr)
        return 1
    out = []
    for entry_version, date, items in entries:
        if not items:
            print("debian_changelog.py: the section of %s is empty" % entry_version, file=sys.stderr)
            return 1
        out.append("%s (%s) unstable; urgency=medium\n\n" % (package, entry_version))
        for item in items:
            out.append(textwrap.fill(item, width=78, initial_indent="  * ",
                                     subsequent_indent="    ", break_on_hyphens=False) + "\n")
        day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(hour=12)
        out.append("\n -- %s  %s +0000\n\n" % (maintainer, day.strftime("%a, %d %b %Y %H:%M:%S")))
    data = "".join(out).rstrip("\n") + "\n"
    with open(target, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as f:
            f.write(data.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
