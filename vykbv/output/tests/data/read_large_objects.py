# Reads back the outputs of a run of the LOB_VALUES reports, each with the program a person would
# open it with, and says which large object did not come back: a CLOB as its whole text (in the
# workbook its first 32,767 characters, all a cell holds; a formatted report its column's start), a
# BLOB as the placeholder that names its size. Exit status 0 when all came back.
#
#   read_large_objects.py OUTPUT_FOLDER EXPECTED_FOLDER IDS [FILES]
#
# EXPECTED_FOLDER holds each row's text as ID.txt; IDS are the rows the report has (5 is the row of
# nulls); FILES, comma-separated, the outputs to read (all by default).
import csv
import html.parser
import io
import os
import sqlite3
import sys

from output_readers import ods_rows, text_of

SIZES = {1: 0, 2: 1024, 3: 1024 * 1024, 4: 50 * 1024 * 1024, 6: 256 * 1024, 7: 256 * 1024 + 1}
failures = []


def expected_rows(folder, ids):
    rows = []
    for i in ids:
        if i in SIZES:
            text = open(os.path.join(folder, f"{i}.txt"), "rb").read().decode("utf-8")
            rows.append([str(i), f"size{SIZES[i]}", text, f"[BLOB, {SIZES[i]} bytes]"])
        else:
            rows.append([str(i), None, None, None])
    return rows


def short(v):
    return repr(v if v is None or len(v) < 60 else v[:40] + f"... ({len(v)} characters)")


def check_row(what, got, wanted):
    got = list(got) + [None] * 4
    for column in range(4):
        cell = got[column]
        if isinstance(cell, float) and cell == int(cell):
            cell = int(cell)
        cell = None if cell in (None, "") else str(cell)
        want = wanted[column] if wanted[column] not in ("",) else None
        if cell != want:
            failures.append(f"{what} row {wanted[0]} column {column + 1}: got {short(cell)}, wanted {short(want)}")


def read_csv(path, rows):
    csv.field_size_limit(sys.maxsize)
    got = list(csv.reader(io.StringIO(text_of(path), newline="")))
    if got and got[0][:1] == ["ID"]:
        got = got[1:]
    if len(got) != len(rows):
        failures.append(f"delimited text has {len(got)} rows, wanted {len(rows)}")
    for wanted, row in zip(rows, got):
        check_row("delimited text", row, wanted)


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        if tag in ("td", "th"):
            self.cell = []

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append("".join(self.cell))
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def read_html(path, rows):
    parser = Cells()
    parser.feed(open(path, "rb").read().decode("utf-8"))
    body = [r for r in parser.rows if r and r[0] != "ID"]
    if len(body) != len(rows):
        failures.append(f"{os.path.basename(path)} has {len(body)} rows, wanted {len(rows)}")
    for wanted, row in zip(rows, body):
        check_row(os.path.basename(path), [c.strip() if i != 2 else c for i, c in enumerate(row)], wanted)


def read_contains(what, text, rows):
    # A formatted text report cuts a long text to its column's width, as it cuts any text: the
    # value's start is there, on its row.
    for wanted in rows:
        for value in wanted[1:]:
            if value and value[:40] not in text:
                failures.append(f"{what} lacks {short(value)} of row {wanted[0]}")


def read_report(path, rows):
    read_contains(f"report {os.path.basename(path)}", text_of(path), rows)


def read_xlsx(path, rows):
    import openpyxl
    with open(path, "rb") as f:
        sheet = openpyxl.load_workbook(io.BytesIO(f.read()), data_only=True).worksheets[0]
    got = [list(r) for r in sheet.iter_rows(values_only=True)]
    body = [r for r in got[1:] if any(c not in (None, "") for c in r)]
    if len(body) != len(rows):
        failures.append(f"workbook has {len(body)} rows, wanted {len(rows)}")
    for wanted, row in zip(rows, got[1:]):
        # A workbook cell holds at most 32,767 characters: a longer text keeps its start there.
        if wanted[2] and len(wanted[2]) > 32767:
            wanted = wanted[:2] + [wanted[2][:32767]] + wanted[3:]
        check_row("workbook", row, wanted)


def read_ods(path, rows):
    # The Sprelli document holds a text whole, however long.
    got = ods_rows(path, 8)
    body = [r for r in got[1:] if any(c not in (None, "") for c in r)]
    if len(body) != len(rows):
        failures.append(f"Sprelli document has {len(body)} rows, wanted {len(rows)}")
    for wanted, row in zip(rows, got[1:]):
        check_row("Sprelli document", row, wanted)


def read_docx(path, rows):
    import docx
    document = docx.Document(path)
    read_contains("Word document", "\n".join(p.text for p in document.paragraphs), rows)


def read_mdb(path, rows):
    # The Access database holds a text whole, as text, however long.
    db = sqlite3.connect(path)
    for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'"):
        columns = [r[1] for r in db.execute(f'PRAGMA table_info("{table}")')]
        if "DOC" in columns:
            kinds = db.execute(f'SELECT DISTINCT typeof(DOC) FROM "{table}" WHERE DOC IS NOT NULL').fetchall()
            if any(kind != "text" for (kind,) in kinds):
                failures.append(f"Access table holds the CLOB as {kinds}, not as text")
            got = db.execute(f'SELECT ID, NAME, DOC, PIC FROM "{table}" ORDER BY CAST(ID AS INTEGER)').fetchall()
            if len(got) != len(rows):
                failures.append(f"Access table has {len(got)} rows, wanted {len(rows)}")
            for wanted, row in zip(rows, got):
                check_row("Access database", row, wanted)
            return
    failures.append("Access database has no table of the report")


def main():
    folder, expected = sys.argv[1], sys.argv[2]
    rows = expected_rows(expected, [int(i) for i in sys.argv[3].split(",")])
    readers = {
        "data.txt": read_csv, "report.txt": read_report, "data.htm": read_html, "report.htm": read_html,
        "data.xls": read_xlsx, "data.spr": read_ods, "report.doc": read_docx, "data.mdb": read_mdb,
    }
    names = sys.argv[4].split(",") if len(sys.argv) > 4 else list(readers)
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            failures.append(f"no output {name}")
            continue
        try:
            readers[name](path, rows)
        except Exception as e:  # a reader that cannot open the file is a failure of the output
            failures.append(f"{name} cannot be read: {type(e).__name__}: {e}")
    for f in failures:
        print(f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
