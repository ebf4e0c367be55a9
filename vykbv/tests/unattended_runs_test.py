"""vykbv's unattended runs as a machine in use has them: a fresh machine folder set up only as the
README says (`vykwin /regserver`, favourites imported by `vykbv` from a favourites file), then run
lists started as real processes, several at once, their outputs read back by the programs a person
opens them with (LibreOffice headless for workbooks, python-docx for Word documents) and compared
with the SQL's own sums (sqlite3 on the sample server's database).

    unattended_runs_test.py CASE SOURCE BUILD

Cases:
  run-lists       twenty run lists at once, each running its own copy of the demo's "Sales
                  subtotalled by category in Excel" into its own workbook: every process ends, with
                  status 0, and every workbook holds the subtotals the SQL gives.
  rerun           the subtotalled report and the demo's two Sprelli reports (a chart, a summary
                  sheet with its chart) without OverWrite, run twice into their files with orders
                  cancelled between the runs: LibreOffice shows no row, summary sheet or chart of
                  the first run, and totals equal to the SQL's.
  text-and-word   a text report and a Word report with the same start text and date ending in one
                  folder, run one after the other: both outputs are there, whole.
  error-log       with no folder set for it, the error log of a run list and of a scheduled start
                  is the machine folder's; with the machine folder full (a small tmpfs, as root)
                  it never goes beside the program.
  many-favourites a run list over a tree of 1,000 favourites in folders: each line runs the first
                  favourite of its name in the tree's order (a folder all it holds, after one of
                  its members ran alone), a name it lacks is logged, and the run leaves every
                  favourite and folder list in the store as it found them."""
import csv
import glob
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import zipfile

case, source, build = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, os.path.join(source, "examples", "tests"))
from vykmachine import fail, register, sample_server, write_favourites  # noqa: E402

BIN = os.path.join(build, "bin")
SETTINGS = "Software\\Harbek\\Vyk for Windows\\Brevona\\"
HANG_GUARD = 600  # seconds: a guard against a process that never ends, not a measure of speed


class Machine:
    """A fresh machine folder, set up as the README says, without a display."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "machine")
        self.out = os.path.join(root, "out")
        os.makedirs(self.out)
        self.env = dict(os.environ, VYK_HOME=self.home)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        register(BIN, self.env)

    def import_favourites(self, entries):
        """Writes the entries (lists of (name, value)) as a favourites file and imports it."""
        path = os.path.join(self.root, "import.vkf")
        write_favourites(path, entries)
        p = subprocess.run([os.path.join(BIN, "vykbv"), path], env=self.env, capture_output=True, timeout=240)
        if p.returncode != 0:
            fail("importing the favourites ended with %d" % p.returncode, p.stderr.decode(errors="replace"))

    def run_list(self, name, reports):
        path = os.path.join(self.root, name + ".VKS")
        with open(path, "wb") as f:
            f.write(("".join(r + "\r\n" for r in reports)).encode("utf-8"))
        return path

    def start(self, run_list):
        err = open(run_list + ".err", "w")
        return subprocess.Popen([os.path.join(BIN, "vykbv"), run_list], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=err)

    def log(self):
        try:
            with open(os.path.join(self.home, "Vyk_BvLog.txt"), encoding="cp1255", errors="replace", newline="") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def server(self):
        return sample_server(self.home)


def catalogue_sql(name):
    with open(os.path.join(source, "examples", "sampleserver", "catalogue", name + ".qry"), encoding="utf-8") as f:
        return "\n".join(line for line in f.read().splitlines() if not line.startswith("--"))


def recomputing_profile(profile):
    """A LibreOffice profile that recomputes every formula of an Open XML or OpenDocument file on load."""
    os.makedirs(os.path.join(profile, "user"), exist_ok=True)
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry"'
                ' xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                + "".join('<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="%s"'
                          ' oor:op="fuse"><value>0</value></prop></item>\n' % mode
                          for mode in ("OOXMLRecalcMode", "ODFRecalcMode"))
                + '</oor:items>\n')


def libreoffice_csv(files, out_dir, profile):
    """One LibreOffice start converting every workbook's first sheet to CSV, formulas recomputed."""
    recomputing_profile(profile)
    os.makedirs(out_dir, exist_ok=True)
    copies = []
    for f in files:
        # LibreOffice reads Open XML by its content, but names its output after the input.
        copy = os.path.join(out_dir, os.path.splitext(os.path.basename(f))[0] + ".xlsx")
        shutil.copy(f, copy)
        copies.append(copy)
    r = subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                        "--convert-to", "csv", "--outdir", out_dir] + copies, capture_output=True, text=True,
                       timeout=HANG_GUARD)
    if r.returncode != 0:
        fail("LibreOffice ended with %d" % r.returncode, r.stderr)
    sheets = {}
    for f in files:
        stem = os.path.splitext(os.path.basename(f))[0]
        path = os.path.join(out_dir, stem + ".csv")
        if not os.path.exists(path):
            fail("LibreOffice made nothing of %s" % f, r.stdout, r.stderr)
        with open(path, newline="", encoding="utf-8", errors="replace") as c:
            sheets[f] = list(csv.reader(c))
    return sheets


