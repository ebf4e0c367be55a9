#!/usr/bin/python3
"""A newcomer's machine: a fresh machine folder set up only with the README's commands, then vykbv.

outputs     the README's set-up (`vykwin /regserver`), a favourites file imported by `vykbv`, and a
            run list run twice by `vykbv`: an Excel workbook, a Sprelli document, an Access database
            and a Word document, each read back by the program a person opens it with (LibreOffice,
            sqlite3, python-docx) and compared with the query's own result.
bad-inputs  the inputs a script or a person gets wrong, each with the exit status and the message
            vykbv ends with (one table).

Usage: newcomer_test.py outputs|bad-inputs SOURCE_DIR BUILD_DIR
"""
import csv
import glob
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

mode, source, build = sys.argv[1], sys.argv[2], sys.argv[3]
BIN = os.path.join(build, "bin")
TIMEOUT = 240


def run(args, env, timeout=TIMEOUT):
    p = subprocess.run(args, env=env, capture_output=True, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def fail(message, *logs):
    for log in logs:
        print(log)
    print("FAIL: " + message)
    sys.exit(1)


def machine(root):
    """A fresh machine folder, and the environment of a newcomer's shell with it."""
    home = os.path.join(root, "machine")
    env = dict(os.environ)
    env["VYK_HOME"] = home
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return home, env


def readme_setup(env):
    """The README's set-up step for a machine folder."""
    code, out, err = run([os.path.join(BIN, "vykwin"), "/regserver"], env)
    if code != 0 or "cannot be registered" in err:
        fail("`vykwin /regserver` did not register every component (status %d)" % code, out, err)


def favourites_file(path, entries):
    """A favourites file as the program exports one: name and value lines, CR LF ends."""
    lines = ["Control VORP %d" % (sum(len(e) for e in entries) * 2), "Quillon Software", "OverWrite", "True"]
    for n, entry in enumerate(entries, 1):
        lines += ["Key", "++*??%d" % n]
        for name, value in entry:
            lines += [name, value]
        lines += ["Parent", "++FAV"]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


def favourite(description, query, application, location, use_form="1"):
    return [("Description", description), ("Server", "SAMPLE"), ("Query", query), ("UseForm", use_form),
            ("Application", application), ("bUseFile", "1"), ("FileLocation", location), ("OverWrite", "1"),
            ("bViewFile", "0")]


def sample_rows(home, sql):
    """The query's rows straight from the sample server's database."""
    files = glob.glob(os.path.join(home, "vykwin", "servers", "*"))
    databases = [f for f in files if "SAMPLE" in os.path.basename(f).upper() and not f.endswith(("-wal", "-shm"))]
    if not databases:
        fail("no sample server database among %s" % files)
    with sqlite3.connect("file:%s?mode=ro" % databases[0], uri=True) as db:
        return db.execute(sql).fetchall()


def office_cells(path, work, as_name):
    """The first sheet of a workbook or spreadsheet document as LibreOffice reads it, as text rows."""
    copy = os.path.join(work, as_name)
    shutil.copyfile(path, copy)
    profile = "file://" + os.path.join(work, "lo-profile")
    p = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "csv",
                        "--outdir", work, copy], capture_output=True, timeout=TIMEOUT)
    converted = os.path.splitext(copy)[0] + ".csv"
    if p.returncode != 0 or not os.path.exists(converted):
        fail("LibreOffice cannot open %s" % path, p.stdout.decode(), p.stderr.decode())
    with open(converted, newline="", encoding="utf-8", errors="replace") as f:
        return [row for row in csv.reader(f)]


def number(text):
    try:
        return float(text.replace(",", ""))
    except ValueError:
        return None


def check_table(name, rows, expected):
    """Every row of the query's result is in the document's rows, its numbers equal."""
    for want in expected:
        category = str(want[0])
        found = [r for r in rows if r and r[0].strip() == category]
        if not found:
            fail("%s has no row for %s: %s" % (name, category, rows))
        values = [number(c) for c in found[0][1:] if number(c) is not None]
        for v in want[1:]:
            if not any(abs(x - float(v)) < 0.005 for x in values):
                fail("%s: the row of %s lacks the value %s: %s" % (name, category, v, found[0]))


SALES_SQL = ("SELECT P.CATEGORY, SUM(O.QUANTITY), ROUND(SUM(O.QUANTITY * P.PRICE), 2) FROM ORDERS O "
             "JOIN PRODUCTS P ON P.PROD_ID = O.PROD_ID WHERE O.STATUS <> 'CANCELED' GROUP BY P.CATEGORY "
             "ORDER BY P.CATEGORY")


