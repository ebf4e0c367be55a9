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
  rerun           the subtotalled report without OverWrite, run twice into its workbook: the
                  totals LibreOffice shows equal the SQL's.
  text-and-word   a text report and a Word report with the same start text and date ending in one
                  folder, run one after the other: both outputs are there, whole.
  error-log       with no folder set for it, the error log of a run list and of a scheduled start
                  is the machine folder's; with the machine folder full (a small tmpfs, as root)
                  it never goes beside the program."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time

case, source, build = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, os.path.join(source, "examples", "tests"))
from vykmachine import fail, register, sample_server, write_favourites  # noqa: E402

BIN = os.path.join(build, "bin")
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


def libreoffice_csv(files, out_dir, profile):
    """One LibreOffice start converting every workbook's first sheet to CSV, formulas recomputed."""
    os.makedirs(os.path.join(profile, "user"), exist_ok=True)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry"'
                ' xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                '<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode"'
                ' oor:op="fuse"><value>0</value></prop></item>\n</oor:items>\n')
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


def rerun(m):
    """The subtotalled report without OverWrite, run twice into its workbook: the second run writes
    its sheet afresh, so LibreOffice shows each subtotal and one grand total as the SQL sums them."""
    workbook = os.path.join(m.out, "subtotals.xls")
    entry = [("Description", "Subtotals")] + [(k, "0" if k == "OverWrite" else v) for k, v in SUBTOTALS]
    m.import_favourites([entry + [("FileLocation", workbook)]])
    for run in (1, 2):
        p = m.start(m.run_list("rerun", ["Subtotals"]))
        try:
            code = p.wait(HANG_GUARD)
        except subprocess.TimeoutExpired:
            p.kill()
            fail("run %d never ended" % run)
        if code != 0:
            fail("run %d ended with %d" % (run, code), m.log())
    categories = check_subtotals(m, [workbook])
    print("run twice without OverWrite, the workbook's %d subtotals and its grand total equal the SQL's" % categories)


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
        with open(os.path.join(m.out, texts[0]), "rb") as f:
            raw = f.read()
        # windows-1255, or UTF-8 behind a byte order mark when that lacks a character.
        text = raw[3:].decode("utf-8") if raw.startswith(b"\xef\xbb\xbf") else raw.decode("cp1255", errors="replace")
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


CASES = {"run-lists": run_lists, "rerun": rerun, "text-and-word": text_and_word, "error-log": error_log}

if case == "--list":
    print(";".join(CASES))
    sys.exit(0)
root = tempfile.mkdtemp(prefix="vykbv-unattended-")
try:
    CASES[case](Machine(root))
finally:
    shutil.rmtree(root, ignore_errors=True)
