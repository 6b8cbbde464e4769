#!/usr/bin/env bash
# ln40cli on .xlsx files: xls2csv opens a workbook libxlsxwriter wrote (told by its content:
# it is copied to a name without extension); csv2xls saves that runner sheet as .xlsx and as
# .xls, and xls2csv opens both to the same CSV; a zip bomb is refused with its message.
#   cli_check.sh LN40CLI FIXTURES_DIR WORK_DIR
set -euo pipefail
cli=${1:?ln40cli}
fixtures=${2:?fixtures}
work=${3:?work dir}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
options=(--locale nb-NO --decimal-separator .)
cp "$fixtures/libxlsxwriter.xlsx" "$work/runners"
"$cli" xls2csv "$work/runners" "$work/opened.csv" "${options[@]}"
diff "$here/cli_expected.csv" "$work/opened.csv"
"$cli" csv2xls "$work/opened.csv" "$work/saved.xlsx" "${options[@]}"
"$cli" csv2xls "$work/opened.csv" "$work/saved.xls" "${options[@]}"
"$cli" xls2csv "$work/saved.xlsx" "$work/reopened_xlsx.csv" "${options[@]}"
"$cli" xls2csv "$work/saved.xls" "$work/reopened_xls.csv" "${options[@]}"
diff "$work/reopened_xls.csv" "$work/reopened_xlsx.csv"
if "$cli" xls2csv "$fixtures/bomb.xlsx" "$work/bomb.csv" 2> "$work/bomb.err"; then
  echo "cli_check.sh: the zip bomb was opened"
  exit 1
fi
grep -q 'is refused: the part "xl/worksheets/data.xml" expands past 209,715,200 bytes' "$work/bomb.err"
