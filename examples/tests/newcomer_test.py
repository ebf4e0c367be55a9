#!/usr/bin/python3
"""A newcomer's machine: a fresh machine folder set up only with the README's commands, then vykbv.

outputs     the README's set-up (`vykwin /regserver`), a favourites file imported by `vykbv`, and a
            run list run twice by `vykbv`: an Excel workbook, a Sprelli document, an Access database
            and a Word document, each read back by the program a person opens it with (LibreOffice,
            sqlite3, python-docx) and compared with the query's own result.
bad-inputs  the inputs a script or a person gets wrong, each with the exit status and the message
            vykbv ends with (one table).
desktop     the README's set-up, then vykbv's main window on a private X display with a window
            manager, driven with real clicks and keys: a job added on a favourite's Scheduling tab
            (which starts the "Schedule" service), fired by `vyksched --at`, its output and history
            entry read back; then the favourite's mail box ticked, the mail wizard filled in and the
            report run from the menu, and the message an SMTP server on loopback took read with
            Python's email package. The crontab is kept in the test's own folder. Screenshots go
            to BUILD_DIR/gui/newcomer/.

Usage: newcomer_test.py outputs|bad-inputs|desktop SOURCE_DIR BUILD_DIR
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


def html_page(path):
    """An HTML page as a browser parses it: its title and its table's rows of cell texts."""
    from html.parser import HTMLParser

    class Page(HTMLParser):
        def __init__(self):
            super().__init__()
            self.title, self.rows, self.into = "", [], None

        def handle_starttag(self, tag, attrs):
            if tag == "tr":
                self.rows.append([])
            elif tag in ("td", "th") and self.rows:
                self.rows[-1].append("")
            if tag in ("title", "td", "th"):
                self.into = tag

        def handle_endtag(self, tag):
            if tag == self.into:
                self.into = None

        def handle_data(self, data):
            if self.into == "title":
                self.title += data
            elif self.into in ("td", "th"):
                self.rows[-1][-1] += data

    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    return page.title, page.rows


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
                 "access": os.path.join(out, "sales.mdb"), "word": os.path.join(out, "sales.doc"),
                 "browser": os.path.join(out, "sales.htm")}
        fav = os.path.join(root, "newcomer.vkf")
        favourites_file(fav, [
            favourite("Sales in Excel", "Q.SALES_BY_CATEGORY", "Excel", files["excel"], "2"),
            favourite("Sales in Sprelli", "Q.SALES_BY_CATEGORY", "Sprelli", files["sprelli"], "2"),
            favourite("Sales in Access", "Q.SALES_BY_CATEGORY", "Access", files["access"]),
            favourite("Sales in Word", "Q.SALES_BY_CATEGORY", "Word", files["word"]),
            favourite("Sales in a browser", "Q.SALES_BY_CATEGORY", "Browser", files["browser"]),
        ])
        code, o, e = run([os.path.join(BIN, "vykbv"), fav], env)
        if code != 0:
            fail("importing the favourites ended with %d" % code, o, e)
        runlist = os.path.join(root, "newcomer.VKS")
        with open(runlist, "wb") as f:
            f.write(b"Sales in Excel\r\nSales in Sprelli\r\nSales in Access\r\nSales in Word\r\nSales in a browser\r\n")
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
            title, cells = html_page(files["browser"])
            # A browser names its tab after the page's title: the report's, not an empty one.
            if "SALES_BY_CATEGORY" not in title:
                fail("the HTML report's title is %r, not the report's name" % title)
            check_table("the HTML report", cells, expected)
        print("the newcomer's machine made the Excel, Sprelli, Access, Word and HTML outputs, twice")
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


class LoopbackSmtp:
    """An SMTP server (aiosmtpd) on port 25 of a loopback address of its own, as the mail wizard
    names a server by its name alone; the messages it took, as bytes."""

    def __init__(self):
        from aiosmtpd.controller import Controller
        self.messages = []
        outer = self

        class Handler:
            async def handle_DATA(self, server, session, envelope):
                outer.messages.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.original_content))
                return "250 Message accepted for delivery"

        # Another test's server on another address does not stand in the way.
        self.host = "127.%d.%d.%d" % (os.getpid() % 200 + 20, (os.getpid() >> 8) % 250 + 1, 25)
        self.controller = Controller(Handler(), hostname=self.host, port=25, data_size_limit=None)
        self.controller.start()

    def stop(self):
        self.controller.stop()


