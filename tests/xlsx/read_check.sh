#!/usr/bin/env bash
# Workbooks written by python3-openpyxl, LibreOffice, libxlsxwriter and by hand (fixtures,
# made by fixtures/make_fixtures.py) read by our import cell for cell as openpyxl reads them.
#   read_check.sh XLSX_TOOL FIXTURES_DIR WORK_DIR
set -euo pipefail
tool=${1:?xlsx_tool}
fixtures=${2:?fixtures}
work=${3:?work dir}
if ! /usr/bin/python3 -c 'import openpyxl' 2> /dev/null; then
  echo "read_check.sh: python3-openpyxl not installed; skipping"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
failed=0
for book in openpyxl_types openpyxl_1904 handmade libreoffice libxlsxwriter; do
  "$tool" read "$fixtures/$book.xlsx" "$work/$book.csv"
  /usr/bin/python3 "$(dirname "$0")/openpyxl_check.py" "$fixtures/$book.xlsx" "$work/$book.csv" || failed=1
done
exit $failed
