#!/usr/bin/env python3
"""Writes made-up nodelists, point lists and nodediffs in the published form (CR LF lines, the
CRC-16 of the body in the first line, Ctrl-Z at the end), for the tests and the benchmark.

    make_nodelist.py --lines N [--zone Z] [--day D] [--year Y] OUT    # a list of about N lines
"""
import argparse
import binascii
import calendar
import datetime
import random


def crc16(data: bytes) -> int:
    """CRC-16 with the polynomial 0x1021 from 0, most significant bit first (XMODEM)."""
    return binascii.crc_hqx(data, 0)


def header(day: int, year: int, crc: int, name: str = "Test") -> str:
    date = datetime.date(year, 1, 1) + datetime.timedelta(days=day - 1)
    weekday = calendar.day_name[date.weekday()]
    return (f";A {name} Nodelist for {weekday}, {calendar.month_name[date.month]} {date.day}, "
            f"{year} -- Day number {day:03d} : {crc:05d}")


def published(body: list, day: int, year: int, name: str = "Test") -> bytes:
    """The list as published: the first line with the body's CRC, CR LF lines, Ctrl-Z."""
    text = "".join(line + "\r\n" for line in body).encode("ascii")
    return (header(day, year, crc16(text), name) + "\r\n").encode("ascii") + text + b"\x1a"


def lines_of(data: bytes) -> list:
    return data.split(b"\x1a", 1)[0].decode("ascii").split("\r\n")[:-1]


def make_diff(old: list, new: list) -> bytes:
    """A nodediff making new of old (both as lines, first lines included)."""
    import difflib
    out = [old[0]]
    matcher = difflib.SequenceMatcher(None, old, new, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            out.append(f"C{i2 - i1}")
            continue
        if i2 > i1:
            out.append(f"D{i2 - i1}")
        if j2 > j1:
            out.append(f"A{j2 - j1}")
            out.extend(new[j1:j2])
    return "".join(line + "\r\n" for line in out).encode("ascii")


TOWNS = ["Norrvik", "Aldermoor", "Kettleby", "Brenmoor", "Westmark", "Harbour_City", "Lake_Town",
         "Old_Town", "Fells_End", "Greywater", "Saltmarsh", "Highgate"]


def generated_body(lines: int, zone: int = 2, seed: int = 1) -> list:
    """About `lines` lines: a zone, regions and nets of up to 84 nodes, a few of every keyword."""
    rng = random.Random(seed)
    body = [";S A made-up list for tests and benchmarks", ";"]
    body.append(f"Zone,{zone},Zone_{zone}_Coordinator,{TOWNS[0]},Zed_Op,-Unpublished-,300,CM")
    net = 100
    while len(body) < lines:
        keyword = "Region" if net % 10 == 0 else "Host"
        town = rng.choice(TOWNS)
        body.append(f"{keyword},{net},Net_{net},{town},Net_Op_{net},-Unpublished-,300,CM,IBN")
        for node in range(1, 85):
            if len(body) >= lines:
                break
            kind = rng.choice(["", "", "", "", "", "", "Hub", "Pvt", "Hold", "Down"])
            place = town if rng.random() < 0.7 else rng.choice(TOWNS) + "_" + str(node)
            body.append(f"{kind},{node},System_{net}_{node},{place},Sysop_{node},"
                        f"-Unpublished-,300,CM,INA:n{node}.example,IBN")
        net += 1
    return body


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--lines", type=int, required=True)
    parser.add_argument("--zone", type=int, default=2)
    parser.add_argument("--day", type=int, default=303)
    parser.add_argument("--year", type=int, default=2026)
    parser.add_argument("out")
    args = parser.parse_args()
    with open(args.out, "wb") as out:
        out.write(published(generated_body(args.lines - 1, args.zone), args.day, args.year))


if __name__ == "__main__":
    main()