SUBTOTALS = [("Server", "SAMPLE"), ("Query", "Q.REGIONAL_SALES"), ("UseForm", "2"), ("Application", "Excel"),
             ("bUseFile", "1"), ("OverWrite", "1"), ("bViewFile", "0"), ("ChartOptData", "1"),
             ("ChartOptCalc", "0"), ("ChartChkChart", "1"), ("ChartCmbChart", "7"), ("ChartCmbCol11", "1"),
             ("ChartCmbCol12", "2"), ("ChartCmbCol13", "-1")]


def run_lists(m):
    count = 20
    workbooks = [os.path.join(m.out, "subtotals_%02d.xls" % i) for i in range(count)]
    m.import_favourites([[("Description", "Subtotals %02d" % i)] + SUBTOTALS + [("FileLocation", workbooks[i])]
                         for i in range(count)])
    processes = [m.start(m.run_list("list%02d" % i, ["Subtotals %02d" % i])) for i in range(count)]
    end = time.time() + HANG_GUARD
    codes = []
    for p in processes:
        try:
            codes.append(p.wait(max(1, end - time.time())))
        except subprocess.TimeoutExpired:
            codes.append("still running")
    hung = [i for i, c in enumerate(codes) if c == "still running"]
    for p in processes:
        if p.poll() is None:
            p.kill()
            p.wait()
    if hung:
        fail("%d of %d run lists never ended (%s)" % (len(hung), count, ", ".join("list%02d" % i for i in hung)),
             m.log())
    bad = [(i, c) for i, c in enumerate(codes) if c != 0]
    if bad:
        fail("run lists ended with %r" % bad, m.log())
    missing = [w for w in workbooks if not os.path.exists(w)]
    if missing:
        fail("no workbook %r" % missing)

    categories = check_subtotals(m, workbooks)
    print("%d run lists at once all ended with 0; each workbook's %d subtotals and grand total equal the SQL's"
          % (count, categories))


