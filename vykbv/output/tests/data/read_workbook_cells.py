# Reads a workbook's first sheet with the spreadsheet program (LibreOffice, headless, as CSV in
# UTF-8) and writes the text of each row's second cell to DEST/ID.txt, ID being the row's first
# cell. Exit status 0 when the sheet could be read.
#
#   read_workbook_cells.py WORKBOOK DEST
import csv
import os
import shutil
import subprocess
import sys
import tempfile

workbook, dest = sys.argv[1], sys.argv[2]
scratch = tempfile.mkdtemp()
try:
    shutil.copy(workbook, os.path.join(scratch, "book.xlsx"))
    subprocess.run(["soffice", "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                    scratch, os.path.join(scratch, "book.xlsx")], env=dict(os.environ, HOME=scratch), check=True,
                   timeout=180, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    csv.field_size_limit(sys.maxsize)
    with open(os.path.join(scratch, "book.csv"), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
finally:
    shutil.rmtree(scratch, ignore_errors=True)
print(f"{len(rows)} rows, the first {rows[0] if rows else None}")
os.makedirs(dest, exist_ok=True)
for row in rows[1:]:
    with open(os.path.join(dest, f"{row[0]}.txt"), "w", encoding="utf-8", newline="") as f:
        f.write(row[1] if len(row) > 1 else "")