def outputs():
    root = tempfile.mkdtemp(prefix="vyk-newcomer-")
    try:
        home, env = machine(root)
        out = os.path.join(root, "output")
        os.makedirs(out)
        readme_setup(env)
        files = {"excel": os.path.join(out, "sales.xls"), "sprelli": os.path.join(out, "sales.spr"),
                 "access": os.path.join(out, "sales.mdb"), "word": os.path.join(out, "sales.doc")}
        fav = os.path.join(root, "newcomer.vkf")
        favourites_file(fav, [
            favourite("Sales in Excel", "Q.SALES_BY_CATEGORY", "Excel", files["excel"], "2"),
            favourite("Sales in Sprelli", "Q.SALES_BY_CATEGORY", "Sprelli", files["sprelli"], "2"),
            favourite("Sales in Access", "Q.SALES_BY_CATEGORY", "Access", files["access"]),
            favourite("Sales in Word", "Q.SALES_BY_CATEGORY", "Word", files["word"]),
        ])
        code, o, e = run([os.path.join(BIN, "vykbv"), fav], env)
        if code != 0:
            fail("importing the favourites ended with %d" % code, o, e)
        runlist = os.path.join(root, "newcomer.VKS")
        with open(runlist, "wb") as f:
            f.write(b"Sales in Excel\r\nSales in Sprelli\r\nSales in Access\r\nSales in Word\r\n")
        expected = sample_rows(home, SALES_SQL)
        if not expected:
            fail("the sample server has no sales")
        # A second run on the same machine folder overwrites what the first made.
        for attempt in (1, 2):
            for f in files.values():
                if os.path.exists(f) and attempt == 2:
                    os.utime(f, (0, 0))
            code, o, e = run([os.path.join(BIN, "vykbv"), runlist], env)
            if code != 0:
                fail("run %d of the run list ended with %d" % (attempt, code), o, e)
            for kind, f in files.items():
                if not os.path.exists(f) or os.path.getsize(f) == 0:
                    fail("run %d made no %s output %s" % (attempt, kind, f), o, e)
                if attempt == 2 and os.path.getmtime(f) < 1000:
                    fail("run 2 did not write the %s output again" % kind, o, e)
            work = os.path.join(root, "check-%d" % attempt)
            os.makedirs(work)
            check_table("the Excel workbook", office_cells(files["excel"], work, "sales.xlsx"), expected)
            check_table("the Sprelli document", office_cells(files["sprelli"], work, "sales.ods"), expected)
            with sqlite3.connect("file:%s?mode=ro" % files["access"], uri=True) as db:
                tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
                rows = []
                for t in tables:
                    rows += [[str(c) for c in r] for r in db.execute('SELECT * FROM "%s"' % t.replace('"', '""'))]
            check_table("the Access database", rows, expected)
            import docx
            document = docx.Document(files["word"])
            lines = [p.text.split() for p in document.paragraphs]
            for table in document.tables:
                lines += [[c.text for c in row.cells] for row in table.rows]
            check_table("the Word document", [l for l in lines if l], expected)
        print("the newcomer's machine made the Excel, Sprelli, Access and Word outputs, twice")
    finally:
        shutil.rmtree(root, ignore_errors=True)


IMPORT_FAILED = "יבוא המועדפים נכשל."
NOT_A_FAVOURITES_FILE = "היבוא נעצר מפני שהקובץ אינו חוקי."


def immutable(path, on):
    """Makes a file or folder unwritable even for root (chattr), or by its mode for another user."""
    if os.geteuid() != 0:
        os.chmod(path, 0o555 if on else 0o755)
        return True
    return subprocess.run(["chattr", "+i" if on else "-i", path], capture_output=True).returncode == 0


