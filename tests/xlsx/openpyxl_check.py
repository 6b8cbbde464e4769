#!/usr/bin/python3
# Compares the table our import made of a workbook's first sheet (CSV, as xlsx_tool read
# writes it) with the workbook as python3-openpyxl reads it (formulas as their cached
# values), every cell of the used range and of the twelve runner-sheet columns. openpyxl's
# values are shown as the cell's number format shows them, with the worked-example regional
# settings (dd.MM.yyyy, HH:mm:ss, '.').
#   openpyxl_check.py WORKBOOK TABLE.csv
import csv
import datetime
import sys

import openpyxl

DATE_TIME_FORMATS = {
    "dd.mm.yyyy": "%d.%m.%Y",
    "hh:mm:ss": "%H:%M:%S",
    "h:mm:ss": "%H:%M:%S",
    "hh:mm": "%H:%M",
    "yyyy-mm-dd hh:mm": "%Y-%m-%d %H:%M",
    "dd.mm.yyyy hh:mm": "%d.%m.%Y %H:%M",
}
NUMBER_FORMATS = {
    "0.00": lambda v: f"{v:.2f}",
    "0.000": lambda v: f"{v:.3f}",
    "0.0%": lambda v: f"{v * 100:.1f}%",
}


def shown(cell):
    value = cell.value
    # A backslash makes the next character literal: LibreOffice writes "dd\\.mm\\.yyyy".
    code = cell.number_format.replace("\\", "")
    if value is None:
        return ""
    if isinstance(value, bool):
        # LibreOffice gives booleans the format "TRUE";"TRUE";"FALSE": a number's sections.
        sections = [part.strip('"') for part in code.split(";")]
        if len(sections) == 3:
            return sections[0] if value else sections[2]
        return "True" if value else "False"
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.strftime(DATE_TIME_FORMATS[code])
    if isinstance(value, (int, float)):
        if code in NUMBER_FORMATS:
            return NUMBER_FORMATS[code](value)
        assert code == "General", f"no rendering of {code!r} in this check"
        return format(value, ".15g")
    return str(value)


def main():
    workbook = openpyxl.load_workbook(sys.argv[1], data_only=True)
    sheet = workbook.worksheets[0]
    with open(sys.argv[2], newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    # A merged range shows its first cell's text in every cell it covers.
    covering = {}
    for merged in sheet.merged_cells.ranges:
        for r in range(merged.min_row, merged.max_row + 1):
            for c in range(merged.min_col, merged.max_col + 1):
                covering[(r, c)] = (merged.min_row, merged.min_col)
    rows = max(sheet.max_row, len(table))
    cols = max(12, sheet.max_column)
    failures = []
    for r in range(1, rows + 1):
        for c in range(1, cols + 1):
            want = shown(sheet.cell(*covering.get((r, c), (r, c))))
            got = table[r - 1][c - 1] if r <= len(table) and c <= len(table[r - 1]) else ""
            if want != got:
                failures.append(f"row {r} col {c}: openpyxl {want!r}, table {got!r}")
    if len(table) != sheet.max_row:
        failures.append(f"table has {len(table)} rows, openpyxl's used range {sheet.max_row}")
    for failure in failures:
        print(f"{sys.argv[1]}: {failure}")
    sys.exit(1 if failures else 0)


main()
