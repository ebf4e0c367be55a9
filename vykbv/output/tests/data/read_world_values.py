# Reads back every output a run of the WORLD_VALUES reports left, each with the program a person
# would open it with, and says which value did not come back whole. Exit status 0 when all did.
#
#   read_world_values.py OUTPUT_FOLDER [MAIL.eml]
import csv
import email
import email.policy
import html.parser
import io
import os
import sqlite3
import sys

from output_readers import ods_rows, text_of

TEXTS = [
    "\u200fשלום עולם\u200e",
    "דוח Report 2026 סוף",
    "Müller é Łódź Æsir",
    "مرحبا بالعالم",
    "中文報告 日本語",
    "Report \U0001F4CA done",
    "tab\tbetween",
    None,
]
AMOUNTS = ["99999999999999999999999999999.99", "-99999999999999999999999999999.99", "-463.00", "0.10", "0.01",
           "1234.50", "-0.01", None]
BIGS = ["1234567890123456789012345678", "-9999999999999999999999999999", "0", "42", "-1",
        "9999999999999999999999999999", None, None]
ROWS = [[str(i + 1), t, a, b] for i, (t, a, b) in enumerate(zip(TEXTS, AMOUNTS, BIGS))]

failures = []


def check(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, wanted {wanted!r}")


def read_csv(path):
    rows = list(csv.reader(io.StringIO(text_of(path), newline="")))
    check("delimited headings", rows[0], ["ID", "KIND", "TEXT_VALUE", "AMOUNT", "BIG"])
    for wanted, got in zip(ROWS, rows[1:]):
        check(f"delimited row {wanted[0]}", [got[0], got[2], got[3], got[4]], [v or "" for v in wanted])
    check("delimited row count", len(rows) - 1, len(ROWS))


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.charset = [], None, None

    def handle_starttag(self, tag, attrs):
        if tag == "meta":
            self.charset = dict(attrs).get("charset", self.charset)
        if tag == "tr":
            self.rows.append([])
        if tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def read_html(path):
    parser = Cells()
    raw = open(path, "rb").read()
    parser.feed(raw.decode("utf-8"))
    check(f"{os.path.basename(path)} charset", (parser.charset or "").lower(), "utf-8")
    body = [r for r in parser.rows if r and r[0] != "ID"]
    for wanted, got in zip(ROWS, body):
        check(f"{os.path.basename(path)} row {wanted[0]}", [got[0], got[2], got[3], got[4]], [v or "" for v in wanted])
    check(f"{os.path.basename(path)} row count", len(body), len(ROWS))


def read_report(path):
    text = text_of(path)
    for value in TEXTS + AMOUNTS + BIGS:
        if value is not None and value not in text:
            failures.append(f"report {os.path.basename(path)} lacks {value!r}")


def cell_text(v):
    if v is None:
        return None
    if isinstance(v, float) and v == int(v):
        v = int(v)
    return str(v)


def same_number(got, wanted):
    # A cell may hold a value that a double holds exactly as a number; it must be that number.
    if wanted is None:
        return got is None
    if isinstance(got, str):
        return got == wanted
    return got is not None and float(wanted) == float(got) and len(wanted.replace("-", "").replace(".", "").lstrip("0")) <= 15


def check_sheet(what, rows):
    check(f"{what} headings", [str(c) for c in rows[0][:5]], ["ID", "KIND", "TEXT_VALUE", "AMOUNT", "BIG"])
    body = rows[1:1 + len(ROWS)]
    check(f"{what} row count", len([r for r in rows[1:] if any(c not in (None, "") for c in r)]), len(ROWS))
    for wanted, got in zip(ROWS, body):
        got = list(got) + [None] * 5
        check(f"{what} row {wanted[0]} id", cell_text(got[0]), wanted[0])
        check(f"{what} row {wanted[0]} text", got[2] if got[2] not in ("",) else None, wanted[1])
        for column, value in ((3, wanted[2]), (4, wanted[3])):
            cell = got[column] if got[column] != "" else None
            if not same_number(cell, value):
                failures.append(f"{what} row {wanted[0]} column {column + 1}: got {cell!r}, wanted {value!r}")


def read_xlsx(path):
    import openpyxl
    # The workbook holds Office Open XML under its ".xls" name; the reader goes by the content.
    with open(path, "rb") as f:
        sheet = openpyxl.load_workbook(io.BytesIO(f.read()), data_only=True).worksheets[0]
    check_sheet("workbook", [list(r) for r in sheet.iter_rows(values_only=True)])


def read_ods(path):
    rows = ods_rows(path)
    check_sheet("Sprelli document", rows)


def read_docx(path):
    import docx
    document = docx.Document(path)
    text = "\n".join(p.text for p in document.paragraphs)
    for value in TEXTS + AMOUNTS + BIGS:
        if value is not None and value not in text:
            failures.append(f"Word document lacks {value!r}")


def read_mdb(path):
    db = sqlite3.connect(path)
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    found = False
    for table in tables:
        columns = [r[1] for r in db.execute(f'PRAGMA table_info("{table}")')]
        if "TEXT_VALUE" not in columns:
            continue
        found = True
        rows = db.execute(f'SELECT ID, TEXT_VALUE, AMOUNT, BIG FROM "{table}" ORDER BY CAST(ID AS INTEGER)').fetchall()
        check("Access row count", len(rows), len(ROWS))
        for wanted, got in zip(ROWS, rows):
            check(f"Access row {wanted[0]} text", got[1], wanted[1])
            for value, cell in ((wanted[2], got[2]), (wanted[3], got[3])):
                if not same_number(cell_text(cell) if not isinstance(cell, float) else cell, value):
                    failures.append(f"Access row {wanted[0]}: got {cell!r}, wanted {value!r}")
    if not found:
        failures.append(f"Access database has no WORLD_VALUES table: {tables}")


def read_mail(path, attachment_name, subject):
    raw = open(path, "rb").read()
    for number, line in enumerate(raw.split(b"\r\n\r\n", 1)[0].split(b"\r\n")):
        if len(line) > 78:
            failures.append(f"mail header line {number + 1} is {len(line)} bytes long: {line[:40]!r}")
        for word in line.split():
            if word.startswith(b"=?") and len(word.rstrip(b'";')) > 75:
                failures.append(f"encoded word of {len(word)} characters: {word[:40]!r}")
        if any(b >= 0x80 for b in line):
            failures.append(f"mail header line {number + 1} holds raw 8-bit bytes: {line[:40]!r}")
    message = email.message_from_bytes(raw, policy=email.policy.default)
    check("mail defects", [str(d) for d in message.defects], [])
    check("mail subject", str(message["subject"]), subject)
    bodies = [p for p in message.walk() if p.get_content_maintype() == "text" and not p.get_filename()]
    attachments = [p for p in message.walk() if p.get_filename()]
    check("mail attachment names", [p.get_filename() for p in attachments], [attachment_name])
    if bodies:
        body = bodies[0].get_content()
        for value in TEXTS[:-1]:
            if value.replace("\t", " ") not in body.replace("\t", " "):
                failures.append(f"mail body lacks {value!r}")
    else:
        failures.append("mail has no body")
    if attachments:
        data = attachments[0].get_payload(decode=True)
        text = data[3:].decode("utf-8") if data.startswith(b"\xef\xbb\xbf") else data.decode("cp1255")
        for value in TEXTS[:-1] + AMOUNTS[:-1]:
            if value not in text:
                failures.append(f"mail attachment lacks {value!r} (it begins {data[:60]!r})")


def main():
    folder = sys.argv[1]
    readers = {
        "data.txt": read_csv, "report.txt": read_report, "data.htm": read_html, "report.htm": read_html,
        "data.xls": read_xlsx, "data.spr": read_ods, "report.doc": read_docx, "data.mdb": read_mdb,
    }
    for name, reader in readers.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            failures.append(f"no output {name}")
            continue
        try:
            reader(path)
        except Exception as e:  # a reader that cannot open the file is a failure of the output
            failures.append(f"{name} cannot be read: {type(e).__name__}: {e}")
    if len(sys.argv) > 4:
        read_mail(sys.argv[2], sys.argv[3], sys.argv[4])
    for f in failures:
        print(f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