def bad_inputs():
    root = tempfile.mkdtemp(prefix="vyk-bad-inputs-")
    locked = []
    try:
        home, env = machine(root)
        readme_setup(env)
        out = os.path.join(root, "output")
        os.makedirs(out)
        good = favourite("Cities", "Q.SALES_BY_CATEGORY", "NotePad", os.path.join(out, "cities.txt"))
        favourites_file(os.path.join(root, "good.vkf"), [good])
        with open(os.path.join(root, "good.vkf"), "rb") as f:
            good_bytes = f.read()
        with open(os.path.join(root, "bad-header.vkf"), "wb") as f:
            f.write(good_bytes.replace(b"Control VORP", b"Kontrol", 1))
        with open(os.path.join(root, "truncated.vkf"), "wb") as f:
            f.write(good_bytes[:good_bytes.index(b"FileLocation") + len(b"FileLocation\r\n")].rstrip(b"\r\n"))
        favourites_file(os.path.join(root, "unknown-server.vkf"),
                        [[(n, "NOSUCHSERVER" if n == "Server" else v) for n, v in good]])
        open(os.path.join(root, "empty.VKS"), "wb").close()
        # A folder nobody may write, not even root: the kernel's.
        readonly = "/sys/kernel"
        favourites_file(os.path.join(root, "readonly.vkf"),
                        [favourite("Locked out", "Q.SALES_BY_CATEGORY", "NotePad", readonly + "/locked.txt"),
                         favourite("Locked workbook", "Q.SALES_BY_CATEGORY", "Excel", readonly + "/locked.xls", "2")])
        with open(os.path.join(root, "locked.VKS"), "wb") as f:
            f.write(b"Locked out\r\n")
        with open(os.path.join(root, "locked-workbook.VKS"), "wb") as f:
            f.write(b"Locked workbook\r\n")
        store = os.path.join(home, "registry.sqlite")

        def lock_store():
            for f in [home] + glob.glob(store + "*"):
                if not immutable(f, True):
                    return False
                locked.append(f)
            return True

        # A copy of the programs whose lib folder lacks the mail component: the product's library
        # copied (the list is read beside it), the others linked.
        copy = os.path.join(root, "copy-lib")
        os.makedirs(copy)
        lib = os.path.join(build, "lib")
        for name in os.listdir(lib):
            if name == "libkvmail.so":
                continue
            if name in ("libvykwin_server.so", "vyk-components"):
                shutil.copyfile(os.path.join(lib, name), os.path.join(copy, name))
            else:
                os.symlink(os.path.join(lib, name), os.path.join(copy, name))
        copied = dict(env, VYK_HOME=os.path.join(root, "copy-machine"), LD_LIBRARY_PATH=copy)

        vykbv = os.path.join(BIN, "vykbv")
        unmade = dict(env, VYK_HOME=readonly + "/vyk-machine")
        # (what, command, environment, set-up or None, exit status, texts the messages hold, text shown once)
        table = [
            ("a favourites file with a bad header", [vykbv, os.path.join(root, "bad-header.vkf")], env, None, 5,
             [NOT_A_FAVOURITES_FILE], None),
            ("a truncated favourites file", [vykbv, os.path.join(root, "truncated.vkf")], env, None, 5,
             [IMPORT_FAILED], None),
            ("a favourites file naming an unknown server", [vykbv, os.path.join(root, "unknown-server.vkf")], env,
             None, 5, [IMPORT_FAILED, "NOSUCHSERVER"], None),
            ("a favourites file that is not there", [vykbv, os.path.join(root, "missing.vkf")], env, None, 5,
             [IMPORT_FAILED, os.path.join(root, "missing.vkf")], None),
            ("a run-list file that is not there", [vykbv, os.path.join(root, "missing.VKS")], env, None, 3,
             [os.path.join(root, "missing.VKS"), "cannot find the file"], None),
            ("an empty run-list file", [vykbv, os.path.join(root, "empty.VKS")], env, None, 3,
             [os.path.join(root, "empty.VKS"), "end of the file"], None),
            ("a report whose output folder is read-only", [vykbv, os.path.join(root, "locked.VKS")], env,
             lambda: run([vykbv, os.path.join(root, "readonly.vkf")], env)[0] == 0, 2,
             [readonly, "Access is denied"], readonly),
            ("a workbook whose output folder is read-only", [vykbv, os.path.join(root, "locked-workbook.VKS")], env,
             None, 2, [readonly], readonly),
            ("a component missing from the programs' copy", [os.path.join(BIN, "vykwin"), "/regserver"], copied,
             None, 1, ["libkvmail.so cannot be registered", os.path.join(copy, "libkvmail.so") + " is missing"],
             "cannot be registered"),
            ("a machine folder that cannot be made: the set-up", [os.path.join(BIN, "vykwin"), "/regserver"], unmade,
             None, 1, ["registry store", readonly + "/vyk-machine"], None),
            ("a machine folder that cannot be made: the program", [vykbv, os.path.join(root, "good.vkf")], unmade,
             None, 1, [readonly + "/vyk-machine"], None),
            ("a settings store that cannot be written", [vykbv, os.path.join(root, "good.vkf")], env, lock_store, 4,
             [store], None),
        ]
        failures = []
        for what, command, environment, setup, status, texts, once in table:
            if setup is not None and not setup():
                print("skipped: %s (it cannot be set up on this machine)" % what)
                continue
            code, o, e = run(command, environment)
            shown = o + e
            problems = []
            if code != status:
                problems.append("exit status %d, not %d" % (code, status))
            problems += ["no message holds %r" % t for t in texts if t not in shown]
            if once is not None and shown.count(once) != 1:
                problems.append("%r shown %d times, not once" % (once, shown.count(once)))
            if "Subscript out of range" in shown or "Input/output error" in shown:
                problems.append("a message the user cannot use")
            print("%s: %s" % (what, "; ".join(problems) if problems else "ok"))
            if os.environ.get("NEWCOMER_SHOW"): print(shown)
            if problems:
                failures.append(what)
                print(shown)
        if failures:
            fail("%d of the bad inputs did not end as they should: %s" % (len(failures), ", ".join(failures)))
    finally:
        for f in reversed(locked):
            immutable(f, False)
        shutil.rmtree(root, ignore_errors=True)


if mode == "outputs":
    outputs()
elif mode == "bad-inputs":
    bad_inputs()
else:
    fail("unknown mode " + mode)
