#!/usr/bin/python3
"""Compares workbooks part by part.

    same_parts.py A1 B1 [A2 B2 ...]

Each pair must hold the same parts with the same bytes, apart from the
document's core properties (docProps/core.xml), which carry the time of the
save. Prints each difference; exit status 1 when there is one.
"""
import sys
import zipfile

TIMED = {"docProps/core.xml"}


def parts(path):
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in z.namelist()}


def main():
    args = sys.argv[1:]
    bad = 0
    for a, b in zip(args[0::2], args[1::2]):
        pa, pb = parts(a), parts(b)
        if sorted(pa) != sorted(pb):
            print("%s and %s hold different parts: %s / %s" % (a, b, sorted(pa), sorted(pb)))
            bad += 1
            continue
        for name in sorted(pa):
            if name not in TIMED and pa[name] != pb[name]:
                print("%s and %s differ in %s" % (a, b, name))
                bad += 1
    sys.exit(1 if bad else 0)


main()
