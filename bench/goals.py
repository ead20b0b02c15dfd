#!/usr/bin/env python3
"""The project's three speed goals, measured as a user runs the tool.

Whole processes, side by side in one run, interleaved (each round runs every
program once), the best of --runs rounds (5) for each:

  kesto txt    against the floor program (bench/floor.cpp), 100,000 x 8 ASCII:
               within 1.25x its time, at most 1.5x its peak memory
  kesto html   against the floor program, the same table: within 1.5x
  kesto excel  against libxlsxwriter in its constant-memory mode writing the
               same workbook (bench/xlsx_baseline.cpp), 64,000 x 20 text cells:
               at least 4x faster, the file at most 1.2x its size

The floor's text file and page are compared byte for byte with the tool's
before anything is timed. Prints each figure, its ratio and its goal, and
whether the goal holds; exits 0 either way (a benchmark measures, it does not
judge; --strict makes a missed goal exit 1).

  bench/goals.py [--build DIR] [--runs N] [--strict]

(`make bench` runs it first.)
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

# The peak resident size of a child counts what it held before its exec: a
# child forked from this interpreter would start at the interpreter's size.
# GNU time (the Debian package "time") forks from a small process and reports
# the program's own peak.
GNU_TIME = "/usr/bin/time"

TEXT_RECORDS = 100000
BOOK_RECORDS, BOOK_COLUMNS = 64000, 20


def run(argv, peak_file):
    """Runs argv under GNU time; returns (seconds, peak KiB). Raises on a non-zero exit."""
    start = time.perf_counter()
    proc = subprocess.run([GNU_TIME, "-f", "%M", "-o", peak_file] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        raise SystemExit(f"{' '.join(argv)} failed ({proc.returncode}): {proc.stderr.decode(errors='replace')}")
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1])


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def write_book_table(path):
    # What bench/excel_process.sh and bench/python_workbook.py write: text
    # cells "r<row>c<column>" under captions "Field <column>".
    with open(path, "w") as f:
        f.write(",".join(f"Field {c}" for c in range(BOOK_COLUMNS)) + "\n")
        for r in range(BOOK_RECORDS):
            f.write(",".join(f"r{r}c{c}" for c in range(BOOK_COLUMNS)) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--strict", action="store_true", help="exit 1 when a goal is missed")
    parser.add_argument("--dir", help="where the tables and outputs go (default: a fresh temporary folder)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    kesto = os.path.join(build, "cli", "kesto")
    floor = os.path.join(build, "bench", "kesto_floor")
    baseline = os.path.join(build, "bench", "xlsx_baseline")
    for program in (kesto, floor, baseline, GNU_TIME):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"goals.py: {program} is missing (make build, with libxlsxwriter and GNU time "
                             "installed: scripts/install-deps)")
    runs = max(1, args.runs)

    if args.dir:
        os.makedirs(args.dir, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="kesto-goals-", dir=args.dir) as work:
        o = lambda name: os.path.join(work, name)
        text_table, book_table = o("text.csv"), o("book.csv")
        subprocess.run([floor, "gen", str(TEXT_RECORDS), "0", text_table], check=True)
        write_book_table(book_table)
        os.mkdir(o("page"))
        jobs = [
            ("kesto txt", [kesto, "txt", "--title", "Benchmark", "--locale", "C.UTF-8", text_table, o("kesto.txt")]),
            ("floor txt", [floor, "txt", "Benchmark", text_table, o("floor.txt")]),
            ("kesto html", [kesto, "html", "--title", "Benchmark", "--locale", "C.UTF-8", text_table,
                            o("page/kesto.htm")]),
            ("floor html", [floor, "html", "Benchmark", text_table, o("floor.htm")]),
            ("kesto excel", [kesto, "excel", book_table, o("kesto.xlsx")]),
            ("libxlsxwriter", [baseline, book_table, o("lxw.xlsx")]),
        ]
        peak = o("peak")
        # A round not counted, whose outputs are compared.
        for _, argv in jobs:
            run(argv, peak)
        for a, b in (("kesto.txt", "floor.txt"), ("page/kesto.htm", "floor.htm")):
            if not same_bytes(o(a), o(b)):
                raise SystemExit(f"goals.py: the floor program's {b} differs from the tool's {a}")
        best, peaks = {}, {}
        for _ in range(runs):
            for label, argv in jobs:
                seconds, kib = run(argv, peak)
                best[label] = min(best.get(label, seconds), seconds)
                peaks[label] = max(peaks.get(label, kib), kib)
        sizes = {label: os.path.getsize(o(name)) for label, name in (("kesto excel", "kesto.xlsx"),
                                                                     ("libxlsxwriter", "lxw.xlsx"))}

    print(f"The speed goals: whole processes, interleaved, the best of {runs} runs each "
          f"({TEXT_RECORDS:,} x 8 ASCII; the workbook {BOOK_RECORDS:,} x {BOOK_COLUMNS})")
    for label, _ in jobs:
        extra = f"  {sizes[label] / 1e6:7.2f} MB" if label in sizes else ""
        print(f"  {label:<14} {best[label]:7.3f} s  {peaks[label] / 1024:7.1f} MiB peak{extra}")
    # (what, ratio, "at most" or "at least", goal, what the ratio counts)
    results = [
        ("kesto txt / floor txt, time", best["kesto txt"] / best["floor txt"], "at most", 1.25, "x"),
        ("kesto html / floor html, time", best["kesto html"] / best["floor html"], "at most", 1.5, "x"),
        ("libxlsxwriter / kesto excel, time", best["libxlsxwriter"] / best["kesto excel"], "at least", 4.0,
         "x faster"),
        ("kesto excel / libxlsxwriter, file size", sizes["kesto excel"] / sizes["libxlsxwriter"], "at most", 1.2,
         "x"),
        ("kesto txt / floor txt, peak memory", peaks["kesto txt"] / peaks["floor txt"], "at most", 1.5, "x"),
    ]
    missed = 0
    for what, ratio, bound, goal, unit in results:
        held = ratio <= goal if bound == "at most" else ratio >= goal
        missed += not held
        shown, wanted = f"{ratio:.2f}{unit}", f"{bound} {goal:g}{unit}"
        print(f"  {what:<40} {shown:>14}   goal: {wanted:<20} {'met' if held else 'MISSED'}")
    return 1 if args.strict and missed else 0


if __name__ == "__main__":
    sys.exit(main())
