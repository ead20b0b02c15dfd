#!/usr/bin/env python3
"""The exports of the Windows DLL under Wine beside those of the Linux build.

    bench/windows_bench.py --build build --build-win build-win [--records N ...]

Runs kesto_exports_bench (bench/exports_host.cpp) from both builds on the
same tables, five times each (--rounds) and in turns, the Linux build
under zh_CN.GBK and the DLL under code page 936, so that both write the
same bytes, both on one CPU (--cpu); keeps the best time of each case and
prints the two side by side with their ratio. Exits 1 when the two builds
wrote different bytes for a case.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
# The target for every export on the 100,000-record tables.
TARGET = 1.3
TARGET_RECORDS = 100000


def run(command, cwd, env=None, cpu=None):
    pin = (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, text=True, preexec_fn=pin)
    if result.returncode != 0:
        sys.exit("windows_bench: %s failed (%d)" % (command[0], result.returncode))
    figures = {}
    for line in result.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) != 7:
            continue
        export, table, records, frame, seconds, size, digest = parts
        figures[(export, table, int(records), frame)] = (float(seconds), int(size), digest)
    return figures


def best(runs):
    """The best time of each case over the runs; a case whose bytes changed
    from one run to the next keeps the digest "changed"."""
    merged = {}
    for figures in runs:
        for key, (seconds, size, digest) in figures.items():
            if key not in merged:
                merged[key] = (seconds, size, digest)
                continue
            kept = merged[key]
            same = kept[1:] == (size, digest)
            merged[key] = (min(kept[0], seconds), size, digest if same else "changed")
    return merged


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--build-win", default="build-win")
    parser.add_argument("--records", type=int, nargs="+", default=[100000, 1000000])
    parser.add_argument("--rounds", type=int, default=5)
    # On a virtual machine one CPU can be much faster than another for the
    # whole life of a process, so both builds (and the wineserver, which
    # inherits it) run on the same CPU; -1 lets the system choose.
    parser.add_argument("--cpu", type=int, default=min(os.sched_getaffinity(0)))
    args = parser.parse_args()
    cpu = args.cpu if args.cpu >= 0 else None

    linux = os.path.abspath(os.path.join(args.build, "bench", "kesto_exports_bench"))
    windows = os.path.abspath(os.path.join(args.build_win, "kesto_exports_bench.exe"))
    prefix = os.path.abspath(os.path.join(args.build_win, "wineprefix"))
    for program in (linux, windows):
        if not os.path.exists(program):
            sys.exit("windows_bench: %s is missing" % program)
    records = [str(n) for n in args.records]
    env = dict(os.environ, KESTO_WINE_TIMEOUT="1800")

    linux_runs, windows_runs = [], []
    with tempfile.TemporaryDirectory(prefix="kesto-windows-bench-") as scratch:
        for _ in range(args.rounds):
            linux_runs.append(run([linux, "zh_CN.GBK"] + records, scratch, cpu=cpu))
            windows_runs.append(run([os.path.join(SOURCE, "scripts", "wine-run"), prefix, windows, ".936"] + records,
                                    scratch, env, cpu))
    on_linux, on_windows = best(linux_runs), best(windows_runs)

    print("The exports, DLL under Wine (code page 936) against Linux (zh_CN.GBK), best of %d calls x %d runs, %s"
          % (5, args.rounds, "on CPU %d" % cpu if cpu is not None else "on any CPU"))
    print("%-18s %-8s %-9s %9s %10s %10s %7s  %s" % ("export", "table", "frame", "records", "Linux s", "DLL s",
                                                     "DLL/Lx", "bytes"))
    differ = False
    missed = []
    for key in sorted(on_linux, key=lambda k: (k[2], k[0], k[1], k[3])):
        export, table, count, frame = key
        if key not in on_windows:
            sys.exit("windows_bench: the DLL gave no figure for %s" % (key,))
        lx, win = on_linux[key], on_windows[key]
        same = lx[1:] == win[1:]
        differ |= not same
        ratio = win[0] / lx[0] if lx[0] > 0 else float("inf")
        if count == TARGET_RECORDS and ratio > TARGET:
            missed.append(key)
        print("%-18s %-8s %-9s %9d %10.4f %10.4f %6.2fx  %s" % (export, table, frame, count, lx[0], win[0], ratio,
                                                             "same" if same else "DIFFERENT"))
    if any(int(n) == TARGET_RECORDS for n in records):
        print("%d records: every export within %.1fx of Linux" % (TARGET_RECORDS, TARGET) if not missed else
              "%d records: above %.1fx: %s" % (TARGET_RECORDS, TARGET,
                                               ", ".join("%s %s %s" % (k[0], k[1], k[3]) for k in missed)))
    if differ:
        print("windows_bench: the two builds wrote different bytes", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