def desktop():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import email
    import email.policy
    import time
    from vykmachine import leak_checker_crashed
    from xsession import Desktop, twips
    from scheduling_tab import FakeCron, button_row, schedule_once
    shots = os.path.join(build, "gui", "newcomer")
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    root = tempfile.mkdtemp(prefix="vyk-newcomer-desktop-")
    cron = screen = smtp = program = log = None
    try:
        home, env = machine(root)
        readme_setup(env)
        output = os.path.join(root, "output", "sales.txt")
        os.makedirs(os.path.dirname(output))
        fav = os.path.join(root, "newcomer.vkf")
        favourites_file(fav, [favourite("Sales", "Q.SALES_BY_CATEGORY", "NotePad", output)])
        code, o, e = run([os.path.join(BIN, "vykbv"), fav], env)
        if code != 0:
            fail("importing the favourites ended with %d" % code, o, e)
        cron = FakeCron(root)
        screen = Desktop(shots)
        gui = dict(env, PATH=cron.path(env), **screen.session)
        gui.pop("VYK_HEADLESS", None)
        log = open(os.path.join(shots, "vykbv.log"), "w")
        program = subprocess.Popen([os.path.join(BIN, "vykbv")], env=gui, stdout=log, stderr=log)

        def window(name, bound=90):
            w = screen.wait_window(name, bound)
            if not w:
                screen.shot("missing")
                fail("no window %r was shown (see %s)" % (name, os.path.join(shots, "missing.png")))
            return w

        def gone(name, bound=60):
            if not screen.wait_window(name, bound, gone=True):
                screen.shot("still-there")
                fail("the window %r did not close" % name)

        def properties():
            """The first menu's Properties, for the favourite selected in the tree."""
            screen.click(main[1] + main[3] - 14, main[2] + 10)  # the first title, at the right end
            screen.keys("Down", "Down", "Return")
            return window("Sales")

        main = window("Brevona")
        screen.shot("main-window")
        # The favourites folder is selected at the start; its report lies under it.
        screen.xdotool("windowfocus", "--sync", main[0])
        screen.keys("Down")

        # The Scheduling tab: a once-only job for later today.
        minutes = schedule_once(screen, properties, cron, window, gone, home, "Sales")
        jobs = glob.glob(os.path.join(home, "Tasks", "*.job"))
        if len(jobs) != 1:
            fail("the tab made %d tasks, not one" % len(jobs))

        # The job fired in its minute: the report's output and its entry in the run history.
        vyksched = os.path.join(BIN, "vyksched")
        for minute in minutes:
            code, o, e = run([vyksched, "--at", minute], env)
            if code != 0:
                fail("vyksched --at %s ended with %d" % (minute, code), o, e)
        if not os.path.exists(output):
            fail("the scheduled job made no output %s (fired %s)" % (output, minutes), o, e)
        with open(output, encoding="utf-8", errors="replace") as f:
            lines = [l.split() for l in f.read().splitlines()]
        expected = sample_rows(home, SALES_SQL)
        check_table("the scheduled report's output", lines, expected)
        code, history, e = run([os.path.join(BIN, "vyk_demo_favourites"), "history"], env)
        entries = [l for l in history.splitlines() if "Sales" in l and output in l]
        if len(entries) != 1:
            fail("the run history does not hold one run of the job: %r" % history, e)
        if glob.glob(os.path.join(home, "Tasks", "*.job")):
            fail("the once-only job stayed after a run that worked")
        # Fired again, the minute runs nothing: the job went with its run.
        for minute in minutes:
            run([vyksched, "--at", minute], env)
        code, again, e = run([os.path.join(BIN, "vyk_demo_favourites"), "history"], env)
        if again != history:
            fail("a second firing ran the once-only job again: %r" % again)

        # Mail: the Miscellaneous tab's first mail box; the mail wizard asks for the message and
        # the server; the report then runs from the first menu's first command.
        try:
            smtp = LoopbackSmtp()
        except (OSError, PermissionError) as error:
            smtp = None
            print("the mail part needs port 25 on loopback (%s): not run" % error)
        if smtp:
            dialog = properties()
            screen.click(dialog[1] + 300, dialog[2] + 19)  # its sixth tab, from the right
            time.sleep(1)
            # The mail frame, lifted under the row limit for a single report.
            frame_x, frame_y = 120 + 240, 120 + 2040
            screen.click(dialog[1] + twips(frame_x + 1560 + 6165) - 10, dialog[2] + twips(frame_y + 270 + 150))
            wizard = window("Internet Mail Wizard")
            screen.shot("mail-wizard-start", wizard[1:])
            x, y = button_row(wizard, 3 * 75 + 6)  # Back against Next, then Cancel
            next_x = x + 75 + 37
            screen.click(next_x, y)
            time.sleep(1)
            # The message page (dialog units of 1.5 by 1.625 pixels, 7 pixels in).
            for top, text in ((7, "anna@vyk.example"), (39, "Weekly sales"), (121, "reports@vyk.example")):
                screen.click(wizard[1] + 7 + int(150 * 1.5), wizard[2] + 7 + int((top + 6) * 1.625))
                screen.type(text)
            screen.shot("mail-wizard-message", wizard[1:])
            screen.click(next_x, y)
            time.sleep(1)
            screen.click(wizard[1] + 7 + int(170 * 1.5), wizard[2] + 7 + int((78 + 6) * 1.625))
            screen.type(smtp.host)
            screen.shot("mail-wizard-server", wizard[1:])
            screen.click(next_x, y)  # Finish, in Next's place
            gone("Internet Mail Wizard")
            screen.click(dialog[1] + twips(frame_x + 1560 + 6165) - 10, dialog[2] + twips(frame_y + 990 + 150))
            screen.shot("mail-boxes", dialog[1:])
            screen.click(dialog[1] + twips(6015 + 607), dialog[2] + twips(5145 + 187))
            gone("Sales")
            os.remove(output)
            screen.click(main[1] + main[3] - 14, main[2] + 10)
            screen.keys("Down", "Return")  # Run
            end = time.time() + 120
            while time.time() < end and not smtp.messages:
                time.sleep(0.5)
            screen.shot("after-the-run")
            if not smtp.messages:
                fail("the report's mail did not reach the SMTP server at %s" % smtp.host, open(log.name).read())
            sender, recipients, content = smtp.messages[0]
            message = email.message_from_bytes(content, policy=email.policy.default)
            if (sender, recipients) != ("reports@vyk.example", ["anna@vyk.example"]):
                fail("the mail went from %r to %r" % (sender, recipients))
            if message["Subject"] != "Weekly sales" or "anna@vyk.example" not in message["To"]:
                fail("the mail's headers: %r, %r" % (message["Subject"], message["To"]))
            attached = [p for p in message.walk() if p.get_filename()]
            if len(attached) != 1 or attached[0].get_filename() != "sales.txt":
                fail("the mail does not carry the report's output: %r" % [p.get_filename() for p in attached])
            with open(output, "rb") as f:
                if attached[0].get_payload(decode=True) != f.read():
                    fail("the attached output is not the file the run made")

        # The first menu's last command, Exit.
        screen.click(main[1] + main[3] - 14, main[2] + 10)
        screen.keys("Up", "Return")
        try:
            status = program.wait(60)
        except subprocess.TimeoutExpired:
            fail("the program did not end on Exit")
        program = None
        log.flush()
        with open(log.name, errors="replace") as f:
            said = f.read()
        if status != 0 and not leak_checker_crashed(said):
            fail("the program ended with %d" % status)

        if smtp:
            # The wizard's server is kept: the same report from a run list mails again, unattended.
            runlist = os.path.join(root, "mail.VKS")
            with open(runlist, "wb") as f:
                f.write(b"Sales\r\n")
            code, o, e = run([os.path.join(BIN, "vykbv"), runlist], env)
            if code != 0 or len(smtp.messages) != 2:
                fail("the run list's run ended with %d and %d messages" % (code, len(smtp.messages)), o, e)
        print("the newcomer's desktop scheduled, fired and mailed its report")
    finally:
        if log is not None:
            log.close()
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        for peer in (smtp, cron, screen):
            if peer is not None:
                peer.stop()
        shutil.rmtree(root, ignore_errors=True)


if mode == "outputs":
    outputs()
elif mode == "desktop":
    desktop()
elif mode == "bad-inputs":
    bad_inputs()
else:
    fail("unknown mode " + mode)