def check_subtotals(m, workbooks):
    """The SQL's sums by category and in all, against what LibreOffice computes from each workbook's
    subtotalled sheet: one subtotal a category and one grand total, each equal to the SQL's sum.
    Returns the number of categories."""
    con = m.server()
    by_category = {}
    for _, category, value in con.execute(catalogue_sql("Q.REGIONAL_SALES")).fetchall():
        by_category[category] = by_category.get(category, 0) + value
    grand = sum(by_category.values())
    sheets = libreoffice_csv(workbooks, os.path.join(m.root, "csv"), os.path.join(m.root, "lo-profile"))
    for workbook, rows in sheets.items():
        if not rows or rows[0][:3] != ["CITY", "CATEGORY", "VALUE"]:
            fail("%s does not start with the report's headings: %r" % (workbook, rows[:1]))
        # Every total row, kept in a list: a second subtotal of one category must show.
        totals = []
        for row in rows[1:]:
            if len(row) >= 3 and row[1].strip().endswith("Total") and row[2].strip():
                totals.append((row[1].strip(), float(row[2])))
        for category, total in by_category.items():
            shown = [v for k, v in totals if k.startswith(category + " ")]
            if len(shown) != 1 or abs(shown[0] - total) > 0.005:
                fail("%s: %s's subtotal is %r, the SQL's sum %.2f" % (workbook, category, shown, total))
        grand_rows = [v for k, v in totals if not any(k.startswith(c + " ") for c in by_category)]
        if len(grand_rows) != 1 or abs(grand_rows[0] - grand) > 0.005:
            fail("%s: the grand totals are %r, the SQL's %.2f" % (workbook, grand_rows, grand))
    return len(by_category)


def demo_entry(description):
    """The demo favourites file's entry of that description, without its key and parent."""
    with open(os.path.join(source, "examples", "demo", "favourites.vkf"), encoding="utf-8") as f:
        lines = f.read().splitlines()[4:]
    pairs = list(zip(lines[0::2], lines[1::2]))
    at = pairs.index(("Description", description))
    entry = []
    for name, value in pairs[at:]:
        if name in ("Parent", "Key"):
            break
        entry.append((name, value))
    return entry


SPRELLI_CHART = "Sales chart in Sprelli"
SPRELLI_SUMMARY = "Sales by city and category in Sprelli"


def cancel_some_orders(m):
    """Cancels every order of the first category and of the first city: both Sprelli results and
    the subtotals come out shorter on the next run, so a row of the run before would show."""
    path = m.server().execute("PRAGMA database_list").fetchall()[0][2]
    con = sqlite3.connect(path)
    with con:
        con.execute("UPDATE ORDERS SET STATUS = 'CANCELED' WHERE PROD_ID IN"
                    " (SELECT PROD_ID FROM PRODUCTS WHERE CATEGORY = (SELECT MIN(CATEGORY) FROM PRODUCTS))")
        con.execute("UPDATE ORDERS SET STATUS = 'CANCELED' WHERE CUST_ID IN"
                    " (SELECT CUST_ID FROM CUSTOMERS WHERE CITY = (SELECT MIN(CITY) FROM CUSTOMERS))")
    con.close()


