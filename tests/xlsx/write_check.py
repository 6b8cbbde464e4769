#!/usr/bin/python3
# Checks .xlsx files our save wrote, as python3-openpyxl reads them:
#   write_check.py new SAVED.xlsx        the workbook written from write_input.csv: sheets
#                                        "LN40" and "Excel", every cell's value and type
#   write_check.py kept ORIGINAL SAVED   the same save into an existing workbook: its other
#                                        sheets, their cells, formats, fonts and fills, and
#                                        its defined names are as they were; "LN40" is
#                                        replaced in its place and "Excel" added after
import datetime
import sys

import openpyxl

# Row by row, (value, openpyxl's data type) of each cell of write_input.csv as saved.
EXPECTED = [
    [("Kari", "s"), ("Nordmann", "s"), ("H21", "s"), ("IL Nord, Ås", "s"), (101, "n"), (9901, "n"),
     (datetime.time(10, 0, 0), "d"), (datetime.time(10, 41, 10), "d"), (12.5, "n"), (True, "b"),
     (datetime.datetime(2024, 5, 17), "d"), ("=E1+1", "f")],
    [("Åse", "s"), ('Dal "jr" <&>', "s"), ("D21", "s"), ("Ærøy IL", "s"), (102, "n"), (-7.25, "n"),
     (datetime.time(10, 1, 0), "d"), (None, "n"), (42, "n"), (False, "b"), ("1-2-3-4", "s"),
     ("line one\nline two", "s")],
]


def check_ln40(sheet, failures):
    for r, row in enumerate(EXPECTED, start=1):
        for c, (value, kind) in enumerate(row, start=1):
            cell = sheet.cell(row=r, column=c)
            if cell.value != value or cell.data_type != kind:
                failures.append(f"LN40 {cell.coordinate}: {cell.value!r} ({cell.data_type}), want {value!r} ({kind})")
    if sheet.max_row != len(EXPECTED):
        failures.append(f"LN40 has {sheet.max_row} rows, want {len(EXPECTED)}")


def cells(sheet):
    return {(c.coordinate): (c.value, c.data_type, c.number_format, c.font.b, c.fill.fgColor.rgb)
            for row in sheet.iter_rows() for c in row if c.value is not None}


def main():
    failures = []
    if sys.argv[1] == "new":
        book = openpyxl.load_workbook(sys.argv[2])
        if book.sheetnames != ["LN40", "Excel"]:
            failures.append(f"sheets {book.sheetnames}")
        check_ln40(book["LN40"], failures)
    else:
        original = openpyxl.load_workbook(sys.argv[2])
        saved = openpyxl.load_workbook(sys.argv[3])
        if saved.sheetnames != ["Data", "LN40", "Notes", "Excel"]:
            failures.append(f"sheets {saved.sheetnames}")
        for name in ("Data", "Notes"):
            if cells(original[name]) != cells(saved[name]):
                failures.append(f"{name} changed: {cells(original[name])} -> {cells(saved[name])}")
        names = lambda book: sorted((d.name, d.attr_text) for d in book.defined_names.definedName)
        if names(original) != names(saved):
            failures.append(f"defined names {names(original)} -> {names(saved)}")
        check_ln40(saved["LN40"], failures)
    for failure in failures:
        print(f"write_check.py: {failure}")
    sys.exit(1 if failures else 0)


main()
