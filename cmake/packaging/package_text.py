#!/usr/bin/env python3
"""Writes a text file of the source tree as a package holds it: some exact texts swapped (paths of
the source tree that the installed copy names differently), then encoded for the target system.
For the Windows zip that is plain text of the console (OEM) code page with CR LF line ends;
characters that the code page lacks become '?', with a warning. A text to swap that does not
occur is an error, so that a changed source cannot go out with stale paths.

Usage: package_text.py SOURCE TARGET [--codepage CP] [--crlf] [--replace OLD NEW]...
"""

import argparse
import os
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--codepage", default="utf-8")
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("--replace", nargs=2, action="append", default=[],
                        metavar=("OLD", "NEW"))
    options = parser.parse_args()

    with open(options.source, encoding="utf-8") as f:
        text = f.read().replace("\r\n", "\n")
    for old, new in options.replace:
        if old not in text:
            print("package_text.py: %s: '%s' not found" % (options.source, old), file=sys.stderr)
            return 1
        text = text.replace(old, new)
    missing = [c for c in set(text)
               if c != "?" and c.encode(options.codepage, errors="replace") == b"?"]
    if missing:
        print("package_text.py: %s: %s not in %s, written as '?'"
              % (options.source, "".join(sorted(missing)), options.codepage), file=sys.stderr)
    if options.crlf:
        text = text.replace("\n", "\r\n")
    os.makedirs(os.path.dirname(os.path.abspath(options.target)), exist_ok=True)
    with open(options.target, "wb") as f:
        f.write(text.encode(options.codepage, errors="replace"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
