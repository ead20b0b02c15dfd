#!/usr/bin/env bash
# The example table written by the workbook writer: the codes with their
# leading zeros kept as texts, the amounts as numbers, the header frozen.
set -euo pipefail
kesto=$1
out=$2
"$kesto" xlsx examples/table.csv "$out/table.xlsx"
echo "wrote $out/table.xlsx"
