#!/usr/bin/env bash
# The workbook export as a whole process, side by side with libxlsxwriter:
# `kesto excel` on a CSV table against xlsx_baseline (libxlsxwriter in its
# constant-memory mode writing the same cells, formats and widths from the
# same CSV), runs interleaved, medians reported. Also the files' sizes and
# each process's peak memory, with that of `kesto excel` reading and filling
# the same table but saving nothing (its target in a folder that does not
# exist, which the save refuses before writing): the difference is the
# writer's own.
#
#   bench/excel_process.sh [BUILD] [RUNS]     (default: build, 3)
#   TABLES="64000x20 64000x512" to choose the tables (records x columns),
#   BORDER=1 to draw the borders in both
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
tables=${TABLES:-64000x20 64000x512}
border=()
[ -n "${BORDER:-}" ] && border=(--border)
kesto=$build/cli/kesto
baseline=$build/bench/xlsx_baseline
for tool in "$kesto" "$baseline" /usr/bin/time; do
  [ -x "$tool" ] || { echo "excel_process: $tool is missing (build with libxlsxwriter installed)" >&2; exit 2; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kesto-excel-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Seconds and peak KiB of one run: "S KB" (the last line time writes; a
# failed run is led by a line of its exit status).
measure() { /usr/bin/time -f "%e %M" -o "$scratch/time" "$@" >/dev/null 2>&1 || true; tail -n 1 "$scratch/time"; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

printf '%-10s %9s %9s %7s %10s %10s %6s %10s %11s %10s %10s\n' table kesto_s lxw_s speedup kesto_MB lxw_MB size_x \
  peak_MiB unsaved_MiB writer_MiB lxw_MiB
for t in $tables; do
  records=${t%x*} columns=${t#*x}
  csv=$scratch/$t.csv
  awk -v R="$records" -v C="$columns" 'BEGIN {
    for (c = 0; c < C; ++c) printf "%sField %d", (c ? "," : ""), c; print ""
    for (r = 0; r < R; ++r) { for (c = 0; c < C; ++c) printf "%sr%dc%d", (c ? "," : ""), r, c; print "" } }' > "$csv"
  : > "$scratch/k" ; : > "$scratch/b" ; : > "$scratch/a"
  for ((i = 0; i < runs; ++i)); do
    measure "$kesto" excel "${border[@]}" "$csv" "$scratch/k.xlsx" >> "$scratch/k"
    measure "$baseline" "${border[@]}" "$csv" "$scratch/b.xlsx" >> "$scratch/b"
    measure "$kesto" excel "${border[@]}" "$csv" "$scratch/missing/x.xlsx" >> "$scratch/a"
  done
  ks=$(cut -d' ' -f1 "$scratch/k" | median) bs=$(cut -d' ' -f1 "$scratch/b" | median)
  km=$(cut -d' ' -f2 "$scratch/k" | median) bm=$(cut -d' ' -f2 "$scratch/b" | median)
  am=$(cut -d' ' -f2 "$scratch/a" | median)
  kb=$(stat -c %s "$scratch/k.xlsx") bb=$(stat -c %s "$scratch/b.xlsx")
  awk -v t="$t" -v ks="$ks" -v bs="$bs" -v kb="$kb" -v bb="$bb" -v km="$km" -v am="$am" -v bm="$bm" 'BEGIN {
    printf "%-10s %9.2f %9.2f %6.2fx %10.2f %10.2f %5.2fx %10.1f %11.1f %10.1f %10.1f\n", t, ks, bs, bs / ks,
      kb / 1e6, bb / 1e6, kb / bb, km / 1024, am / 1024, (km - am) / 1024, bm / 1024 }'
  rm -f "$csv" "$scratch/k.xlsx" "$scratch/b.xlsx"
done
