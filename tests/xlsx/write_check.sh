#!/usr/bin/env bash
# .xlsx files our save writes, opened by other programs: write_input.csv saved as a new
# workbook and into fixtures/lo_three_sheets.xlsx (three sheets LibreOffice saved), then
#   python3-openpyxl   every cell's value and type, the other sheets and defined names kept
#   LibreOffice        every sheet converted to CSV (one soffice start for all files): the
#                      runner sheet as expected, the other sheets as LibreOffice shows them
#                      in the original
#   Gnumeric           ssconvert shows the runner sheet as expected
# Each program that is not installed is skipped with a message; the test is skipped (77)
# when none is.
#   write_check.sh XLSX_TOOL WORK_DIR
set -euo pipefail
tool=${1:?xlsx_tool}
work=${2:?work dir}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/lo" "$work/gnumeric" "$work/home"
"$tool" write "$here/write_input.csv" "$work/new.xlsx"
cp "$here/fixtures/lo_three_sheets.xlsx" "$work/original.xlsx"
cp "$here/fixtures/lo_three_sheets.xlsx" "$work/kept.xlsx"
"$tool" write "$here/write_input.csv" "$work/kept.xlsx"

ran=0
failed=0
if /usr/bin/python3 -c 'import openpyxl' 2> /dev/null; then
  ran=1
  /usr/bin/python3 "$here/write_check.py" new "$work/new.xlsx" || failed=1
  /usr/bin/python3 "$here/write_check.py" kept "$work/original.xlsx" "$work/kept.xlsx" || failed=1
else
  echo "write_check.sh: python3-openpyxl not installed; skipping its check"
fi

# Compares CSV files field by field; trailing empty fields and empty lines are left out, and
# Gnumeric's typographic minus sign counts as a hyphen.
same_csv() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import csv, sys
def rows(name):
    with open(name, newline="", encoding="utf-8") as f:
        out = []
        for row in csv.reader(f):
            row = [field.replace("\u2212", "-") for field in row]
            while row and row[-1] == "":
                row.pop()
            if row:
                out.append(row)
        return out
got, want = rows(sys.argv[1]), rows(sys.argv[2])
if got != want:
    print(f"write_check.sh: {sys.argv[1]} differs from {sys.argv[2]}:\n  got:  {got}\n  want: {want}")
    sys.exit(1)
PY
}

if command -v soffice > /dev/null; then
  ran=1
  # Comma, double quotes, UTF-8, values as shown, every sheet (FILE-SHEET.csv).
  filter='csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1'
  HOME="$work/home" timeout 240 soffice --headless --norestore --convert-to "$filter" --outdir "$work/lo" \
    "$work/new.xlsx" "$work/kept.xlsx" "$work/original.xlsx" > "$work/soffice.log" 2>&1 || {
    cat "$work/soffice.log"
    exit 1
  }
  same_csv "$work/lo/new-LN40.csv" "$here/write_expected.csv" || failed=1
  same_csv "$work/lo/kept-LN40.csv" "$here/write_expected.csv" || failed=1
  same_csv "$work/lo/kept-Data.csv" "$work/lo/original-Data.csv" || failed=1
  same_csv "$work/lo/kept-Notes.csv" "$work/lo/original-Notes.csv" || failed=1
else
  echo "write_check.sh: soffice (LibreOffice) not installed; skipping its check"
fi

if command -v ssconvert > /dev/null; then
  ran=1
  for book in new kept; do
    HOME="$work/home" timeout 60 ssconvert -S --export-type=Gnumeric_stf:stf_assistant \
      -O 'separator=, format=preserve charset=UTF-8 eol=unix' "$work/$book.xlsx" "$work/gnumeric/${book}_%s.csv" \
      > "$work/ssconvert.log" 2>&1 || {
      cat "$work/ssconvert.log"
      exit 1
    }
    same_csv "$work/gnumeric/${book}_LN40.csv" "$here/write_expected.csv" || failed=1
  done
else
  echo "write_check.sh: ssconvert (Gnumeric) not installed; skipping its check"
fi

[ $ran = 1 ] || exit 77
exit $failed
