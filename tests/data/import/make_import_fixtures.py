#!/usr/bin/python3
"""Writes the import fixtures of this folder.

The scenario (five payment rows) as CSV in four encodings, .xls, .xlsx and a
SQLite database for ODBC; and the workbooks with typed-cell edge cases.
Run it from anywhere: ./make_import_fixtures.py (Debian: python3-openpyxl,
python3-xlwt). The output is committed; run it again only to change it.
"""

import datetime
import os
import re
import sqlite3
import zipfile

import openpyxl
import xlwt
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED_TIME = datetime.datetime(2024, 10, 1, 12, 0, 0)

HEADER = ["Empfänger", "IBAN", "Betrag", "Datum", "Verwendungszweck", "Referenz"]
# Amounts as the bank customer typed them (cents), dates as dates, None: empty cell.
ROWS = [
    ["Jürgen Müller", "DE89 3704 0044 0532 0130 00", 1250, datetime.date(2024, 9, 21), "Miete Oktober", "A-1"],
    ["Größe & Söhne GmbH", "DE02 1203 0000 0000 2020 51", 123456, datetime.date(2024, 10, 1), "Rechnung 17; Teil 2", None],
    ["Anna Schmidt", "DE12 5001 0517 0648 4898 90", 10000, datetime.date(2024, 10, 15), "Beitrag", "C-3"],
    ["Ömer Öztürk", "DE75 5121 0800 1245 1261 99", 99, datetime.date(2024, 12, 31), 'Gebühr "Premium"', "D-4"],
    ["Meier, Hans", "DE91 1000 0000 0123 4567 89", 500, datetime.date(2025, 1, 2), "Spende", "E-5"],
]


def path(name):
    return os.path.join(HERE, name)


def german_amount(cents):
    units = f"{cents // 100:,}".replace(",", ".")
    return f"{units},{cents % 100:02d}"


def csv_field(text, delimiter):
    if delimiter in text or '"' in text or "\n" in text:
        return '"' + text.replace('"', '""') + '"'
    return text


def scenario_texts():
    yield HEADER
    for name, iban, cents, date, purpose, reference in ROWS:
        yield [name, iban, german_amount(cents), date.strftime("%d.%m.%Y"), purpose, reference or ""]


def write_csv(name, delimiter, encoding, bom=b""):
    lines = [delimiter.join(csv_field(f, delimiter) for f in row) for row in scenario_texts()]
    with open(path(name), "wb") as out:
        out.write(bom + ("\r\n".join(lines) + "\r\n").encode(encoding))


def write_scenario_xlsx():
    workbook = openpyxl.Workbook()
    workbook.properties.created = workbook.properties.modified = FIXED_TIME
    sheet = workbook.active
    sheet.title = "Aufträge"
    sheet.append(HEADER)
    for name, iban, cents, date, purpose, reference in ROWS:
        sheet.append([name, iban, cents / 100, date, purpose, reference])
        row = sheet.max_row
        sheet.cell(row, 3).number_format = "#,##0.00"
        sheet.cell(row, 4).number_format = "DD.MM.YYYY"
    workbook.save(path("scenario.xlsx"))
    patch_package("scenario.xlsx", share_strings)


def write_scenario_xls():
    workbook = xlwt.Workbook(encoding="utf-8")
    sheet = workbook.add_sheet("Aufträge")
    amount = xlwt.easyxf(num_format_str="#,##0.00")
    date = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    for column, caption in enumerate(HEADER):
        sheet.write(0, column, caption)
    for r, (name, iban, cents, day, purpose, reference) in enumerate(ROWS, start=1):
        sheet.write(r, 0, name)
        sheet.write(r, 1, iban)
        sheet.write(r, 2, cents / 100, amount)
        sheet.write(r, 3, day, date)
        sheet.write(r, 4, purpose)
        if reference is not None:
            sheet.write(r, 5, reference)
    workbook.save(path("scenario.xls"))


def write_scenario_sqlite():
    target = path("scenario.sqlite")
    if os.path.exists(target):
        os.remove(target)
    db = sqlite3.connect(target)
    db.execute('CREATE TABLE "Aufträge 2024" ("Empfänger" TEXT, "IBAN" TEXT, "Betrag" REAL, "Datum" DATE, '
               '"Verwendungszweck" TEXT, "Referenz" TEXT)')
    for name, iban, cents, date, purpose, reference in ROWS:
        db.execute('INSERT INTO "Aufträge 2024" VALUES (?, ?, ?, ?, ?, ?)',
                   (name, iban, cents / 100, date.isoformat(), purpose, reference))
    db.commit()
    db.close()


