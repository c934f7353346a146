#!/usr/bin/python3
"""Writes the import fixtures that spreadsheet programs make themselves.

LibreOffice Calc and Gnumeric save the same order lists as the user sees them:
formula results in .xls, escaped characters in .xlsx, hidden sheets, amounts
with their currency and zero-padded numbers, and CSV written as shown. The
sheets are written here as flat OpenDocument (or CSV) and converted by the
programs (Debian: libreoffice-calc-nogui, gnumeric); only what the programs
wrote is committed. Excel, which is not at hand, writes a carriage return
and a tab in a shared string as _x000D_ and _x0009_ where LibreOffice writes
a character reference: escapes.xlsx gets those two rewritten the way Excel
writes them. Run it from anywhere; the output is committed.
"""

import os
import re
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
    'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"'
)

STYLES = """
 <number:number-style style:name="Npad"><number:number number:decimal-places="0" number:min-integer-digits="6"/></number:number-style>
 <number:number-style style:name="Namount"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
 <number:date-style style:name="Ndate"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
 <number:currency-style style:name="Neuro"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><number:text> </number:text><number:currency-symbol number:language="de" number:country="DE">€</number:currency-symbol></number:currency-style>
 <number:currency-style style:name="Neuro-before"><number:currency-symbol number:language="de" number:country="DE">€</number:currency-symbol><number:text> </number:text><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:currency-style>
 <number:currency-style style:name="Ncode"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><number:text> </number:text><number:currency-symbol>EUR</number:currency-symbol></number:currency-style>
 <number:currency-style style:name="Ncode-before"><number:currency-symbol>EUR</number:currency-symbol><number:text> </number:text><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:currency-style>
 <number:currency-style style:name="Ndollar"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><number:text> </number:text><number:currency-symbol number:language="en" number:country="US">$</number:currency-symbol></number:currency-style>
 <number:currency-style style:name="Nusd"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><number:text> </number:text><number:currency-symbol>USD</number:currency-symbol></number:currency-style>
 <style:style style:name="pad" style:family="table-cell" style:data-style-name="Npad"/>
 <style:style style:name="amount" style:family="table-cell" style:data-style-name="Namount"/>
 <style:style style:name="date" style:family="table-cell" style:data-style-name="Ndate"/>
 <style:style style:name="euro" style:family="table-cell" style:data-style-name="Neuro"/>
 <style:style style:name="euro-before" style:family="table-cell" style:data-style-name="Neuro-before"/>
 <style:style style:name="code" style:family="table-cell" style:data-style-name="Ncode"/>
 <style:style style:name="code-before" style:family="table-cell" style:data-style-name="Ncode-before"/>
 <style:style style:name="dollar" style:family="table-cell" style:data-style-name="Ndollar"/>
 <style:style style:name="usd" style:family="table-cell" style:data-style-name="Nusd"/>
"""


def cell(value, style=None):
    """A cell: text, a number, ("=", formula) or ("date", iso)."""
    styled = f' table:style-name="{style}"' if style else ""
    if isinstance(value, tuple) and value[0] == "=":
        formula = value[1].replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")
        return f'<table:table-cell{styled} table:formula="of:={formula}"/>'
    if isinstance(value, tuple) and value[0] == "date":
        return f'<table:table-cell{styled} office:value-type="date" office:date-value="{value[1]}"/>'
    if isinstance(value, (int, float)):
        kind = "currency" if style in ("euro", "euro-before", "code", "code-before", "dollar", "usd") else "float"
        currency = ' office:currency="USD"' if style in ("dollar", "usd") else (' office:currency="EUR"' if kind == "currency" else "")
        return f'<table:table-cell{styled} office:value-type="{kind}"{currency} office:value="{value}"/>'
    if value is None:
        return "<table:table-cell/>"
    return f'<table:table-cell office:value-type="string"><text:p>{value}</text:p></table:table-cell>'


def sheet(name, rows):
    lines = [f'<table:table table:name="{name}">']
    for row in rows:
        lines.append("<table:table-row>" + "".join(cell(*c) if isinstance(c, list) else cell(c) for c in row) +
                     "</table:table-row>")
    lines.append("</table:table>")
    return "\n".join(lines)