def libreoffice_sheets(document, out_dir, profile):
    """Every sheet of an OpenDocument spreadsheet as LibreOffice shows it, formulas recomputed, by
    name; and the number of charts in the document as LibreOffice saves it again."""
    os.makedirs(out_dir, exist_ok=True)
    stem = os.path.splitext(os.path.basename(document))[0]
    copy = os.path.join(out_dir, stem + ".ods")
    shutil.copy(document, copy)
    recomputing_profile(profile)
    args = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--convert-to"]
    # The last filter option, -1, writes every sheet to a file of its own: <stem>-<sheet>.csv.
    r = subprocess.run(args + ["csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                               "--outdir", os.path.join(out_dir, "csv"), copy],
                       capture_output=True, text=True, timeout=HANG_GUARD)
    if r.returncode != 0:
        fail("LibreOffice ended with %d" % r.returncode, r.stderr)
    sheets = {}
    for path in glob.glob(os.path.join(out_dir, "csv", stem + "-*.csv")):
        with open(path, newline="", encoding="utf-8", errors="replace") as c:
            rows = [row for row in csv.reader(c)]
        while rows and not any(cell.strip() for cell in rows[-1]):
            rows.pop()
        sheets[os.path.basename(path)[len(stem) + 1:-4]] = rows
    if not sheets:
        fail("LibreOffice made no sheet of %s" % document, r.stdout, r.stderr)
    r = subprocess.run(args + ["ods", "--outdir", os.path.join(out_dir, "ods"), copy], capture_output=True,
                       text=True, timeout=HANG_GUARD)
    if r.returncode != 0:
        fail("LibreOffice ended with %d" % r.returncode, r.stderr)
    with zipfile.ZipFile(os.path.join(out_dir, "ods", stem + ".ods")) as z:
        charts = sum(1 for n in z.namelist() if n.endswith("/content.xml") and b"<chart:chart" in z.read(n))
    return sheets, charts


def number(text):
    return float(text.replace(",", "")) if text.strip() else None


def check_sprelli_result(m, document, sheets, query):
    """The result sheet holds the SQL's rows, each once, and nothing below or beside them. Returns
    the SQL's rows."""
    cur = m.server().execute(catalogue_sql(query))
    headings = [d[0] for d in cur.description]
    expected = sorted(tuple(str(v) if isinstance(v, str) else round(float(v), 2) for v in row) for row in cur.fetchall())
    result = [name for name, rows in sheets.items() if rows and rows[0][:len(headings)] == headings]
    if len(result) != 1:
        fail("%s: %d sheets start with the headings %r: %r" % (document, len(result), headings, sorted(sheets)))
    rows = sheets[result[0]]
    shown = []
    for row in rows[1:]:
        if any(cell.strip() for cell in row[len(headings):]):
            fail("%s: a cell right of the result: %r" % (document, row))
        shown.append(tuple(c if i == 0 or not isinstance(expected[0][i], float) else round(number(c), 2)
                           for i, c in enumerate(row[:len(headings)])))
    if sorted(shown) != expected:
        fail("%s: the result sheet shows %d rows, the SQL gives %d" % (document, len(shown), len(expected)),
             "shown: %r" % sorted(shown), "SQL: %r" % expected)
    return result[0], expected


def check_sprelli_reruns(m, chart_doc, summary_doc):
    work = os.path.join(m.root, "lo")
    profile = os.path.join(m.root, "lo-profile")
    sheets, charts = libreoffice_sheets(chart_doc, os.path.join(work, "chart"), profile)
    check_sprelli_result(m, chart_doc, sheets, "Q.SALES_BY_CATEGORY")
    if len(sheets) != 1 or charts != 1:
        fail("%s: %d sheets and %d charts, one of each expected: %r" % (chart_doc, len(sheets), charts, sorted(sheets)))

    sheets, charts = libreoffice_sheets(summary_doc, os.path.join(work, "summary"), profile)
    result, rows = check_sprelli_result(m, summary_doc, sheets, "Q.REGIONAL_SALES")
    summaries = [name for name in sheets if name != result]
    if len(summaries) != 1 or charts != 1:
        fail("%s: the summary sheets %r and %d charts, one of each expected" % (summary_doc, summaries, charts))
    table = sheets[summaries[0]]
    by_city, categories = {}, set()
    for city, category, value in rows:
        by_city[city] = by_city.get(city, 0.0) + value
        categories.add(category)
    # Row 2: the categories across, then the total column; column A from row 3: the cities, then the total row.
    across = [c for c in table[1][1:] if c.strip()]
    if sorted(across[:-1]) != sorted(categories) or across[-1] != "סך הכל":
        fail("%s: the summary's columns are %r, the SQL's categories %r" % (summary_doc, across, sorted(categories)))
    last = len(across)
    down = {row[0]: number(row[last]) for row in table[2:] if row and row[0].strip()}
    grand = down.pop("סך הכל", None)
    if sorted(down) != sorted(by_city):
        fail("%s: the summary's rows are %r, the SQL's cities %r" % (summary_doc, sorted(down), sorted(by_city)))
    for city, total in by_city.items():
        if down.get(city) is None or abs(down[city] - total) > 0.01:
            fail("%s: %s's total is %r, the SQL's %.2f" % (summary_doc, city, down.get(city), total))
    if grand is None or abs(grand - sum(by_city.values())) > 0.01:
        fail("%s: the summary's grand total is %r, the SQL's %.2f" % (summary_doc, grand, sum(by_city.values())))
    return len(by_city)


def rerun(m):
    """The subtotalled report and the demo's Sprelli chart and summary reports, without OverWrite,
    run twice into their files with fewer rows the second time: each second run writes its sheet
    afresh and rebuilds its summary, so LibreOffice shows only what the SQL gives now."""
    workbook = os.path.join(m.out, "subtotals.xls")
    chart_doc = os.path.join(m.out, "sales_chart.spr")
    summary_doc = os.path.join(m.out, "sales_by_city.spr")
    entries = [[("Description", "Subtotals")] + SUBTOTALS + [("FileLocation", workbook)]]
    for description, path in ((SPRELLI_CHART, chart_doc), (SPRELLI_SUMMARY, summary_doc)):
        entries.append([(k, path if k == "FileLocation" else v) for k, v in demo_entry(description)])
    entries = [[(k, "0" if k == "OverWrite" else v) for k, v in entry] for entry in entries]
    m.import_favourites(entries)
    for run in (1, 2):
        if run == 2:
            cancel_some_orders(m)
        p = m.start(m.run_list("rerun", ["Subtotals", SPRELLI_CHART, SPRELLI_SUMMARY]))
        try:
            code = p.wait(HANG_GUARD)
        except subprocess.TimeoutExpired:
            p.kill()
            fail("run %d never ended" % run)
        if code != 0:
            fail("run %d ended with %d" % (run, code), m.log())
    categories = check_subtotals(m, [workbook])
    cities = check_sprelli_reruns(m, chart_doc, summary_doc)
    print("run twice without OverWrite, the workbook's %d subtotals and its grand total equal the SQL's; the Sprelli"
          " chart's rows and the summary of %d cities too, with one summary sheet and one chart each" % (categories, cities))


def report_text(path):
    """A text report as its reader shows it: windows-1255, or UTF-8 behind a byte order mark when
    that lacks a character."""
    with open(path, "rb") as f:
        raw = f.read()
    return raw[3:].decode("utf-8") if raw.startswith(b"\xef\xbb\xbf") else raw.decode("cp1255", errors="replace")


def text_and_word(m):
    # The defaults: the start text "Vyk", one output folder, the date as the name's ending.
    common = [("Server", "SAMPLE"), ("Query", "Q.CUSTOMER_LIST"), ("UseForm", "1"), ("bUseFile", "0"),
              ("TempDir", m.out + "/"), ("TempEnd", "1"), ("OverWrite", "1"), ("bViewFile", "0")]
    m.import_favourites([[("Description", "Customers as text"), ("Application", "NotePad")] + common,
                         [("Description", "Customers in Word"), ("Application", "Word")] + common])
    for attempt in range(2):
        before = set(os.listdir(m.out))
        p = m.start(m.run_list("both", ["Customers as text", "Customers in Word"]))
        try:
            code = p.wait(HANG_GUARD)
        except subprocess.TimeoutExpired:
            p.kill()
            fail("the run list never ended")
        made = sorted(set(os.listdir(m.out)) - before) if attempt == 0 else sorted(os.listdir(m.out))
        if code != 0:
            fail("the run list ended with %d (outputs %r)" % (code, made), m.log())
        texts = [f for f in made if f.lower().endswith(".txt")]
        docs = [f for f in made if f.lower().endswith(".doc")]
        if len(texts) != 1 or len(docs) != 1:
            fail("run %d left %r in the output folder, not one text and one Word document" % (attempt + 1, made))
        if os.path.splitext(texts[0])[0] != os.path.splitext(docs[0])[0]:
            fail("the two outputs are named %r and %r, not by the same date" % (texts[0], docs[0]))
        names = [r[0] for r in m.server().execute("SELECT NAME FROM CUSTOMERS").fetchall()]
        text = report_text(os.path.join(m.out, texts[0]))
        missing = [n for n in names if n not in text]
        if missing:
            fail("the text report %s lacks %r" % (texts[0], missing))
        import docx
        document = docx.Document(os.path.join(m.out, docs[0]))
        shown = "\n".join(p.text for p in document.paragraphs)
        for table in document.tables:
            shown += "\n".join(c.text for row in table.rows for c in row.cells)
        missing = [n for n in names if n not in shown]
        if missing:
            fail("the Word document %s lacks %r" % (docs[0], missing))
    print("a text and a Word report of the same start text and date both kept their output, twice")


def beside_the_program():
    path = os.path.join(BIN, "Vyk_BvLog.txt")
    try:
        st = os.stat(path)
        return (st.st_size, st.st_mtime_ns)
    except FileNotFoundError:
        return None


def error_log(m):
    """With ErrorFileDirectory never set, a failing run list and a scheduled start of a report that
    is gone log in the machine folder; with the machine folder full they log nowhere else, and
    never beside the program, which every machine folder shares."""
    before = beside_the_program()
    p = m.start(m.run_list("missing", ["No such report"]))
    if p.wait(HANG_GUARD) == 0:
        fail("a run list of a missing report ended with 0")
    p = subprocess.run([os.path.join(BIN, "vykbv"), "SCH/n *??77/v S1"], env=m.env, capture_output=True,
                       timeout=HANG_GUARD)
    if p.returncode == 0:
        fail("a scheduled start of a report that is gone ended with 0")
    log = m.log()
    if "NO SUCH REPORT" not in log.upper() or "*??77" not in log or log.count("   \r\n") < 2:
        fail("the machine folder's error log does not hold both failures", log)
    if beside_the_program() != before:
        fail("the error log beside the program changed")
    if os.geteuid() != 0:
        print("the log stayed in the machine folder; the full machine folder needs root for its tmpfs: not run")
        return
    # A machine folder on a small file system of its own, then filled to its last byte.
    full = os.path.join(m.root, "full")
    os.makedirs(full)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=24m", "tmpfs", full]).returncode != 0:
        fail("a tmpfs could not be mounted for the full machine folder")
    try:
        small = Machine.__new__(Machine)
        small.root, small.home, small.out = m.root, os.path.join(full, "machine"), m.out
        small.env = dict(m.env, VYK_HOME=small.home)
        register(BIN, small.env)
        subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(full, "filler"), "bs=64k"], capture_output=True)
        before = beside_the_program()
        p = subprocess.run([os.path.join(BIN, "vykbv"), "SCH/n *??77/v S1"], env=small.env, capture_output=True,
                           timeout=HANG_GUARD)
        if p.returncode == 0:
            fail("a scheduled start on a full machine folder ended with 0")
        if beside_the_program() != before:
            fail("with the machine folder full, the error log went beside the program")
        print("the log stayed in the machine folder, and with it full went nowhere else")
    finally:
        subprocess.run(["umount", "-l", full])


