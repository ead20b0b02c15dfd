#!/usr/bin/env bash
# kesto xlsx as a whole process, side by side with libxlsxwriter: the tool
# on a CSV table of typed columns (identifiers with leading zeros, phone
# numbers, 18-digit IDs, prices, quantities, dates and date-times, Chinese
# names) against xlsx_baseline --kinds (libxlsxwriter in its constant-memory
# mode writing the same typed cells from the same CSV, the kinds given so
# that it need not choose them, with the same bold frozen header, autofilter
# and widths), runs interleaved, medians reported. Also the files' sizes and
# each process's peak memory, with that of `kesto xlsx` reading the same
# table and writing nothing (its target in a folder that does not exist,
# which the writer refuses before it writes): the difference is the
# writer's own, whatever the table's length.
#
#   bench/xlsx_process.sh [BUILD] [RUNS]     (default: build, 3)
#   TABLES="64000x20 2000000x10" to choose the tables (records x columns;
#   the columns are 20 or 10 of the kinds below)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
tables=${TABLES:-64000x20 2000000x10}
kesto=$build/cli/kesto
baseline=$build/bench/xlsx_baseline
for tool in "$kesto" "$baseline" /usr/bin/time; do
  [ -x "$tool" ] || { echo "xlsx_process: $tool is missing (build with libxlsxwriter installed)" >&2; exit 2; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kesto-xlsx-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Seconds and peak KiB of one run: "S KB" (the last line time writes).
measure() { /usr/bin/time -f "%e %M" -o "$scratch/time" "$@" >/dev/null 2>&1 || true; tail -n 1 "$scratch/time"; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# The table's CSV, and its columns' kinds for the baseline (t text, n
# number, d date or date-time), as the tool's column rule finds them.
make_table() {
  local records=$1 columns=$2 csv=$3
  if [ "$columns" = 20 ]; then
    kinds=ntttnnnddtttttnndttt
    awk -v R="$records" 'BEGIN {
      print "id,code,phone,postal,price,qty,amount,date,time,name,city,note,sku,id18,ratio,count,shipped,comment,status,email"
      for (r = 0; r < R; ++r)
        printf "%d,%06d,+86 138 %04d %04d,0%05d,%d.%02d,%d,%d.5,2024-%02d-%02d,2024-%02d-%02d 08:%02d:00,张伟%d,北京市海淀区,订单备注第%d条,A-%d,1101011990%08d,0.%03d,%d,2023-%02d-%02d,plain text %d,open,user%d@example.com\n",
          r, r % 1000000, r % 10000, (r * 7) % 10000, r % 100000, r % 1000, r % 100, r % 50, r * 3, r % 12 + 1, r % 28 + 1,
          r % 12 + 1, r % 28 + 1, r % 60, r % 1000, r, r, r, r % 1000, r * 11, r % 12 + 1, r % 28 + 1, r, r }' > "$csv"
  elif [ "$columns" = 10 ]; then
    kinds=nttnnddttn
    awk -v R="$records" 'BEGIN {
      print "id,code,phone,price,qty,date,time,name,note,amount"
      for (r = 0; r < R; ++r)
        printf "%d,%06d,+86 138 %04d %04d,%d.%02d,%d,2024-%02d-%02d,2024-%02d-%02d 08:%02d:00,张%d,备注 %d,%d.5\n",
          r, r % 1000000, r % 10000, (r * 7) % 10000, r % 500, r % 100, r % 50, r % 12 + 1, r % 28 + 1, r % 12 + 1,
          r % 28 + 1, r % 60, r % 1000, r, r }' > "$csv"
  else
    echo "xlsx_process: a table has 20 or 10 columns, not $columns" >&2; exit 2
  fi
}

printf '%-12s %9s %9s %7s %10s %10s %6s %10s %11s %10s %10s\n' table kesto_s lxw_s speedup kesto_MB lxw_MB size_x \
  peak_MiB table_MiB writer_MiB lxw_MiB
for t in $tables; do
  records=${t%x*} columns=${t#*x}
  csv=$scratch/$t.csv
  make_table "$records" "$columns" "$csv"
  : > "$scratch/k" ; : > "$scratch/b" ; : > "$scratch/a"
  for ((i = 0; i < runs; ++i)); do
    measure "$kesto" xlsx "$csv" "$scratch/k.xlsx" >> "$scratch/k"
    measure "$baseline" --kinds "$kinds" "$csv" "$scratch/b.xlsx" >> "$scratch/b"
    measure "$kesto" xlsx "$csv" "$scratch/missing/x.xlsx" >> "$scratch/a"
  done
  ks=$(cut -d' ' -f1 "$scratch/k" | median) bs=$(cut -d' ' -f1 "$scratch/b" | median)
  km=$(cut -d' ' -f2 "$scratch/k" | median) bm=$(cut -d' ' -f2 "$scratch/b" | median)
  am=$(cut -d' ' -f2 "$scratch/a" | median)
  kb=$(stat -c %s "$scratch/k.xlsx") bb=$(stat -c %s "$scratch/b.xlsx")
  awk -v t="$t" -v ks="$ks" -v bs="$bs" -v kb="$kb" -v bb="$bb" -v km="$km" -v am="$am" -v bm="$bm" 'BEGIN {
    printf "%-12s %9.2f %9.2f %6.2fx %10.2f %10.2f %5.2fx %10.1f %11.1f %10.1f %10.1f\n", t, ks, bs, bs / ks,
      kb / 1e6, bb / 1e6, kb / bb, km / 1024, am / 1024, (km - am) / 1024, bm / 1024 }'
  rm -f "$csv" "$scratch/k.xlsx" "$scratch/b.xlsx"
done
