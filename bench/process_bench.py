#!/usr/bin/env python3
"""The whole-process benchmark: what a user runs, from the CSV file to the output file.

For generated tables of 8 columns (10,000, 100,000 and 1,000,000 records; ASCII
values, and values with Chinese text), it runs, interleaved, each program as a
process of its own on the same CSV file:

  kesto txt        the tool, framed and titled, in C.UTF-8
  floor txt        bench/floor.cpp: the least work that makes the same bytes
  smartcols        libsmartcols printing the same table (bench/smartcols_csv.cpp)
  kesto html       the tool's report page, in C.UTF-8 (the Chinese tables in zh_CN.GBK)
  floor html       the floor program's same page, in the same encoding
  hold             the table as the host's strings plus the line array, then exit
                   (bench/hold.cpp): the yardstick for the tool's peak memory

and prints, for each, the median wall time of the runs, the output's MB/s at that
time and the peak resident size, then the ratios. The floor's outputs are compared
byte for byte with the tool's before anything is timed.

  bench/process_bench.py [--build DIR] [--runs N] [--sizes 10000,100000,...]

(`make bench` runs it after the in-process benchmarks.)
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


# The peak resident size of a child counts what it held before its exec: a
# child forked from this interpreter would start at the interpreter's size.
# GNU time (the Debian package "time") forks from a small process and reports
# the program's own peak; without it the figures are the wait4 ones.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run(argv, peak_file=None):
    """Runs argv; returns (seconds, peak KiB). Raises on a non-zero exit."""
    command = [GNU_TIME, "-f", "%M", "-o", peak_file] + argv if GNU_TIME and peak_file else argv
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        raise SystemExit(f"{' '.join(argv)} failed ({proc.returncode}): {err}")
    peak = usage.ru_maxrss
    if GNU_TIME and peak_file:
        with open(peak_file) as f:
            peak = int(f.read().split()[-1])
    return seconds, peak


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--dir", help="where the tables and outputs go (default: a fresh temporary folder)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    kesto = os.path.join(build, "cli", "kesto")
    floor = os.path.join(build, "bench", "kesto_floor")
    smartcols = os.path.join(build, "bench", "kesto_smartcols")
    hold = os.path.join(build, "bench", "kesto_hold")
    for program in (kesto, floor, smartcols, hold):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"{program} is missing: build first (make build)")
    sizes = [int(s) for s in args.sizes.split(",")]
    runs = max(1, args.runs)

    if args.dir:
        os.makedirs(args.dir, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="kesto-process-", dir=args.dir) as work:
        tables = []
        for records in sizes:
            for chinese in (0, 1):
                name = f"{records}x8-{'chinese' if chinese else 'ascii'}"
                csv = os.path.join(work, name + ".csv")
                subprocess.run([floor, "gen", str(records), str(chinese), csv], check=True)
                tables.append((name, records, csv))

        def jobs(name, csv):
            o = lambda what: os.path.join(work, f"{name}.{what}")
            # The page declares gb2312: with Chinese text it is written in GBK.
            chinese = "chinese" in name
            page_locale = "zh_CN.GBK" if chinese else "C.UTF-8"
            floor_page = ["--gbk"] if chinese else []
            return [
                ("kesto txt", [kesto, "txt", "--title", "Benchmark", "--locale", "C.UTF-8", csv, o("kesto.txt")], o("kesto.txt")),
                ("floor txt", [floor, "txt", "Benchmark", csv, o("floor.txt")], o("floor.txt")),
                ("smartcols", [smartcols, "Benchmark", csv, o("smartcols.txt")], o("smartcols.txt")),
                ("kesto html", [kesto, "html", "--title", "Benchmark", "--locale", page_locale, csv, o("kesto.htm")], o("kesto.htm")),
                ("floor html", [floor, "html"] + floor_page + ["Benchmark", csv, o("floor.htm")], o("floor.htm")),
                ("hold", [hold, "Benchmark", csv], None),
            ]

        # The outputs first: the floor must write what the tool writes.
        for name, _, csv in tables:
            j = {label: (argv, out) for label, argv, out in jobs(name, csv)}
            for label in j:
                run(j[label][0])
            for kind in ("txt", "html"):
                a, b = j[f"kesto {kind}"][1], j[f"floor {kind}"][1]
                if not same_bytes(a, b):
                    raise SystemExit(f"{name}: the floor's {kind} output differs from the tool's ({a}, {b})")

        # Interleaved runs: each round runs every program on every table once.
        times, peaks, sizes_out = {}, {}, {}
        for _ in range(runs):
            for name, _, csv in tables:
                for label, argv, out in jobs(name, csv):
                    seconds, peak = run(argv, os.path.join(work, "peak"))
                    times.setdefault((name, label), []).append(seconds)
                    peaks.setdefault((name, label), []).append(peak)
                    if out:
                        sizes_out[(name, label)] = os.path.getsize(out)

    def med(name, label):
        return statistics.median(times[(name, label)])

    def peak_mib(name, label):
        return max(peaks[(name, label)]) / 1024

    print(f"Whole process, from the CSV file to the output; median of {runs} interleaved runs.")
    if not GNU_TIME:
        print("(no /usr/bin/time: each peak counts this interpreter's size, which the child started with)")
    print(f"{'table':<22}{'program':<12}{'time s':>9}{'MB/s':>9}{'peak MiB':>10}{'out MB':>9}{'ns/B':>7}")
    for name, _, _ in tables:
        for label, _, out in jobs(name, "-"):
            t = med(name, label)
            size = sizes_out.get((name, label))
            mbs = f"{size / t / 1e6:9.0f}" if size else f"{'':>9}"
            outmb = f"{size / 1e6:9.1f}" if size else f"{'':>9}"
            nsb = f"{t * 1e9 / size:7.2f}" if size else f"{'':>7}"
            print(f"{name:<22}{label:<12}{t:9.3f}{mbs}{peak_mib(name, label):10.1f}{outmb}{nsb}")
    print()
    print("Ratios (same run):")
    print(f"{'table':<22}{'txt/floor':>10}{'scols/txt':>10}{'html/floor':>11}{'txt peak/floor':>15}"
          f"{'txt peak/hold':>14}")
    for name, _, _ in tables:
        txt = med(name, "kesto txt")
        print(f"{name:<22}{txt / med(name, 'floor txt'):10.2f}{med(name, 'smartcols') / txt:10.2f}"
              f"{med(name, 'kesto html') / med(name, 'floor html'):11.2f}"
              f"{peak_mib(name, 'kesto txt') / peak_mib(name, 'floor txt'):15.2f}"
              f"{peak_mib(name, 'kesto txt') / peak_mib(name, 'hold'):14.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