def favourites_file(path, top):
    """A favourites file of a tree: `top` lists (description, values, children) entries, a folder
    (Application Stack) listing its children in order, each a report or a folder again."""
    body, counter = [], [0]

    def block(entry, top_level):
        description, values, children = entry
        counter[0] += 1
        key = "*??%d" % counter[0]
        rows = [("Description", description)] + list(values)
        child_blocks = []
        for n, child in enumerate(children, 1):
            child_key, child_rows = block(child, False)
            rows.append(("Open%d" % n, "++" + child_key))
            child_blocks += child_rows
        own = ["Key", "++" + key] + [x for pair in rows for x in pair]
        if top_level:
            own += ["Parent", "++FAV"]
        return key, own + child_blocks

    for entry in top:
        body += block(entry, True)[1]
    lines = ["Control VORP %d" % len(body), "Quillon Software", "OverWrite", "True"] + body
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


def favourites_in_store(m):
    """Every favourite's key with its description and its folder list, as the store holds them."""
    with sqlite3.connect("file:%s?mode=ro" % os.path.join(m.home, "registry.sqlite"), uri=True) as db:
        key = 2  # HKEY_CURRENT_USER
        for part in (SETTINGS + "Favorites").split("\\"):
            key = db.execute("SELECT id FROM keys WHERE parent = ? AND fold = ?",
                             (key, part.upper().encode("utf-8"))).fetchone()[0]
        rows = db.execute("SELECT k.name, v.fold, v.data FROM keys k JOIN vals v ON v.key = k.id WHERE k.parent = ?"
                          " AND (v.fold = CAST('DESCRIPTION' AS BLOB) OR v.fold LIKE CAST('OPEN%' AS BLOB))",
                          (key,)).fetchall()
    return {(bytes(k), bytes(n), bytes(d) if not isinstance(d, str) else d.encode()) for k, n, d in rows}


