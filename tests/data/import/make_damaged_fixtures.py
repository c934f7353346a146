#!/usr/bin/python3
"""Writes the damaged files of the import's bad-file tests into this folder.

Workbooks whose sheet claims more than a sheet can hold (from scenario.xlsx),
one whose dimension claims the largest sheet around a few cells,
and an Access database whose catalogue makes libmdb loop: a copy of the
shared fixture V1997_test.mdb with the length of one property block set to 0,
cut after the pages the catalogue needs. Run it from anywhere; the output is
committed.
"""

import os
import re
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED_ACCESS = os.path.join(HERE, "..", "..", "..", "..", "shared", "fixtures", "access")
SHEET = "xl/worksheets/sheet1.xml"


def damaged_xlsx(name, change):
    with zipfile.ZipFile(os.path.join(HERE, "scenario.xlsx")) as source:
        parts = {info: source.read(info.filename) for info in source.infolist()}
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in parts.items():
            if info.filename == SHEET:
                data = change(data.decode("utf-8")).encode("utf-8")
            target.writestr(info, data)


# A dimension of the largest sheet around six rows of six cells.
damaged_xlsx("claimed-dimension.xlsx", lambda xml: xml.replace('<dimension ref="A1:F6"/>', '<dimension ref="A1:XFD1048576"/>'))
# A column far beyond XFD, in the dimension and in a cell.
damaged_xlsx("huge-columns.xlsx", lambda xml: xml.replace('<dimension ref="A1:F6"/>', '<dimension ref="A1:ZZZZZZ2"/>')
             .replace('<c r="F2"', '<c r="ZZZZZZ2"'))
# 99,999,999,999 rows claimed, and the last row numbered so.
damaged_xlsx("huge-rows.xlsx", lambda xml: xml.replace('<dimension ref="A1:F6"/>', '<dimension ref="A1:F99999999999"/>')
             .replace('<row r="6">', '<row r="99999999999">').replace('r="A6"', 'r="A99999999999"'))
# A column reference long enough to overflow any integer.
damaged_xlsx("long-reference.xlsx", lambda xml: xml.replace('<c r="B2"', '<c r="' + "Z" * 40 + '2"'))

with open(os.path.join(SHARED_ACCESS, "V1997_test.mdb"), "rb") as f:
    mdb = bytearray(f.read())
mdb[41676:41680] = b"\0\0\0\0"
with open(os.path.join(HERE, "hanging-catalog.mdb"), "wb") as f:
    f.write(mdb[:21 * 2048])