# Typed-cell cases: (case, value, number format). Column A names the case,
# column B holds the value; the header's B1 is empty.
XLSX_CASES = [
    ("shared string", "Überweisung", None),
    ("inline string", "@INLINE@", None),
    ("rich text with phonetic run", "@RICH@", None),
    ("built-in date format", datetime.date(2024, 2, 29), "mm-dd-yy"),
    ("custom date format", datetime.date(2024, 9, 21), "DD.MM.YYYY"),
    ("custom date and time", datetime.datetime(2024, 9, 21, 13, 45), "DD.MM.YYYY hh:mm"),
    ("letters in quotes are no date", 12, '0 "days"'),
    ("colour in brackets is no date", 3.25, "[Red]0.00"),
    ("0.1+0.2", 0.1 + 0.2, None),
    ("leading zeros as text", "00123", None),
    ("integer", 222, None),
    ("large whole number", 123456789012.0, "0"),
    ("boolean", True, None),
    ("error cell", "#DIV/0!", None),
    ("formula number", "@FORMULA_NUM@", None),
    ("formula text", "@FORMULA_STR@", None),
    ("formula never calculated", "@FORMULA_NONE@", None),
    ("serial 59 is 28 Feb 1900", 59, "DD.MM.YYYY"),
    ("serial 60 is the 29 Feb 1900 that never was", 60, "DD.MM.YYYY"),
    ("serial 61 is 1 Mar 1900", 61, "DD.MM.YYYY"),
    ("empty cell", None, None),
]

INLINE_CELL = '<c r="{ref}" t="inlineStr"><is><t>Inline ä</t></is></c>'
RICH_ITEM = ('<si><r><t>Rich</t></r><r><rPr><b/></rPr><t xml:space="preserve">Text </t></r>'
             '<rPh sb="0" eb="4"><t>リッチ</t></rPh><phoneticPr fontId="1"/></si>')
FORMULA_CELLS = {
    "@FORMULA_NUM@": '<c r="{ref}"><f>1+1</f><v>2</v></c>',
    "@FORMULA_STR@": '<c r="{ref}" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>',
    # As a program that does not calculate (openpyxl itself) writes a formula: no result.
    "@FORMULA_NONE@": '<c r="{ref}"><f>1+1</f></c>',
}


