#!/usr/bin/env bash
# Writes the example table as an HTML report, out/report.htm, with its ten
# images beside it. The page declares gb2312; the tool runs the export under
# zh_CN.GBK where that locale exists (scripts/install-deps makes it).
set -euo pipefail
kesto=$1
out=$2
"$kesto" html --title "Kesto example" --line "Amounts as recorded." \
  --lines-file examples/report-lines.txt examples/table.csv "$out/report.htm"
echo "wrote $out/report.htm and its images"