def fods(*sheets):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {NAMESPACES} office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
            f"<office:automatic-styles>{STYLES}</office:automatic-styles>\n"
            "<office:body><office:spreadsheet>\n" + "\n".join(sheets) +
            "\n</office:spreadsheet></office:body></office:document>\n")


class Programs:
    def __init__(self, work):
        self.work = work
        # A fresh profile: the program then takes the German locale from the environment.
        self.profile = "file://" + os.path.join(work, "profile")

    def write(self, name, text, encoding="utf-8"):
        path = os.path.join(self.work, name)
        with open(path, "w", encoding=encoding, newline="") as out:
            out.write(text)
        return path

    def calc(self, source, target_type, extra=()):
        """LibreOffice Calc converts `source` into the work folder; returns the path."""
        subprocess.run(["soffice", f"-env:UserInstallation={self.profile}", "--headless", *extra, "--convert-to",
                        target_type, "--outdir", self.work, source], check=True, capture_output=True,
                       env=dict(os.environ, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8"))
        extension = target_type.split(":")[0]
        return os.path.splitext(source)[0] + "." + extension

    def gnumeric(self, source, target, exporter=None, options=None):
        command = ["ssconvert"]
        if exporter:
            command += ["-T", exporter]
        if options:
            command += ["-O", options]
        subprocess.run(command + [source, target], check=True, capture_output=True,
                       env=dict(os.environ, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8"))
        return target


def commit(path, name):
    shutil.copyfile(path, os.path.join(HERE, name))


IBAN = "DE02120300000000202051"
HEADER = ["Name", "IBAN", "Betrag", "Verwendungszweck", "Kundennummer", "Datum", "Basis", "Geprüft"]


def formulas(programs):
    """Formula cells of every result kind in an .xls workbook (Calc, BIFF8)."""
    rows = [
        HEADER,
        ["Anna Alt", IBAN, ("=", "[.G2]*2"), ("=", '"Rechnung "&"4711"'), [4711, "pad"],
         [("=", "DATE(2024;9;21)"), "date"], [1234.56, "amount"], ("=", "[.C2]>0")],
        ["Bert Berg", IBAN, ("=", "1/0"), "Miete", [815, "pad"], [("date", "2024-09-21"), "date"], 1,
         ("=", "[.C3]>0")],
        ["Carl Czerny", IBAN, 12.5, ("=", "NA()"), [1, "pad"], [("date", "2024-09-21"), "date"], 1, ("=", "[.C4]>0")],
        ["Dora Dorn", IBAN, ("=", "ROUND([.G5]/3;2)"), ("=", '"Beitrag "&TEXT([.E5];"000000")'),
         [("=", "[.E2]+1"), "pad"], [("date", "2024-09-21"), "date"], 100, ("=", "[.C5]<0")],
        ["Emil Ernst", IBAN, 7, ("=", '""'), None, [("date", "2024-09-21"), "date"], 1, None],
    ]
    source = programs.write("formulas.fods", fods(sheet("Aufträge", rows)))
    commit(programs.calc(source, "xls:MS Excel 97"), "formulas.xls")


def hidden_first_sheet(programs):
    """A hidden template sheet before the orders: Gnumeric hides it and writes the .xls
    (its .xlsx would not mark the sheet); Calc makes the .xlsx of that."""
    template = sheet("Vorlage", [["Name", "IBAN", "Betrag"], ["Muster", IBAN, [999, "amount"]]])
    orders = sheet("Aufträge", [["Name", "IBAN", "Betrag"], ["Anna Alt", IBAN, [12.5, "amount"]],
                                ["Bert Berg", "DE89370400440532013000", [20, "amount"]]])
    notes = sheet("Notizen", [["Nur Notizen"]])
    source = programs.write("hidden.fods", fods(template, orders, notes))
    workbook = programs.calc(source, "xlsx")
    gnumeric = programs.gnumeric(workbook, os.path.join(programs.work, "hidden.gnumeric"))
    subprocess.run(["gunzip", "-f", "-S", ".gnumeric", gnumeric], check=True)
    with open(gnumeric[: -len(".gnumeric")], encoding="utf-8") as f:
        xml = f.read()
    # The first sheet hidden; the orders are the sheet shown (a hidden sheet is never the one shown).
    visible = 'Visibility="GNM_SHEET_VISIBILITY_VISIBLE"'
    first = xml.index(visible)
    xml = xml[:first] + 'Visibility="GNM_SHEET_VISIBILITY_HIDDEN"' + xml[first + len(visible):]
    xml = xml.replace('<gnm:UIData SelectedTab="0"/>', '<gnm:UIData SelectedTab="1"/>')
    hidden = programs.write("hidden-edited.gnumeric", xml)
    biff = programs.gnumeric(hidden, os.path.join(programs.work, "hidden-first-sheet.xls"), "Gnumeric_Excel:excel_biff8")
    commit(biff, "hidden-first-sheet.xls")
    commit(programs.calc(biff, "xlsx"), "hidden-first-sheet.xlsx")


def escapes(programs):
    """Control characters and a literal escape in shared strings (Calc, then as Excel escapes them)."""
    text = ('Name;IBAN;Betrag;Verwendungszweck;Verwendungszweck 2\n'
            f'Kunde\t0815;{IBAN};"12,50";"Rechnung 4711\nTeil 2";A_x0041_B\n'
            f'Bert Berg;{IBAN};"3,00";"Miete\x01Mai";"Zeile_x000D_"\n')
    source = programs.write("escapes.csv", text)
    workbook = programs.calc(source, "xlsx", ["--infilter=CSV:59,34,76,1"])
    with zipfile.ZipFile(workbook) as package:
        parts = [(info, package.read(info.filename)) for info in package.infolist()]
    with zipfile.ZipFile(os.path.join(HERE, "escapes.xlsx"), "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in parts:
            if info.filename == "xl/sharedStrings.xml":
                strings = data.decode("utf-8")
                strings = strings.replace("&#9;", "_x0009_").replace("&#10;", "_x000D_&#10;")
                data = strings.encode("utf-8")
            target.writestr(info, data)


def zero_padded(programs):
    """Customer numbers shown with leading zeros (.xlsx, Calc)."""
    rows = [
        ["Name", "IBAN", "Betrag", "Kundennummer"],
        ["Anna Alt", IBAN, 12.5, [4711, "pad"]],
        ["Bert Berg", IBAN, 3, [815, "pad"]],
        ["Carl Czerny", IBAN, 1, [1234567, "pad"]],
        ["Dora Dorn", IBAN, [12.5, "pad"], [42, "pad"]],
    ]
    source = programs.write("zero-padded.fods", fods(sheet("Aufträge", rows)))
    commit(programs.calc(source, "xlsx"), "zero-padded.xlsx")


def currency(programs):
    """Amounts written with their currency into CSV, as Calc and Gnumeric show them."""
    rows = [
        ["Name", "IBAN", "Betrag"],
        ["Anna Alt", IBAN, [0.99, "euro"]],
        ["Bert Berg", IBAN, [2500, "euro"]],
        ["Carl Czerny", IBAN, [1234.56, "euro"]],
        ["Dora Dorn", IBAN, [-50, "euro"]],
        ["Emil Ernst", IBAN, [12.5, "code"]],
        ["Fritz Fink", IBAN, [3, "code-before"]],
        ["Gina Gold", IBAN, [7, "euro-before"]],
        ["Hans Hahn", IBAN, [12.5, "dollar"]],
        ["Ida Igel", IBAN, [5, "usd"]],
    ]
    source = programs.write("currency.fods", fods(sheet("Aufträge", rows)))
    utf8 = programs.calc(source, "csv:Text - txt - csv (StarCalc):59,34,76,1")
    commit(utf8, "currency-libreoffice.csv")
    os.remove(utf8)
    commit(programs.calc(source, "csv:Text - txt - csv (StarCalc):59,34,1,1"), "currency-windows1252.csv")
    workbook = programs.calc(source, "xlsx")
    commit(programs.gnumeric(workbook, os.path.join(programs.work, "currency-gnumeric.csv"), "Gnumeric_stf:stf_assistant",
                             "separator=; format=preserve locale=de_DE.UTF-8 charset=UTF-8"),
           "currency-gnumeric.csv")


def main():
    with tempfile.TemporaryDirectory() as work:
        programs = Programs(work)
        formulas(programs)
        hidden_first_sheet(programs)
        escapes(programs)
        zero_padded(programs)
        currency(programs)


if __name__ == "__main__":
    main()