def patch_package(name, patch):
    """Rewrites parts of a saved package: patch(parts) changes the dict in place."""
    with zipfile.ZipFile(path(name)) as package:
        parts = {info.filename: package.read(info.filename) for info in package.infolist()}
    patch(parts)
    with zipfile.ZipFile(path(name), "w", zipfile.ZIP_DEFLATED) as package:
        for part in sorted(parts, key=lambda p: (p != "[Content_Types].xml", p)):
            info = zipfile.ZipInfo(part, date_time=FIXED_TIME.timetuple()[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            package.writestr(info, parts[part])


def share_strings(parts, special=None):
    """Moves the inline strings of the first sheet into a shared-string part,
    as spreadsheet programs store them; `special` maps placeholder texts to
    the cell XML or the string item they stand for."""
    special = special or {}
    items = []

    def to_shared(match):
        ref, text = match.group(1), match.group(2)
        replacement = special.get(text)
        if replacement and replacement.startswith("<c "):
            return replacement.format(ref=ref)
        items.append(replacement or "<si><t>%s</t></si>" % text)
        return '<c r="%s" t="s"><v>%d</v></c>' % (ref, len(items) - 1)

    sheet = parts["xl/worksheets/sheet1.xml"].decode()
    sheet = re.sub(r'<c r="([A-Z]+\d+)" t="inlineStr"><is><t>(.*?)</t></is></c>', to_shared, sheet, flags=re.S)
    parts["xl/worksheets/sheet1.xml"] = sheet.encode()
    parts["xl/sharedStrings.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
        % (len(items), len(items), "".join(items))).encode()
    types = parts["[Content_Types].xml"].decode()
    types = types.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                          'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    parts["[Content_Types].xml"] = types.encode()
    rels = parts["xl/_rels/workbook.xml.rels"].decode()
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdStrings" Type="http://schemas.openxmlformats.org/'
                        'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    parts["xl/_rels/workbook.xml.rels"] = rels.encode()


def patch_edge_cases(parts):
    special = {"@INLINE@": INLINE_CELL, "@RICH@": RICH_ITEM}
    special.update(FORMULA_CELLS)
    share_strings(parts, special)
    # The sum as a spreadsheet program stores it (17 digits), not as openpyxl shortens it.
    sheet = parts["xl/worksheets/sheet1.xml"].decode()
    sheet, count = re.subn(r"<v>0\.3</v>", "<v>0.30000000000000004</v>", sheet)
    assert count == 1
    parts["xl/worksheets/sheet1.xml"] = sheet.encode()
    # The second sheet gives no used range: it comes from its cells.
    second = parts["xl/worksheets/sheet2.xml"].decode()
    second, count = re.subn(r"<dimension [^>]*/>", "", second)
    assert count == 1
    parts["xl/worksheets/sheet2.xml"] = second.encode()


def write_edge_cases_xlsx():
    workbook = openpyxl.Workbook()
    workbook.properties.created = workbook.properties.modified = FIXED_TIME
    sheet = workbook.active
    sheet.title = "Werte"
    sheet.append(["Fall", None, "Notiz"])
    for case, value, number_format in XLSX_CASES:
        sheet.append([case, value])
        if number_format:
            sheet.cell(sheet.max_row, 2).number_format = number_format
    second = workbook.create_sheet("Zweite")
    second["A1"] = "oben links"
    second["C3"] = 5
    workbook.save(path("edge-cases.xlsx"))
    patch_package("edge-cases.xlsx", patch_edge_cases)


def write_1904_xlsx():
    workbook = openpyxl.Workbook()
    workbook.epoch = CALENDAR_MAC_1904
    workbook.properties.created = workbook.properties.modified = FIXED_TIME
    sheet = workbook.active
    sheet.title = "Werte"
    sheet.append(["Fall", "Wert"])
    sheet.append(["date in the 1904 system", datetime.date(2024, 9, 21)])
    sheet.cell(2, 2).number_format = "DD.MM.YYYY"
    sheet.append(["serial 0", 0])
    sheet.cell(3, 2).number_format = "DD.MM.YYYY"
    workbook.save(path("dates-1904.xlsx"))


def write_edge_cases_xls():
    workbook = xlwt.Workbook(encoding="utf-8")
    sheet = workbook.add_sheet("Werte")
    cases = [
        ("text", "Überweisung", None),
        ("built-in date format", datetime.date(2024, 2, 29), "M/D/YY"),
        ("custom date format", datetime.date(2024, 9, 21), "DD.MM.YYYY"),
        ("custom date and time", datetime.datetime(2024, 9, 21, 13, 45), "DD.MM.YYYY hh:mm"),
        ("0.1+0.2", 0.1 + 0.2, None),
        ("leading zeros as text", "00123", None),
        ("integer", 222, None),
        ("boolean", True, None),
        ("empty cell", None, None),
    ]
    sheet.write(0, 0, "Fall")
    sheet.write(0, 2, "Notiz")
    for r, (case, value, number_format) in enumerate(cases, start=1):
        sheet.write(r, 0, case)
        if value is None:
            continue
        if number_format:
            sheet.write(r, 1, value, xlwt.easyxf(num_format_str=number_format))
        else:
            sheet.write(r, 1, value)
    second = workbook.add_sheet("Zweite")
    second.write(0, 0, "oben links")
    second.write(2, 2, 5)
    workbook.save(path("edge-cases.xls"))


# Cells with line breaks: a purpose over lines, a name over two lines.
MULTILINE_HEADER = ["Empfänger", "IBAN", "Betrag", "Verwendungszweck", "Verwendungszweck 2"]
MULTILINE_ROWS = [
    ["Jürgen\nMüller", "DE89 3704 0044 0532 0130 00", 12.5, "Rechnung 4711\n4712", None],
    ["Anna Schmidt", "DE12 5001 0517 0648 4898 90", 1, "Rechnung 4711\n4712", "Danke"],
    ["Meier, Hans", "DE91 1000 0000 0123 4567 89", 5, "A\nB\n\nC\nD\nE", None],
]


def write_multiline_xlsx():
    workbook = openpyxl.Workbook()
    workbook.properties.created = workbook.properties.modified = FIXED_TIME
    sheet = workbook.active
    sheet.title = "Zeilen"
    sheet.append(MULTILINE_HEADER)
    for row in MULTILINE_ROWS:
        sheet.append(row)
    workbook.save(path("multiline.xlsx"))
    patch_package("multiline.xlsx", share_strings)


def write_multiline_xls():
    workbook = xlwt.Workbook(encoding="utf-8")
    sheet = workbook.add_sheet("Zeilen")
    for column, caption in enumerate(MULTILINE_HEADER):
        sheet.write(0, column, caption)
    for r, row in enumerate(MULTILINE_ROWS, start=1):
        for column, value in enumerate(row):
            if value is not None:
                sheet.write(r, column, value)
    workbook.save(path("multiline.xls"))


def main():
    write_csv("scenario-utf8.csv", ";", "utf-8")
    write_csv("scenario-utf8-bom.csv", ";", "utf-8", b"\xef\xbb\xbf")
    write_csv("scenario-windows1252.csv", ";", "cp1252")
    write_csv("scenario-utf16le-tab.txt", "\t", "utf-16-le", b"\xff\xfe")
    write_scenario_xlsx()
    write_scenario_xls()
    write_scenario_sqlite()
    write_edge_cases_xlsx()
    write_1904_xlsx()
    write_edge_cases_xls()
    write_multiline_xlsx()
    write_multiline_xls()


if __name__ == "__main__":
    main()