def many_favourites(m):
    def report(description, name):
        return (description, [("Server", "SAMPLE"), ("Query", "Q.CUSTOMER_LIST"), ("Application", "NotePad"),
                              ("UseForm", "1"), ("bUseFile", "1"), ("FileLocation", os.path.join(m.out, name + ".txt")),
                              ("OverWrite", "1"), ("bViewFile", "0")], [])

    def folder(description, children):
        return (description, [("Application", "Stack")], children)

    fillers = [folder("Filler %d" % f, [report("Filler %d.%d" % (f, r), "filler") for r in range(25)])
               for f in range(40)]
    top = ([report("Early report", "early"), folder("Folder one", [report("Member one A", "a"), report("Member one B", "b")]),
            folder("Twins", [report("Twin name", "twin-in-folder")])] + fillers[:20] +
           [report("Twin name", "twin-at-top")] + fillers[20:] +
           [folder("Last folder", [report("Deep report", "deep")])])
    path = os.path.join(m.root, "tree.vkf")
    favourites_file(path, top)
    p = subprocess.run([os.path.join(BIN, "vykbv"), path], env=m.env, capture_output=True, timeout=HANG_GUARD)
    if p.returncode != 0:
        fail("importing the favourites ended with %d" % p.returncode, p.stderr.decode(errors="replace"))
    before = favourites_in_store(m)
    if len({k for k, _, _ in before}) < 1000:
        fail("the import kept %d favourites" % len({k for k, _, _ in before}))

    lines = ["member one a", "Folder one", "Twin name", "Deep report", "No such favourite"]
    p = m.start(m.run_list("tree", lines))
    try:
        code = p.wait(HANG_GUARD)
    except subprocess.TimeoutExpired:
        p.kill()
        fail("the run list never ended")
    made = sorted(os.listdir(m.out))
    want = ["a.txt", "b.txt", "deep.txt", "twin-in-folder.txt"]
    if made != want:
        fail("the run list wrote %r, not %r" % (made, want), m.log())
    names = [r[0] for r in m.server().execute("SELECT NAME FROM CUSTOMERS").fetchall()]
    for name in want:
        if [n for n in names if n not in report_text(os.path.join(m.out, name))]:
            fail("%s does not hold every customer" % name)
    if code == 0:
        fail("a run list naming a favourite that does not exist ended with 0")
    if "NO SUCH FAVOURITE" not in m.log().upper():
        fail("the favourite the tree lacks is not in the error log", m.log())
    after = favourites_in_store(m)
    if after != before:
        fail("the run changed the favourites' store: %d entries gone, %d new" % (len(before - after), len(after - before)))
    print("a run list over 1,000 favourites ran the first of each name in the tree's order, a folder whole, and left"
          " the %d favourites as they were" % len({k for k, _, _ in before}))


CASES = {"run-lists": run_lists, "rerun": rerun, "text-and-word": text_and_word, "error-log": error_log,
         "many-favourites": many_favourites}

if case == "--list":
    print(";".join(CASES))
    sys.exit(0)
root = tempfile.mkdtemp(prefix="vykbv-unattended-")
try:
    CASES[case](Machine(root))
finally:
    shutil.rmtree(root, ignore_errors=True)
