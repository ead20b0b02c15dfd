#!/usr/bin/env bash
# The workbook export of the example table, with borders.
set -euo pipefail
kesto=$1
out=$2
"$kesto" excel --border examples/table.csv "$out/report.xlsx"
echo "wrote $out/report.xlsx"
