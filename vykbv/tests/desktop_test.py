"""vykbv's dialogs as a person uses them on a desktop: a fresh machine folder set up only as the
README says (`vykwin /regserver`), then `vykbv` on a private display with a window manager, driven
with real clicks and keys (xdotool). What each path leaves is read where a person meets it again:
in the registry store after the program ended, in a second start, or in what the desktop's opener
was given.

    desktop_test.py CASE SOURCE BUILD

Cases: import-note, filter-escape, maximise, options, save-as, about, new-folder, modal, opener,
excel-opener, general-tab, local-query, sign-on, separate-process, no-viewer, public-note,
variable-prompt, variables-tab, print-job, note-label, schedule-cron-stopped, and on Derby's network
server on loopback derby-public, derby-copy, derby-schedule, derby-filter, derby-hide, derby-table-copy,
derby-save-table, derby-delete, derby-publish, derby-rights and derby-forms. Screenshots go to BUILD/gui/desktop/CASE/."""
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

case, source, build = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, os.path.join(source, "examples", "tests"))
from vykmachine import fail, leak_checker_crashed, register, sample_server, write_favourites  # noqa: E402
from xsession import Desktop, twips  # noqa: E402

BIN = os.path.join(build, "bin")
SETTINGS = "Software\\Harbek\\Vyk for Windows\\Brevona\\"
SHOTS = os.path.join(build, "gui", "desktop", case)


class Machine:
    """A fresh machine folder set up as the README says, and the program started on a desktop."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "machine")
        self.env = dict(os.environ, VYK_HOME=self.home)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "VYK_HEADLESS"):
            self.env.pop(name, None)
        register(BIN, self.env)
        self.screen = Desktop(SHOTS)
        self.program = None
        self.log = None
        self.starts = 0
        self.looked = None  # the main window as the last menu click found it

    def start(self, path=None):
        self.starts += 1
        env = dict(self.env, **self.screen.session)
        if path:
            env["PATH"] = path + ":" + env.get("PATH", "/usr/bin:/bin")
        self.log = open(os.path.join(SHOTS, "vykbv-%d.log" % self.starts), "w")
        self.program = subprocess.Popen([os.path.join(BIN, "vykbv")], env=env, stdout=self.log, stderr=self.log)
        main = self.window("Brevona", focus=False)
        # The tree's rows come as the start-up fills them.
        self.settle()
        self.screen.xdotool("windowfocus", "--sync", main[0])
        if not self.screen.wait_focus(main[0]):
            fail("the main window did not take the keyboard", self.log_text())
        return self.screen.windows("Brevona")[0]

    def window(self, name, bound=120, focus=True):
        """The window once it is shown, drawn and (with focus) has the keyboard, so that keys sent
        next reach it; the window manager gives it the keyboard a moment after it is shown."""
        w = self.screen.wait_window(name, bound, program=self.program)
        if not w and self.program.poll() is not None:
            status = self.program.returncode
            fail("the program ended (%s) before the window %r was shown; the last input: %r; the main window at the last menu click: %r"
                 % ("killed by signal %d" % -status if status < 0 else "status %d" % status, name,
                    self.screen.inputs[-4:], self.looked), self.log_text())
        if not w:
            self.shot("missing")
            fail("no window %r was shown (see %s); shown: %r, the program's not shown: %r, the keyboard's: %r"
                 % (name, os.path.join(SHOTS, "missing.png"), shown_windows(self), self.unshown(),
                    self.screen.focused()), self.log_text())
        if focus and not self.screen.wait_focus(w[0]):
            self.shot("unfocused")
            fail("the window %r was shown but did not take the keyboard (it went to %r)"
                 % (name, self.screen.focused()), self.log_text())
        return w

    def settle(self, bound=120, peers=()):
        """Until the program has done what it was given and drawn it: over three looks in a row its
        processor time stands still (a blinking caret costs next to nothing, and so does a window
        that waits for a person). How its windows look says nothing: a program that works without
        painting (a server's folders being listed under their placeholder) looks the same for as long
        as it works. The processes of peers (a server the program waits on while it rests) must stand
        still too. A program that does not rest within the bound fails the case: a window that waits
        for a person must leave the processor to others."""
        def used(pid=self.program.pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                return int(fields[11]) + int(fields[12])  # utime and stime, in clock ticks
            except (OSError, IndexError, ValueError):
                return None

        def peers_used():
            return [used(pid) for pid in peers]

        end = time.time() + bound
        quiet, last, others = 0, used(), peers_used()
        # Three looks a tenth of a second apart fit between two blinks of a caret.
        while last is not None and time.time() < end and quiet < 3:
            time.sleep(0.1)
            now, busy = used(), peers_used()
            if now is None:
                return
            resting = all(b is None or a is None or b - a <= 1 for a, b in zip(others, busy))
            quiet = quiet + 1 if now - last <= 1 and resting else 0
            last, others = now, busy
        if last is not None and quiet < 3:
            self.shot("not-resting")
            fail("the program did not rest within %d s: its processor time kept turning" % bound, self.log_text())

    def gone(self, name, bound=120):
        if not self.screen.wait_window(name, bound, gone=True):
            self.shot("still-there")
            fail("the window %r did not close" % name)
        self.refocus(bound)

    def shown(self):
        if self.program is None or self.program.poll() is not None:
            return []
        try:
            return [w[0] for w in self.screen.windows(pid=self.program.pid)]
        except RuntimeError:
            return []

    def unshown(self):
        """The names of the program's windows that are not on the screen (hidden or minimised)."""
        code, every = self.screen.xdotool("search", "--pid", self.program.pid)
        visible = set(self.shown())
        names = (self.screen.xdotool("getwindowname", w)[1].strip() for w in every.split() if int(w) not in visible)
        return [n for n in names if n]

    def refocus(self, bound=120):
        """Until one of the program's windows has the keyboard again: once a window closes, the
        window manager hands it to the window beneath a moment later, and on a loaded machine keys
        sent before then are lost. Nothing to wait for when no window of the program is left."""
        end = time.time() + bound
        while time.time() < end:
            shown = self.shown()
            if not shown or self.screen.focused() in shown:
                return
            time.sleep(0.2)
        self.shot("no-focus")
        fail("no window of the program took the keyboard back (it went to %r)" % self.screen.focused(),
             self.log_text())

    def shot(self, name, window=None):
        return self.screen.shot(name, window[1:] if window else None)

    def log_text(self):
        if self.log is None:
            return ""
        if not self.log.closed:
            self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return f.read()

    def menu(self, main, title, *keys):
        """The menu bar's title'th menu (0 the first, at the right end: the bar reads right to
        left), opened by a click on the first title and the arrow that moves on; then keys."""
        before = set(self.shown())
        for _ in range(2):
            # Where the window is now: a click aimed by an older look may land on its frame's buttons.
            main = next((w for w in self.screen.windows(pid=self.program.pid) if w[0] == main[0]), main)
            self.looked = main
            self.screen.click(main[1] + main[3] - 14, main[2] + 10)
            # The menu is a window of its own; keys sent before it is up would reach the tree.
            end = time.time() + 60
            while time.time() < end and not set(self.shown()) - before:
                time.sleep(0.2)
            if set(self.shown()) - before:
                break
        else:
            self.shot("no-menu")
            fail("the menu bar's first menu did not open on a click", self.log_text())
        self.screen.keys(*(["Left"] * title + list(keys)))

    def exit(self, main):
        """The first menu's last command, Exit; the program's exit status."""
        self.menu(main, 0, "Up", "Return")
        try:
            status = self.program.wait(60)
        except subprocess.TimeoutExpired:
            self.shot("no-exit")
            fail("the program did not end on Exit", self.log_text())
        self.program = None
        self.log.close()
        if status != 0 and not leak_checker_crashed(self.log_text()):
            fail("the program ended with %d" % status, self.log_text())

    def stop(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if self.log is not None and not self.log.closed:
            self.log.close()
        self.screen.stop()

    def import_favourite(self, path, entry):
        """The entry, a list of (name, value), as a favourites file at path, imported by vykbv."""
        write_favourites(path, [entry])
        code, out = self.run(path)
        if code != 0:
            fail("importing the favourite ended with %d" % code, out)

    def run(self, *args):
        p = subprocess.run([os.path.join(BIN, "vykbv")] + list(args), env=dict(self.env, VYK_HEADLESS="1"),
                           capture_output=True, timeout=240)
        return p.returncode, p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")

    # The registry store, read once the program has ended.
    def _key(self, db, path):
        key = 2  # HKEY_CURRENT_USER
        for part in [p for p in path.split("\\") if p]:
            row = db.execute("SELECT id FROM keys WHERE parent = ? AND fold = ?",
                             (key, part.upper().encode("utf-8"))).fetchall()
            if not row:
                return None
            key = row[0][0]
        return key

    def value(self, path, name):
        data = self.raw_value(path, name)
        return None if data is None else data.decode("utf-8", "replace")

    def setting(self, path, name):
        """A text setting as the program reads it: UTF-8 behind its byte order mark, else the
        ANSI code page."""
        data = self.raw_value(path, name)
        if data is None:
            return None
        return data[3:].decode("utf-8") if data.startswith(b"\xef\xbb\xbf") else data.decode("cp1255", "replace")

    def raw_value(self, path, name):
        with sqlite3.connect("file:%s?mode=ro" % os.path.join(self.home, "registry.sqlite"), uri=True) as db:
            key = self._key(db, path)
            if key is None:
                return None
            row = db.execute("SELECT data FROM vals WHERE key = ? AND fold = ?",
                             (key, name.upper().encode("utf-8"))).fetchall()
        if not row:
            return None
        data = row[0][0]
        if isinstance(data, str):
            data = data.encode("utf-8")
        return data.rstrip(b"\0")

    def subkeys(self, path):
        with sqlite3.connect("file:%s?mode=ro" % os.path.join(self.home, "registry.sqlite"), uri=True) as db:
            key = self._key(db, path)
            if key is None:
                return []
            return [bytes(r[0]).decode("utf-8", "replace") if not isinstance(r[0], str) else r[0]
                    for r in db.execute("SELECT name FROM keys WHERE parent = ? ORDER BY fold", (key,))]


def pixels(path):
    """The RGB rows of a PNG that Desktop.shot wrote (8-bit RGB, no filter): width, height, rows."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    at, width, height, idat = 8, 0, 0, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + width * 3
    return width, height, [raw[r * stride + 1:(r + 1) * stride] for r in range(height)]


def dark(image, x, y, w, h):
    """Dark (text) pixels of an image inside a rectangle."""
    width, height, rows = image
    n = 0
    for r in range(max(0, y), min(height, y + h)):
        row = rows[r]
        for c in range(max(0, x), min(width, x + w)):
            red, green, blue = row[3 * c], row[3 * c + 1], row[3 * c + 2]
            if red * 0.3 + green * 0.59 + blue * 0.11 < 90:
                n += 1
    return n


def ink_span(image, x, y, w, h, from_right):
    """The rows that hold ink in the first inked column of a band, counted from its left or its
    right end, with the next two columns (a letter's stem, or a full stop's dot): their number;
    with the column's place. (0, None) when the band holds no ink. A column inked from the band's
    top to its bottom is a frame's edge, not text, and is passed over."""
    width, height, rows = image
    columns = range(min(width, x + w) - 1, max(0, x) - 1, -1) if from_right else range(max(0, x), min(width, x + w))

    def inked(r, c):
        red, green, blue = rows[r][3 * c], rows[r][3 * c + 1], rows[r][3 * c + 2]
        return red * 0.3 + green * 0.59 + blue * 0.11 < 90

    band = range(max(0, y), min(height, y + h))
    for c in columns:
        rows_inked = sum(1 for r in band if inked(r, c))
        if rows_inked >= len(band) - 1:
            continue
        if rows_inked:
            near = [c + (-k if from_right else k) for k in range(3)]
            return len([r for r in band if any(0 <= n < width and inked(r, n) for n in near)]), c
    return 0, None


def full_stop_at_end(image, x, y, w, h):
    """Whether an English sentence drawn in the band ends with its full stop at its right end (a
    dot low on the line: few inked rows) and starts with a letter at its left (many rows)."""
    right, _ = ink_span(image, x, y, w, h, True)
    left, _ = ink_span(image, x, y, w, h, False)
    return 0 < right * 2 <= left


def colours(image, x, y, w, h):
    """The distinct colours inside a rectangle."""
    width, height, rows = image
    seen = set()
    for r in range(max(0, y), min(height, y + h)):
        for c in range(max(0, x), min(width, x + w)):
            seen.add(bytes(rows[r][3 * c:3 * c + 3]))
    return len(seen)


def highlighted_rows(image, x, w):
    """The lines of a band whose middle is the selection's highlight (saturated blue)."""
    width, height, rows = image
    found = []
    for r in range(height):
        c = x + w // 2
        red, green, blue = rows[r][3 * c], rows[r][3 * c + 1], rows[r][3 * c + 2]
        if blue > 150 and red < 110 and blue - red > 80:
            found.append(r)
    return found


def opener_stub(root):
    """A folder with an `xdg-open` that records what it was given, one line a call; the record."""
    stub = os.path.join(root, "desktop-bin")
    os.makedirs(stub)
    record = os.path.join(root, "opened.txt")
    with open(os.path.join(stub, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$*\" >> '%s'\n" % record)
    os.chmod(os.path.join(stub, "xdg-open"), 0o755)
    return stub, record


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def wait_for(predicate, bound):
    end = time.time() + bound
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.3)
    return predicate()


OPTIONS = "אפשרויות גלובליות"


def options(m):
    """Tools > Options: the activity log's box ticked by a click on the first tab, the start of
    new favourites' file names typed anew on the second, OK. The registry store holds both once
    the program has ended, and a second start shows the box ticked."""
    main = m.start()
    m.menu(main, 3, "Up", "Return")  # the fourth menu's last command
    dialog = m.window(OPTIONS)
    before = pixels(m.shot("options", dialog))
    # The log frame on the first tab; the box of a right-to-left check box is at its right end.
    box = (twips(120 + 120 + 240 + 6360) - 20, twips(120 + 480 + 360), 20, twips(285))
    m.screen.click(dialog[1] + box[0] + 12, dialog[2] + box[1] + box[3] // 2)
    after = pixels(m.shot("options-ticked", dialog))
    if dark(before, *box) == dark(after, *box):
        fail("the click did not tick the box on the screen")
    m.screen.click(dialog[1] + 302, dialog[2] + 20)  # the second tab from the right
    m.settle()
    # The file-name start in the file options' frame of the favourites' defaults.
    m.screen.click(dialog[1] + twips(120 + 120 + 120 + 3480 + 1500), dialog[2] + twips(120 + 480 + 1860 + 1650 + 157))
    m.screen.keys("ctrl+a")
    m.screen.type("Weekly")
    m.shot("options-typed", dialog)
    m.screen.click(dialog[1] + twips(5985 + 607), dialog[2] + twips(6765 + 187))  # OK
    m.gone(OPTIONS)
    m.exit(main)
    key = SETTINGS + "GlobalOptions"
    if m.value(key, "bUseErrorTextFile") != "1":
        fail("the ticked box was stored as %r" % m.value(key, "bUseErrorTextFile"))
    if m.value(key, "bFavCopyFileStartWith") != "Weekly":
        fail("the typed text was stored as %r" % m.value(key, "bFavCopyFileStartWith"))

    # The second start shows what was kept; Cancel there changes nothing.
    main = m.start()
    m.menu(main, 3, "Up", "Return")
    dialog = m.window(OPTIONS)
    again = pixels(m.shot("options-again", dialog))
    if dark(again, *box) != dark(after, *box):
        fail("the second start shows the box as it was before the change")
    m.screen.click(dialog[1] + twips(4650 + 607), dialog[2] + twips(6765 + 187))  # Cancel
    m.gone(OPTIONS)
    m.exit(main)
    if (m.value(key, "bUseErrorTextFile"), m.value(key, "bFavCopyFileStartWith")) != ("1", "Weekly"):
        fail("Cancel in the second start changed the stored options")
    print("the options dialog's changes were kept across starts")


SAVE_AS = "שמירה בשם"
FILTER = "אפשרויות מסנן"


def open_sample_tables(m, main):
    """Opens the sample server in the tree (its filter dialog answered with OK by Enter), then its
    tables folder and its first owner; the owner's first table is selected."""
    m.screen.keys("Down", "Down", "Left")
    m.window(FILTER)
    m.screen.keys("Return")
    m.gone(FILTER)
    m.settle()  # the server's folders are listed
    m.screen.keys("Down", "Left")
    m.settle()
    m.screen.keys("Down", "Left")
    m.settle()
    m.screen.keys("Down")
    m.settle()


def properties(m, main, title):
    m.menu(main, 0, "Down", "Down", "Return")  # the first menu's Properties
    return m.window(title)


def favourites(m):
    out = {}
    for k in m.subkeys(SETTINGS + "Favorites"):
        if k.startswith("*??"):
            out[k] = {n: m.value(SETTINGS + "Favorites\\" + k, n) for n in ("Description", "Query", "Server", "Application")}
    return out


def save_as(m):
    """Properties of a server's table: a new output chosen in the Output tab by real clicks and
    keys, OK; the save-as prompt comes up, its first choice is clicked and Enter answers it. The
    table is a new favourite with that output, in the store and in the tree of a second start."""
    main = m.start()
    m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
    m.settle()
    main = m.screen.windows("Brevona")[0]
    open_sample_tables(m, main)
    m.shot("table-selected", main)
    dialog = properties(m, main, "CITIES")
    m.screen.click(dialog[1] + 447, dialog[2] + 19)  # the third tab from the right, Output
    m.settle()
    m.shot("output-tab", dialog)
    m.screen.click(dialog[1] + twips(120 + 1560 + 2220), dialog[2] + twips(120 + 540 + 157))
    m.settle()
    m.screen.keys("Down", "Return")
    m.settle()
    m.shot("output-changed", dialog)
    m.screen.click(dialog[1] + twips(6015 + 607), dialog[2] + twips(5145 + 187))  # OK
    prompt = m.window(SAVE_AS)
    shot = pixels(m.shot("save-as", prompt))
    if abs(prompt[3] - twips(4695)) > 10:  # the form's width, less the frame's borders
        fail("the prompt is %d pixels wide" % prompt[3])
    for what, band in (("the notice", (0, twips(120), prompt[3], twips(255))),
                       ("the choices", (0, twips(480), prompt[3], twips(945))),
                       ("the buttons", (0, twips(2040), prompt[3], twips(375)))):
        if dark(shot, *band) < 30:
            fail("the prompt shows no text in %s" % what)
    before = set(favourites(m))
    m.screen.click(prompt[1] + twips(240 + 4215) - 8, prompt[2] + twips(480 + 142))  # save as a favourite
    m.shot("save-as-chosen", prompt)
    m.screen.keys("Return")  # OK, the default button
    m.gone(SAVE_AS)
    m.gone("CITIES")
    m.exit(main)
    added = {k: v for k, v in favourites(m).items() if k not in before}
    if len(added) != 1:
        fail("the prompt's choice made %d favourites: %r" % (len(added), added))
    (key, entry), = added.items()
    if (entry["Description"], entry["Query"], entry["Server"]) != ("MAIN.CITIES", "MAIN.CITIES", "SAMPLE"):
        fail("the new favourite is %r" % entry)
    if entry["Application"] in (None, "", "NotePad"):
        fail("the new favourite keeps the output %r, not the one chosen" % entry["Application"])

    # A second start lists it under the favourites; its properties open by its name.
    main = m.start()
    m.screen.keys("Down")
    m.settle()
    dialog = properties(m, main, "CITIES")
    m.shot("second-start-properties", dialog)
    m.screen.click(dialog[1] + twips(4680 + 607), dialog[2] + twips(5145 + 187))  # Cancel
    m.gone("CITIES")
    m.exit(main)
    print("the save-as prompt kept the table as favourite %s with output %s" % (key, entry["Application"]))


ABOUT = "אודות Brevona של Vyk"


def about(m):
    """Help > About: the icon, the title and the notice lines are drawn; F1 opens no help (the
    box's help context is 0) and leaves it up; Enter presses OK, the default button."""
    stub, record = opener_stub(m.root)
    main = m.start(path=stub)
    m.menu(main, 4, "Up", "Return")  # the fifth menu's last command
    box = m.window(ABOUT)
    shot = pixels(m.shot("about", box))
    if abs(box[3] - twips(6060)) > 10:
        fail("the about box is %d pixels wide" % box[3])
    if colours(shot, twips(120), twips(120), twips(480), twips(480)) < 4:
        fail("no icon at the box's top corner")
    for what, (top, height) in (("the title", (240, 360)), ("the first notice", (840, 360)),
                                ("the second notice", (1200, 255)), ("the third notice", (1560, 240)),
                                ("the fourth notice", (1800, 240)), ("the legal notice", (2160, 615)),
                                ("OK", (2880, 405))):
        if dark(shot, 0, twips(top), box[3], twips(height)) < 25:
            fail("the about box shows no text for %s" % what)
    # An English sentence in the right-to-left box reads as written, its full stop at its end.
    if not full_stop_at_end(shot, twips(120 + 480), twips(840), box[3] - twips(120 + 480), twips(360)):
        fail("the first notice's full stop is not at its right end (see %s)" % os.path.join(SHOTS, "about.png"))
    shown = len(m.screen.windows("Brevona"))  # the main window and the box
    m.screen.keys("F1")
    m.settle()
    if read(record) or len(m.screen.windows("Brevona")) != shown:
        m.shot("about-f1")
        fail("F1 in the about box showed something (the opener got %r)" % read(record))
    if not m.screen.windows(ABOUT):
        fail("F1 closed the about box")
    m.screen.keys("Return")
    m.gone(ABOUT)
    # F1 in the main window, whose help context is not 0, does show something (its help page, or
    # where none is installed, a box that says so): the check above would have seen the box's.
    m.screen.keys("F1")
    if not wait_for(lambda: read(record) or len(m.screen.windows("Brevona")) > 1, 30):
        m.shot("main-f1")
        fail("F1 in the main window showed nothing either")
    m.shot("main-f1")
    if not read(record):
        m.screen.keys("Return")
        if not wait_for(lambda: len(m.screen.windows("Brevona")) == 1, 30):
            fail("the main window's help notice did not close on Enter")
    m.exit(main)
    print("the about box showed its texts and closed on Enter; F1 showed nothing there, in the main window it did")


FOLDER_NAME = "Quarterly"
INNER_NAME = "Monthly"


def crop(image, x, y, w, h):
    width, height, rows = image
    return b"".join(bytes(rows[r][3 * x:3 * (x + w)]) for r in range(y, min(height, y + h)))


def new_folder(m):
    """A new favourites folder from the tree's right-button menu, its name typed at once, and one
    inside it from the menu bar. Each name stays on its new row (the favourites root's row is
    drawn as before), the store keeps it on the folder's record, not its parent's, and a second
    start draws the rows as the first left them."""
    main = m.start()
    band = (main[3] - 200, 180)  # the tree's rows, towards its right
    start = pixels(m.shot("before", main))
    at_start = highlighted_rows(start, *band)
    if not at_start:
        fail("no row is selected at the start")
    root_rows = (min(at_start), max(at_start) - min(at_start) + 1)  # the favourites root, selected
    line = sum(root_rows) - root_rows[1] // 2
    m.screen.click(main[1] + main[3] - 60, main[2] + line, 3)
    m.settle()
    m.screen.keys("hebrew_taw")  # the menu's new folder, by its access key
    m.settle()
    m.shot("editing", main)
    m.screen.type(FOLDER_NAME)
    m.screen.keys("Return")
    m.settle()
    named = pixels(m.shot("named", main))
    folder_lines = highlighted_rows(named, *band)
    if not folder_lines or min(folder_lines) <= line:
        fail("after the naming the selection is not on a new row under the favourites: lines %r" % folder_lines)
    folder_rows = (min(folder_lines), max(folder_lines) - min(folder_lines) + 1)
    # The rows' texts and icons; the branch signs at the right light up under the pointer.
    row = lambda image, rows: crop(image, main[3] - 250, rows[0], 210, rows[1])  # noqa: E731
    first = {"root": row(named, root_rows), "folder": row(named, folder_rows)}
    # A folder inside it from the menu bar's first menu (its enabled commands for a folder end
    # with New folder and Exit), named at once too.
    m.menu(main, 0, "Up", "Up", "Return")
    m.settle()
    m.shot("editing-inner", main)
    m.screen.type(INNER_NAME)
    m.screen.keys("Return")
    m.settle()
    m.shot("named-inner", main)
    m.exit(main)
    root = SETTINGS + "Favorites\\FAV"
    if m.value(root, "Description") not in (None, ""):
        fail("the favourites root's record took the name %r" % m.value(root, "Description"))
    for name in (FOLDER_NAME, INNER_NAME):
        named_keys = [k for k, v in favourites(m).items() if v["Description"] == name]
        if len(named_keys) != 1:
            fail("%d favourites carry the typed name %s: %r" % (len(named_keys), name, favourites(m)))
        if m.value(SETTINGS + "Favorites\\" + named_keys[0], "Application") != "Stack":
            fail("the favourite named %s is not a folder" % name)

    # The second start: the folder's row, selected, and the root's row, not, as the first start drew them.
    main = m.start()
    m.screen.keys("Down")  # the folder, under the favourites
    m.settle()
    again = pixels(m.shot("second-start", main))
    if highlighted_rows(again, *band) != folder_lines:
        fail("the second start's folder row is not where the first start put it")
    if row(again, folder_rows) != first["folder"]:
        fail("the second start draws the folder's row otherwise than the first start named it")
    if row(again, root_rows) != first["root"]:
        fail("the second start draws the favourites root's row otherwise than the first start left it")
    m.exit(main)
    if m.value(root, "Description") not in (None, ""):
        fail("the second start gave the favourites root the name %r" % m.value(root, "Description"))
    print("the new folder kept its typed name across two starts")


def stacking(m):
    """The client windows from the bottom of the stack to its top, as the window manager keeps them."""
    p = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=m.screen.env,
                       capture_output=True, timeout=15)
    text = p.stdout.decode()
    if "#" not in text:
        return []
    return [int(w.strip(), 16) for w in text.split("#", 1)[1].split(",") if w.strip()]


def modal(m):
    """The server's filter dialog, modal over the main window: a click on a row of the main window
    neither raises the main window over it nor reaches the tree; the dialog then answers Enter."""
    main = m.start()
    m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
    m.settle()
    main = m.screen.windows("Brevona")[0]
    m.screen.keys("Down", "Down", "Left")
    dialog = m.window(FILTER)
    p = subprocess.run(["xprop", "-id", str(dialog[0]), "WM_TRANSIENT_FOR"], env=m.screen.env,
                       capture_output=True, timeout=15)
    owner = p.stdout.decode().strip().rsplit(" ", 1)[-1]
    if not owner.startswith("0x") or int(owner, 16) != main[0]:
        fail("the filter dialog is not transient for the main window: %r" % p.stdout.decode())
    before = pixels(m.shot("modal-before"))
    selected = highlighted_rows(pixels(m.shot("main-before", main)), main[3] - 200, 180)
    # The favourites row, above the selected server's, where a click of the main window's would
    # move the selection.
    m.screen.click(main[1] + main[3] - 60, main[2] + 47)
    m.settle()
    after = pixels(m.shot("modal-after"))
    order = stacking(m)
    if main[0] not in order or dialog[0] not in order:
        fail("the window manager does not list both windows: %r" % order)
    if order.index(dialog[0]) < order.index(main[0]):
        fail("the click raised the main window over its modal dialog: %r" % order)
    x, y, w, h = dialog[1:]
    if dark(before, x, y, w, h) != dark(after, x, y, w, h):
        fail("the dialog was drawn over (or moved) after the click on the main window")
    m.screen.keys("Return")  # the dialog still has the keyboard: OK
    m.gone(FILTER)
    m.settle()
    now = highlighted_rows(pixels(m.shot("main-after", main)), main[3] - 200, 180)
    if not selected or not now or abs(min(now) - min(selected)) > 2:
        fail("the click reached the tree: the selection's lines were %r, are %r" % (selected, now))
    m.exit(main)
    print("the modal dialog stayed above its owner and kept the click from it")


def opener(m):
    """A favourite with "show the file after the run" on, run twice from the main window: each run
    hands its output file to the desktop's opener (a stub xdg-open first on PATH)."""
    stub, record = opener_stub(m.root)
    output = os.path.join(m.root, "out", "cities.txt")
    os.makedirs(os.path.dirname(output))
    m.import_favourite(os.path.join(m.root, "shown.vkf"), cities_favourite(output))
    main = m.start(path=stub)
    m.screen.keys("Down")  # the favourite, under the favourites
    for run in (1, 2):
        m.menu(main, 0, "Down", "Return")  # the first menu's Run
        if not wait_for(lambda: len(read(record).splitlines()) >= run, 120):
            m.shot("no-opener-%d" % run)
            fail("run %d did not reach the desktop's opener (it got %r)" % (run, read(record)), m.log_text())
        m.shot("after-run-%d" % run)
    history(m, main, output)
    m.exit(main)
    calls = read(record).splitlines()
    if calls != [output, output]:
        fail("the opener was given %r, not the output %s twice" % (calls, output))
    # The output holds the table: each city's name, as the sample server's database has them.
    import glob
    servers = [f for f in glob.glob(os.path.join(m.home, "vykwin", "servers", "*"))
               if "SAMPLE" in os.path.basename(f).upper() and not f.endswith(("-wal", "-shm"))]
    if not servers:
        fail("no sample server database in the machine folder")
    with sqlite3.connect("file:%s?mode=ro" % servers[0], uri=True) as db:
        names = [r[0] for r in db.execute("SELECT NAME FROM CITIES").fetchall()]
    shown = read(output)
    missing = [n for n in names if str(n) not in shown]
    if not names or missing:
        fail("the output %s lacks the cities %r" % (output, missing or names))
    if "cannot launch" in m.log_text():
        fail("the run said it cannot launch a viewer", m.log_text())
    print("both runs handed %s to the desktop's opener" % output)


def cities_favourite(output):
    """The sample server's cities as a text file at output, shown after each run."""
    return [("Description", "Cities"), ("Server", "SAMPLE"), ("Query", "MAIN.CITIES"), ("IsTable", "True"),
            ("UseForm", "1"), ("Application", "NotePad"), ("bUseFile", "1"), ("FileLocation", output),
            ("OverWrite", "1"), ("bViewFile", "1")]


def other_windows(m, name, known):
    """The visible windows named name that are none of the known ids."""
    return [w for w in m.screen.windows(name) if w[0] not in known]


def window_pid(m, window):
    code, out = m.screen.xdotool("getwindowpid", window[0])
    return int(out.strip()) if code == 0 and out.strip().isdigit() else None


def error_log_entries(m, since):
    """The program's error log (in the machine folder on the README's set-up) from byte since on."""
    try:
        with open(os.path.join(m.home, "Vyk_BvLog.txt"), "rb") as f:
            f.seek(since)
            return f.read().decode("cp1255", "replace")
    except FileNotFoundError:
        return ""


def error_log_size(m):
    try:
        return os.path.getsize(os.path.join(m.home, "Vyk_BvLog.txt"))
    except FileNotFoundError:
        return 0


APP_TITLE = "Brevona של Vyk"


def separate_process(m):
    """A favourite ticked to run as a separate process, whose table the server lacks, run from the
    main window: the second copy the Run starts shows why it failed in a message box of its own on
    the person's desktop (its main window stays hidden), ends when the box is answered, and its
    error log entry names the report and the reason."""
    report = "Lost table %d" % os.getpid()
    output = os.path.join(m.root, "out", "lost.txt")
    os.makedirs(os.path.dirname(output))
    m.import_favourite(os.path.join(m.root, "separate.vkf"), [
        ("Description", report), ("Server", "SAMPLE"), ("Query", "MAIN.NO_SUCH_TABLE"), ("IsTable", "True"),
        ("UseForm", "1"), ("Application", "NotePad"), ("bUseFile", "1"), ("FileLocation", output),
        ("OverWrite", "1"), ("bViewFile", "0"), ("bUseSeperateMemory", "1")])
    logged = error_log_size(m)
    main = m.start()
    m.screen.keys("Down")  # the favourite, under the favourites
    m.menu(main, 0, "Down", "Return")  # the first menu's Run
    if not wait_for(lambda: other_windows(m, APP_TITLE, {main[0]}), 120):
        m.shot("no-box")
        fail("the separate process showed nothing on the desktop", m.log_text(), error_log_entries(m, logged))
    time.sleep(1)
    box = other_windows(m, APP_TITLE, {main[0]})[0]
    m.shot("second-copy-box", box)
    m.shot("desktop-with-box")
    owner = window_pid(m, box)
    if owner is None or owner == m.program.pid:
        fail("the box is not the second copy's (its process %r, the first copy's %d)" % (owner, m.program.pid))
    if box[3] >= main[3] and box[4] >= main[4]:
        fail("the second copy showed a window as large as the main window, not a message box: %r" % (box,))
    m.screen.xdotool("windowfocus", "--sync", box[0])
    m.screen.keys("Return")

    def ended():
        try:
            os.kill(owner, 0)
        except ProcessLookupError:
            return True
        # A zombie has ended too: its parent, the first copy, had not waited for it yet.
        try:
            with open("/proc/%d/stat" % owner) as f:
                return f.read().split(") ")[-1].startswith("Z")
        except OSError:
            return True

    if not wait_for(ended, 60):
        m.shot("second-copy-stays")
        fail("the second copy did not end once its box was answered")
    entry = error_log_entries(m, logged)
    if report not in entry or "NO_SUCH_TABLE" not in entry.upper():
        fail("the error log does not say which report failed and why: %r" % entry)
    if os.path.exists(output):
        fail("the failed run wrote %s" % output)
    m.exit(main)
    print("the second copy said why %r failed in its own box, and its log says so" % report)


def no_viewer(m):
    """A favourite with "show the file after the run" on, run from the main window on a desktop
    whose opener finds no viewer (a stub xdg-open that says so on its standard error and fails):
    the window says that the file could not be shown, and the run's output is still there."""
    stub = os.path.join(m.root, "desktop-bin")
    os.makedirs(stub)
    record = os.path.join(m.root, "opened.txt")
    with open(os.path.join(stub, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$*\" >> '%s'\n"
                "echo 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3\n" % record)
    os.chmod(os.path.join(stub, "xdg-open"), 0o755)
    output = os.path.join(m.root, "out", "cities.txt")
    os.makedirs(os.path.dirname(output))
    m.import_favourite(os.path.join(m.root, "shown.vkf"), cities_favourite(output))
    main = m.start(path=stub)
    m.screen.keys("Down")
    m.menu(main, 0, "Down", "Return")  # the first menu's Run
    if not wait_for(lambda: read(record).strip() and other_windows(m, APP_TITLE, {main[0]}), 120):
        m.shot("no-box")
        fail("the failed opener (given %r) was not told in the window" % read(record), m.log_text())
    time.sleep(1)
    box = other_windows(m, APP_TITLE, {main[0]})[0]
    m.shot("no-viewer-box", box)
    m.shot("desktop-with-box")
    if window_pid(m, box) != m.program.pid:
        fail("the box is not the program's own")
    m.screen.xdotool("windowfocus", "--sync", box[0])
    m.screen.keys("Return")
    if not wait_for(lambda: not other_windows(m, APP_TITLE, {main[0]}), 60):
        fail("the box did not close on Return")
    if read(record).splitlines() != [output]:
        fail("the opener was given %r, not the output %s" % (read(record), output))
    if "Cities" not in read(output) and "Haifa" not in read(output):
        fail("the output %s was not written: %r" % (output, read(output)[:200]))
    m.exit(main)
    print("the window said that nothing could show %s" % output)


def excel_opener(m):
    """An Excel favourite with "show the file after the run" on, run from the main window: the saved
    workbook goes to the desktop's opener (a stub xdg-open first on PATH), no empty spreadsheet
    window appears, and File > Exit then ends the program."""
    stub, record = opener_stub(m.root)
    output = os.path.join(m.root, "out", "subtotals.xls")
    os.makedirs(os.path.dirname(output))
    favourites_file = os.path.join(m.root, "shown.vkf")
    entry = [("Description", "Subtotals"), ("Server", "SAMPLE"), ("Query", "Q.REGIONAL_SALES"), ("UseForm", "2"),
             ("Application", "Excel"), ("bUseFile", "1"), ("FileLocation", output), ("OverWrite", "1"),
             ("bViewFile", "1"), ("ChartOptData", "1"), ("ChartOptCalc", "0"), ("ChartChkChart", "1"),
             ("ChartCmbChart", "7"), ("ChartCmbCol11", "1"), ("ChartCmbCol12", "2"), ("ChartCmbCol13", "-1")]
    m.import_favourite(favourites_file, entry)
    main = m.start(path=stub)
    m.screen.keys("Down")  # the favourite, under the favourites
    m.menu(main, 0, "Down", "Return")  # the first menu's Run
    if not wait_for(lambda: read(record).strip(), 180):
        m.shot("no-opener")
        fail("the run did not reach the desktop's opener", m.log_text())
    time.sleep(2)
    m.shot("after-run")
    shown = m.screen.windows("Microsoft Excel")
    if shown:
        m.shot("excel-window")
        fail("an empty spreadsheet window was shown: %r" % shown)
    m.exit(main)
    calls = read(record).splitlines()
    if calls != [output]:
        fail("the opener was given %r, not the workbook %s" % (calls, output))
    import openpyxl
    with open(output, "rb") as f:  # Open XML under its ".xls" name, which openpyxl goes by
        rows = list(openpyxl.load_workbook(f).worksheets[0].iter_rows(values_only=True))
    if not rows or rows[0][:3] != ("CITY", "CATEGORY", "VALUE"):
        fail("the workbook shown does not start with the report's headings: %r" % rows[:1])
    if not any(isinstance(r[2], str) and r[2].startswith("=SUBTOTAL(") for r in rows[1:]):
        fail("the workbook shown holds no subtotals")
    print("the workbook %s went to the desktop's opener, and Exit ended the program" % output)


HISTORY = "היסטוריית דו''חות"


def history(m, main, output):
    """View > report history, after runs: the window's column captions and the rows' texts start
    at the right end of their columns (the list reads right to left), the third column's caption
    is in sight, and the button row ends inside the window, in line with the list."""
    m.menu(main, 2, "Up", "Up", "Return")  # the third menu: its last enabled command, the activity log, and above it
    window = m.window(HISTORY)
    image = pixels(m.shot("history", window))
    width = window[3]
    columns = [twips(2540), twips(5115), twips(3087)]  # date, report, application; from the right
    header = (twips(0) + 1, 18)
    right = twips(120 + 10540)  # the list's right edge
    edge = right
    for n, column in enumerate(columns, 1):
        left = max(twips(120), edge - column)
        near = dark(image, edge - column // 3, header[0], column // 3 - 2, header[1])
        far = dark(image, left + 2, header[0], column // 3, header[1])
        if near < 15 or far > near // 4:
            fail("column %d's caption is not at its right end (%d dark pixels there, %d at its left)" % (n, near, far))
        edge -= column
    rows = dark(image, right - columns[0] // 2, 24, columns[0] // 2 - 2, 40)
    if rows < 30:
        fail("the runs' dates are not at the right end of their column")
    # The buttons' row: its rightmost button ends where the list does, inside the window.
    band = (twips(4755) + 4, twips(405) - 8)
    for x in range(width - 1, 0, -1):
        if dark(image, x, band[0], 1, band[1]) or colours(image, x, band[0], 1, band[1]) > 2:
            break
    if x > right + 2 or x < right - 8:
        fail("the buttons' row ends at %d, the list at %d, the window at %d" % (x, right, width))
    m.screen.keys("alt+hebrew_samech")  # Close, by its access key
    m.gone(HISTORY)


def text_lines(image, x, y, w, h):
    """How many lines of text a rectangle shows: bands of lines where letters stand (ten dark
    pixels or more; a line under a letter's baseline, an underscore's, has a few)."""
    bands, gap = 0, 99
    for r in range(y, y + h):
        if dark(image, x, r, w, 1) >= 10:
            if gap >= 2:
                bands += 1
            gap = 0
        else:
            gap += 1
    return bands


def general_tab(m):
    """Properties of a server's query: the General tab's rows carry their labels at the right, the
    object-text box its caption, and ticking it by a click shows the query's text on its lines."""
    main = m.start()
    m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
    m.settle()
    main = m.screen.windows("Brevona")[0]
    m.screen.keys("Down", "Down", "Left")
    m.window(FILTER)
    m.screen.keys("Return")
    m.gone(FILTER)
    m.settle()
    # The server's last folder, the queries, nine rows down (the table editor's forms open with
    # their three owners); its owner; the owner's second query.
    m.shot("server-open", main)
    for _ in range(9):
        m.screen.keys("Down")
        m.settle()
    m.screen.keys("Left")
    m.settle()
    m.screen.keys("Down", "Left")
    m.settle()
    m.screen.keys("Down", "Down")
    m.settle()
    m.shot("query-selected", main)
    dialog = properties(m, main, "CUSTOMERS_ABOVE_CREDIT")
    image = pixels(m.shot("general", dialog))
    m.shot("general-over-main")
    # The dialog stands centred over the main window, not at its corner.
    for axis, (at, size) in (("across", (1, 3)), ("down", (2, 4))):
        if abs(dialog[at] + dialog[size] // 2 - (main[at] + main[size] // 2)) > 30:
            fail("the properties dialog is not centred %s the main window: %r over %r" % (axis, dialog[1:], main[1:]))
    tab = lambda left, top: (twips(120 + left), twips(120 + top))  # noqa: E731
    for what, (left, top), (w, h) in (("the name's label", tab(6600, 645), (1605, 255)),
                                      ("the query's label", tab(6600, 1065), (1605, 255)),
                                      ("the server's label", tab(6600, 1485), (1605, 255)),
                                      ("the object text box's caption", tab(4000, 1920), (4205, 300))):
        if dark(image, left, top, twips(w), twips(h)) < 15:
            fail("the General tab shows nothing for %s" % what)
    box = tab(240, 2940) + (twips(7965), twips(1740))
    if text_lines(image, *box) != 0:
        fail("the object's text shows before its box is ticked")
    m.screen.click(dialog[1] + twips(120 + 240 + 7965) - 8, dialog[2] + twips(120 + 1920 + 150))
    m.settle()
    image = pixels(m.shot("general-object-text", dialog))
    shown = text_lines(image, box[0] + 4, box[1] + 4, box[2] - 8, box[3] - 8)
    if shown != 4:
        fail("the query's text of four lines shows on %d line(s)" % shown)
    m.screen.click(dialog[1] + twips(4680 + 607), dialog[2] + twips(5145 + 187))  # Cancel
    m.gone("CUSTOMERS_ABOVE_CREDIT")
    m.exit(main)
    print("the General tab showed its labels and the query's text on %d lines" % shown)


SIGN_ON = "התחברות לשרת SAMPLE"


def sign_on(m):
    """A server with an account asks for a sign-on when its node is opened (after its filter
    dialog): the query product's prompts, in Hebrew, take the user id and password typed into them
    and ask whether to keep them (Return answers No, the default); the server's folders come, and
    nothing is kept."""
    add_anna(m)
    main = m.start()
    open_signed_on_server(m, main, 2, shots=True)
    m.shot("signed-on", main)
    m.exit(main)
    with open(os.path.join(m.home, "vykwin", "vykwin.ini"), encoding="utf-8", errors="replace") as f:
        if re.search(r"^KeptSignOn=\S", f.read(), re.M):
            fail("a sign-on was kept though the question was answered No")
    print("the sign-on's three prompts were answered and the server opened")


LOCATE_QUERY = "נא לאתר את שאילתת Vyk for Windows לקישור:"


def local_query(m):
    """A report linked to a local query file saved as "*.QRY" (the case the file system keeps),
    chosen from the first menu's command in the file dialog: the favourite names the file as it
    is, and its run from the window hands the query's rows to the desktop's opener."""
    folder = os.path.join(m.root, "queries")
    os.makedirs(folder)
    query = os.path.join(folder, "top_customers.QRY")
    shutil.copyfile(os.path.join(source, "examples", "demo", "top_customers.QRY"), query)
    stub, record = opener_stub(m.root)
    main = m.start(path=stub)
    # The first menu's link to a local query: its enabled commands at the start end with it, New
    # folder and Exit (its access key is shared with a disabled command, which Qt cycles through).
    m.menu(main, 0, "Up", "Up", "Up", "Return")
    dialog = m.window(LOCATE_QUERY)
    m.screen.xdotool("windowfocus", "--sync", dialog[0])
    m.screen.type(query)
    m.screen.keys("Return")
    m.gone(LOCATE_QUERY)

    def linked():
        made = {k: {n: m.setting(SETTINGS + "Favorites\\" + k, n) for n in ("Description", "LocalQuery")}
                for k in m.subkeys(SETTINGS + "Favorites") if k.startswith("*??")}
        return made, [k for k, v in made.items() if v["LocalQuery"] == query]

    if not wait_for(lambda: linked()[1], 60):
        m.shot("not-linked")
        fail("no favourite links the chosen file %s (favourites: %r)" % (query, linked()[0]), m.log_text())
    m.shot("linked", main)
    m.screen.xdotool("windowfocus", "--sync", main[0])
    m.screen.keys("Down")  # the new report, under the favourites
    m.menu(main, 0, "Down", "Return")  # the first menu's Run
    if not wait_for(lambda: read(record).strip(), 120):
        m.shot("not-run")
        fail("the linked report's run reached no opener", m.log_text())
    m.exit(main)
    shown = read(read(record).splitlines()[0])
    if "CUST_ID" not in shown or "Customer " not in shown:
        fail("the linked report's output lacks the query's rows: %r" % shown[:400])
    print("the favourite links %s and its run showed the query's rows" % query)


IMPORT_NOTE = "יבוא מועדפים"


def import_note(m):
    """A favourites file of many entries given on the command line: while it is imported, the
    note that says so is on the screen with its text painted, not a bare frame."""
    body = []
    for n in range(1, 301):
        body += ["Key", "++*??%d" % n, "Description", "Cities %d" % n, "Server", "SAMPLE", "Query", "MAIN.CITIES",
                 "Parent", "++FAV"]
    lines = ["Control VORP %d" % (300 * 4), "Quillon Software", "OverWrite", "True"] + body
    favourites_file = os.path.join(m.root, "many.vkf")
    with open(favourites_file, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))
    m.starts += 1
    m.log = open(os.path.join(SHOTS, "vykbv-%d.log" % m.starts), "w")
    m.program = subprocess.Popen([os.path.join(BIN, "vykbv"), favourites_file], env=dict(m.env, **m.screen.session),
                                 stdout=m.log, stderr=m.log)
    shown = None
    end = time.time() + 120
    while time.time() < end and shown is None:
        found = m.screen.windows(IMPORT_NOTE)
        if found:
            shown = found[0]
        time.sleep(0.05)
    if shown is None:
        fail("the import note was not shown", m.log_text())
    # The first picture of the note the screen has: no waiting for it to be drawn.
    image = pixels(m.shot("import-note", shown))
    if image[0] < twips(1935) or dark(image, 0, 0, image[0], image[1]) < 30:
        fail("the import note shows no text (%dx%d px, %d dark pixels)" % (image[0], image[1], dark(image, 0, 0, image[0], image[1])))
    m.gone(IMPORT_NOTE, 240)
    print("the import note showed its text while the import ran")


def title_double_click(m, window):
    """A double click on the window's title bar: the window manager maximises or restores it."""
    m.screen.xdotool("mousemove", window[1] + window[3] // 2, window[2] - 8)
    time.sleep(0.2)
    m.screen.xdotool("click", "--repeat", 2, "--delay", 80, 1)
    time.sleep(1)


def maximise(m):
    """The main window maximised and restored by the window manager (a double click on its title
    bar), each time closed: a maximised window keeps SizeMax "True" and the normal size it had,
    the next start comes up maximised, and restored there it keeps "False" and that size."""
    key = SETTINGS + "UserInfo"
    main = m.start()
    m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
    time.sleep(1)
    m.exit(m.screen.windows("Brevona")[0])
    normal = m.value(key, "Width"), m.value(key, "Height")
    if m.value(key, "SizeMax") != "False" or normal[0] is None:
        fail("a normal window stored SizeMax %r, width %r" % (m.value(key, "SizeMax"), normal[0]))

    main = m.start()
    title_double_click(m, main)
    if not wait_for(lambda: m.screen.windows("Brevona")[0][3] > 1200, 30):
        m.shot("not-maximised")
        fail("the window manager did not maximise the window")
    m.shot("maximised", m.screen.windows("Brevona")[0])
    m.exit(m.screen.windows("Brevona")[0])
    if m.value(key, "SizeMax") != "True":
        fail("the maximised window stored SizeMax %r" % m.value(key, "SizeMax"))
    if (m.value(key, "Width"), m.value(key, "Height")) != normal:
        fail("the maximised window stored %r, not its normal size %r" % ((m.value(key, "Width"), m.value(key, "Height")), normal))

    main = m.start()
    if not wait_for(lambda: m.screen.windows("Brevona")[0][3] > 1200, 30):
        m.shot("not-started-maximised")
        fail("the start after a maximised end is not maximised")
    m.shot("started-maximised", m.screen.windows("Brevona")[0])
    title_double_click(m, m.screen.windows("Brevona")[0])
    if not wait_for(lambda: m.screen.windows("Brevona")[0][3] < 800, 30):
        m.shot("not-restored")
        fail("the window manager did not restore the window")
    m.shot("restored", m.screen.windows("Brevona")[0])
    m.exit(m.screen.windows("Brevona")[0])
    if m.value(key, "SizeMax") != "False":
        fail("the restored window stored SizeMax %r" % m.value(key, "SizeMax"))
    if (m.value(key, "Width"), m.value(key, "Height")) != normal:
        fail("the restored window stored %r, not its normal size %r" % ((m.value(key, "Width"), m.value(key, "Height")), normal))
    print("SizeMax followed the window manager's maximise and restore; the normal size %r was kept" % (normal,))


def filter_escape(m):
    """The server's filter dialog answered with Escape: it closes as Cancel does, and the server
    stays closed (its folders are not listed under it)."""
    main = m.start()
    m.screen.keys("Down", "Down")
    time.sleep(1)
    before = pixels(m.shot("server-selected", main))
    m.screen.keys("Left")
    m.shot("filter-up", m.window(FILTER))
    m.screen.keys("Escape")
    m.gone(FILTER, 30)
    time.sleep(2)
    after = pixels(m.shot("filter-escaped", main))
    band = (main[3] - 260, 0, 250, main[4] - 40)
    if text_lines(after, *band) != text_lines(before, *band):
        fail("the tree's rows changed after Escape: the server was opened")
    m.exit(main)
    print("Escape closed the filter dialog and left the server closed")



# A case's Derby server answers a few dozen statements and ij one script: the optimising compiler's
# and the parallel collector's threads would cost them more processor time than they save.
JVM_QUICK = ["-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC"]
DERBY_JARS = ["/usr/share/java/derby.jar", "/usr/share/java/derbynet.jar", "/usr/share/java/derbytools.jar",
              "/usr/share/java/derbyclient.jar"]


class Derby:
    """Derby's network server on a free loopback port, its databases in a folder of its own, checking
    its users' passwords itself (its built-in authentication). Started and stopped here, by its own
    process; `sql` reads the server back with Derby's own ij, as its administrator would."""

    running = []

    @staticmethod
    def pids():
        """The processes of the servers up now."""
        return [d.process.pid for d in Derby.running]

    def __init__(self, root, users):
        import socket
        self.home = os.path.join(root, "derby")
        os.makedirs(self.home)
        with open(os.path.join(self.home, "derby.properties"), "w") as f:
            f.write("derby.connection.requireAuthentication=true\nderby.authentication.provider=BUILTIN\n")
            for user, password in users.items():
                f.write("derby.user.%s=%s\n" % (user, password))
        # The port is free when chosen and another test's server may take it before this one binds
        # it; only this server's own word that it listens there counts, and a server that could
        # not bind its port starts again on another.
        for attempt in range(3):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
            s.close()
            self.log = open(os.path.join(self.home, "server.log"), "w")
            self.process = subprocess.Popen(
                ["java", *JVM_QUICK, "-cp", ":".join(DERBY_JARS[:2]), "-Dderby.system.home=" + self.home,
                 "org.apache.derby.drda.NetworkServerControl", "start", "-h", "127.0.0.1", "-p", str(self.port),
                 "-noSecurityManager"], stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
            ready = "connections on port %d" % self.port  # "ready to accept [SSL] connections on port N"
            end = time.time() + 120
            while time.time() < end and self.process.poll() is None:
                if ready in read(os.path.join(self.home, "server.log")):
                    Derby.running.append(self)
                    return
                time.sleep(0.3)
            log = read(os.path.join(self.home, "server.log"))
            self.stop()
            if "Address already in use" not in log:
                break
        fail("Derby's network server did not come up", log)

    def stop(self):
        if self in Derby.running:
            Derby.running.remove(self)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def sql(self, user, password, *statements):
        """What ij prints for the statements, run as the user on the database."""
        script = "connect 'jdbc:derby://127.0.0.1:%d/vykdb;create=true;user=%s;password=%s';\n" % (self.port, user, password)
        script += "".join(st + ";\n" for st in statements)
        # A loaded server now and then resets the first connection; no statement ran then, so the
        # script is safely run again.
        for attempt in range(5):
            p = subprocess.run(["java", *JVM_QUICK, "-cp", ":".join(DERBY_JARS), "-Dij.maximumDisplayWidth=200",
                                "org.apache.derby.tools.ij"], input=script.encode(), capture_output=True, timeout=120)
            out = p.stdout.decode("utf-8", "replace")
            if "ERROR 08006" not in out or "IJ ERROR: Unable to establish connection" not in out:
                break
            time.sleep(2)
        return out


def list_derby(m, derby):
    """The server list as a fresh machine folder has it after its first start, with the Derby server
    added to vykwin/vykwin.ini as the README says."""
    code, out = m.run()
    if code != 0:
        fail("the first start ended with %d" % code, out)
    ini = os.path.join(m.home, "vykwin", "vykwin.ini")
    text = read(ini)
    if "[Servers]\n1=SAMPLE\n" not in text:
        fail("the first start's server list is %r" % text)
    text = text.replace("[Servers]\n1=SAMPLE\n", "[Servers]\n1=SAMPLE\n2=DERBY\n")
    text += ("\n[DERBY]\nHost=127.0.0.1\nPort=%d\nRDBName=vykdb;create=true\nSecurityMechanism=USRIDPWD\n"
             "Timeout=60\n" % derby.port)
    with open(ini, "w") as f:
        f.write(text)


def shown_windows(m):
    """The names of the visible windows on the display."""
    code, out = m.screen.xdotool("search", "--onlyvisible", "--name", ".")
    return [m.screen.xdotool("getwindowname", w)[1].strip() for w in out.split()]


DERBY_SIGN_ON = "התחברות לשרת DERBY"


def open_derby(m, main, user, password, keep=False, rows=2, owner=None, name=None):
    """Opens the Derby server in the tree (`rows` down from the favourites, the first server as the
    list sorts), its filter dialog answered with OK (the owner and name patterns typed first when
    given), the sign-on asked and answered, kept or not. The server's folders are listed, and no
    other window stays up (no error box)."""
    go_to_row(m, main, 1 + rows)
    m.screen.keys("Left")
    answer_filter(m, owner, name)
    # Three boxes of one title, one after the other: the user id, the password, whether to keep them.
    seen = []
    for answer in ([user, "Return"], [password, "Return"], ["alt+hebrew_kaph" if keep else "Return"]):
        if not wait_for(lambda: [w for w in m.screen.windows(DERBY_SIGN_ON) if w[0] not in seen], 60):
            m.shot("no-sign-on-box")
            fail("the sign-on's box %d did not come up" % (len(seen) + 1), m.log_text())
        box = [w for w in m.screen.windows(DERBY_SIGN_ON) if w[0] not in seen][0]
        seen.append(box[0])
        m.screen.xdotool("windowfocus", "--sync", box[0])
        time.sleep(0.5)
        if len(answer) == 2:
            m.screen.type(answer[0])
        m.screen.keys(answer[-1])
    m.gone(DERBY_SIGN_ON)
    if not wait_for(lambda: shown_windows(m) == [main_title(m)], 60):
        m.shot("derby-open-box")
        fail("opening the Derby server left windows up: %r" % shown_windows(m), m.log_text())
    # The server's folders are still being filled (tree events held back meanwhile, so a key that
    # opens another server would go unanswered) for as long as the program and Derby work on it.
    m.settle(peers=Derby.pids())
    m.shot("derby-open-%s" % user.lower(), main)


def answer_filter(m, owner=None, name=None, shot="filter"):
    """The filter dialog, once up, answered with OK; the owner's and the name's patterns typed over
    the stored ones first when given (each box selects its text as it takes the keyboard)."""
    dialog = m.window(FILTER)
    m.screen.wait_drawn(dialog[1:], time.time() + 30)
    if owner is not None:
        m.screen.type(owner)
        m.screen.keys("Tab")
        time.sleep(0.5)
        m.screen.type(name)
        time.sleep(0.5)
        m.shot(shot, dialog)
    m.screen.keys("Return")
    m.gone(FILTER)


def start_on_derby(m, derby, user, password):
    """A machine folder set up with the Derby server, the program started on it and the server
    opened as the user; the main window."""
    list_derby(m, derby)
    main = m.start()
    m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
    time.sleep(1)
    main = m.screen.windows("Brevona")[0]
    open_derby(m, main, user, password)
    # The sign-on's boxes gone, the keyboard is the tree's again once its window has the focus.
    m.screen.xdotool("windowfocus", "--sync", main[0])
    time.sleep(2)
    return main


def open_public(m, main, row=7):
    """The opened Derby server's public favourites (the fourth of its folders), expanded."""
    go_to_row(m, main, row)
    m.screen.keys("Left")
    time.sleep(3)


def main_title(m):
    """The main window's title; None for a moment when no window of the program is listed (as a
    sign-on's box hands the keyboard back)."""
    windows = m.screen.windows("Brevona")
    return m.screen.xdotool("getwindowname", windows[0][0])[1].strip() if windows else None


def derby_public(m):
    """The public favourites of a Derby server, through the window on two workstations: opening the
    server shows no error box and makes the folders' tables in Derby's database; ANNA makes a
    folder and saves it there; BEN, on the other workstation, sees it and may not delete it."""
    derby = Derby(m.root, {"ANNA": "anna-pw", "BEN": "ben-pw"})
    second = None
    try:
        main = start_on_derby(m, derby, "ANNA", "anna-pw")
        made = ("VYKBV_PF_NODES", "VYKBV_PF_RIGHTS", "VYKWIN_USERS")
        listed = lambda: derby.sql("ANNA", "anna-pw", "SELECT TABLENAME FROM SYS.SYSTABLES T JOIN SYS.SYSSCHEMAS S "  # noqa: E731
                                   "ON S.SCHEMAID = T.SCHEMAID WHERE S.SCHEMANAME = 'VYKBV' ORDER BY 1")
        # The folders' fill, which makes them, may still be on its way as the sign-on's boxes close.
        if not wait_for(lambda: all(t in listed() for t in made), 60):
            m.shot("no-public-tables")
            fail("Derby's database lacks the public folders' tables after the server was opened", listed(), m.log_text())
        # A new folder in the public favourites from the tree's right-button menu, named at once;
        # then Report > save the public favourites' changes.
        open_public(m, main)
        new_public_folder(m, main, "Shared")
        m.menu(main, 0, "hebrew_shin", "Return")
        saved = lambda: "Shared" in derby.sql("ANNA", "anna-pw", "SELECT NODEID, DATA FROM VYKBV.VYKBV_PF_NODES")  # noqa: E731
        if not wait_for(saved, 60):
            m.shot("derby-not-saved")
            fail("the folder did not reach Derby's database", derby.sql("ANNA", "anna-pw", "SELECT * FROM VYKBV.VYKBV_PF_NODES"))
        m.shot("derby-public-saved", main)
        if shown_windows(m) != [main_title(m)]:
            m.shot("derby-save-box")
            fail("saving the public folder showed %r" % shown_windows(m), m.log_text())
        m.exit(main)

        # The second workstation: BEN's own machine folder and display.
        os.makedirs(os.path.join(m.root, "second"))
        second = Machine(os.path.join(m.root, "second"))
        main = start_on_derby(second, derby, "BEN", "ben-pw")
        open_public(second, main)
        second.shot("derby-public-ben", main)
        names = [v["Description"] for v in favourites(second).values()]
        if "Shared" not in names:
            fail("BEN's workstation did not retrieve ANNA's folder: %r" % names, second.log_text())
        users = derby.sql("ANNA", "anna-pw", "SELECT USERID FROM VYKBV.VYKWIN_USERS ORDER BY 1")
        if "ANNA" not in users or "BEN" not in users:
            fail("the server does not know both users: %s" % users)
        second.exit(main)
    finally:
        if second is not None:
            second.stop()
        derby.stop()
    print("the Derby server opened without an error box; ANNA's public folder reached it and BEN's workstation")


SAVE_QUERY = "שמירת שאילתה"


ROW = 18  # the tree's rows, in pixels


def selected_row(m, main):
    """The row of the tree that is selected, counted from the top (0, the program's own row), by
    where the selection's highlight is drawn; None when no row is."""
    lines = highlighted_rows(pixels(m.shot("tree", main)), main[3] - 200, 180)
    if not lines:
        return None
    return (min(lines) + max(lines)) // 2 // ROW - 1


def go_to_row(m, main, row):
    """Moves the selection with the arrow keys to the tree's row, looking after each step where it
    is (a key can reach the tree before a folder's rows are listed)."""
    for _ in range(60):
        now = selected_row(m, main)
        if now == row:
            return
        m.screen.keys("Down" if now is None or now < row else "Up")
        time.sleep(0.3)
    m.shot("lost-row")
    fail("the selection did not reach the tree's row %d (it is on %r)" % (row, selected_row(m, main)))


SAVE_DATA = "שמירת נתונים"
# The tops of the copy window's choices in its frame: the query's replace box, the table's two
# options (replace all the data, add to it).
REPLACE_OBJECT, REPLACE_DATA, APPEND_DATA = 300, 630, 930


def paste_query(m, owner=None, replace=False, title=SAVE_QUERY, choice=None, name=None, shot="copy-window"):
    """Ctrl+V on the selected folder: the copy window of a query (or of a table's data, by its
    title), text typed after its proposed owner and after its proposed name when given, its replace
    box (or the data choice at that top) clicked when asked, Save by its access key."""
    m.screen.keys("ctrl+v")
    window = m.window(title)
    m.screen.xdotool("windowfocus", "--sync", window[0])
    time.sleep(0.5)
    if owner is not None:
        m.screen.type(owner)  # after the owner proposed, where the cursor stands
    if name is not None:
        m.screen.click(window[1] + twips(120 + 3480) - 10, window[2] + twips(1800 + 157))
        m.screen.keys("End")
        m.screen.type(name)
    if replace:
        choice = REPLACE_OBJECT
    if choice is not None:
        m.screen.click(window[1] + twips(240 + 4680) - 8, window[2] + twips(2700 + choice + 127))
        time.sleep(0.5)
    m.shot(shot, window)
    m.screen.keys("alt+hebrew_shin")
    m.gone(title)
    m.settle()


def paste_data(m, shot, choice=None, name=None):
    """Ctrl+V of a table on the selected folder through the data copy window (paste_query); the copy
    done, no box is left up."""
    paste_query(m, title=SAVE_DATA, choice=choice, name=name, shot="data-window-" + shot)
    m.gone(SAVE_DATA)
    m.settle()
    if shown_windows(m) != [main_title(m)]:
        m.shot("box-" + shot)
        fail("the %s copy showed %r" % (shot, shown_windows(m)), m.log_text())


def derby_copy(m):
    """Copy and paste of a saved query between the sample server and Derby through the window: the
    copy arrives in Derby's catalogue as the sample server holds it; pasted again onto the object
    that is there now, a box says so (and the server keeps one object); ticked to replace, it goes
    through; and the Derby object pasted back into the sample server under another owner is there."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    try:
        main = start_on_derby(m, derby, "ANNA", "anna-pw")
        # Rows: the program, the favourites, the servers, Derby and its six folders, the sample server.
        open_sample_beside_derby(m, main)
        time.sleep(4)
        # Its queries, nine rows down (the table editor's forms open with their three owners), their
        # owner Q, its first query; Ctrl+C; then Derby's queries.
        go_to_row(m, main, 19)
        m.screen.keys("Left")
        time.sleep(3)
        go_to_row(m, main, 20)
        m.screen.keys("Left")
        time.sleep(3)
        go_to_row(m, main, 21)
        m.shot("copy-source", main)
        m.screen.keys("ctrl+c")
        go_to_row(m, main, 9)
        paste_query(m)
        query = "SELECT OWNER, NAME, LENGTH(\"TEXT\") FROM VYKWIN.OBJECTS"
        copied = derby.sql("ANNA", "anna-pw", query)
        sample = os.path.join(m.home, "vykwin", "servers", "SAMPLE.db")
        with sqlite3.connect("file:%s?mode=ro" % sample, uri=True) as db:
            length = db.execute("SELECT LENGTH(TEXT) FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND NAME = 'ADD_NOTE'"
                                ).fetchall()
        row = [line.split("|") for line in copied.splitlines() if "ADD_NOTE" in line]
        if len(row) != 1 or [c.strip() for c in row[0]] != ["Q", "ADD_NOTE", str(length[0][0])]:
            fail("Derby's catalogue does not hold the copy as the sample server has it", copied, m.log_text())
        m.shot("copied", main)

        # Derby's queries again (the copy shows its owner and the copy under them), pasted once more.
        go_to_row(m, main, 9)
        paste_query(m)
        if not wait_for(lambda: len(m.screen.windows("Brevona")) == 2, 30):
            m.shot("no-box")
            fail("a copy onto the object that is there showed no box", m.log_text())
        box = m.screen.windows("Brevona")[1]
        image = pixels(m.shot("copy-exists", box))
        if dark(image, 0, 0, box[3], box[4] // 2) < 200 or colours(image, box[3] - 60, 0, 60, box[4] // 2) < 4:
            fail("the box shows no message and no icon")
        m.screen.keys("Return")
        if not wait_for(lambda: len(m.screen.windows("Brevona")) == 1, 30):
            fail("the box did not close on Enter")
        if derby.sql("ANNA", "anna-pw", query).count("ADD_NOTE") != 1:
            fail("the refused copy changed Derby's catalogue", derby.sql("ANNA", "anna-pw", query))
        paste_query(m, replace=True)
        if shown_windows(m) != [main_title(m)]:
            m.shot("replace-box")
            fail("the replacing copy showed %r" % shown_windows(m), m.log_text())

        # Back: Derby's copy, under its owner's row, to the sample server's queries.
        go_to_row(m, main, 11)
        m.screen.keys("ctrl+c")
        go_to_row(m, main, 21)
        paste_query(m, owner="BACK")  # the owner QBACK
        with sqlite3.connect("file:%s?mode=ro" % sample, uri=True) as db:
            back = db.execute("SELECT TEXT FROM VYKWIN_OBJECTS WHERE OWNER = 'QBACK' AND NAME = 'ADD_NOTE'").fetchall()
            original = db.execute("SELECT TEXT FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND NAME = 'ADD_NOTE'").fetchall()
        if not back or back != original:
            fail("the copy from Derby did not reach the sample server whole: %r" % back, m.log_text())
        m.shot("copied-back", main)
        m.exit(main)
    finally:
        derby.stop()
    print("the query went to Derby and back; the copy onto the object there was refused with a box")


def derby_schedule(m):
    """A report of the Derby server fired by the schedule with nobody there: ANNA keeps her sign-on
    as she opens the server in the window, adds a once-only job on the report's Scheduling tab, and
    `vyksched --at` runs it; its output holds the table's rows as Derby's ij reads them."""
    from scheduling_tab import FakeCron, schedule_once
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    cron = None
    try:
        rows = [("bolt", 5), ("nut", 12), ("gear", 30)]
        made = derby.sql("ANNA", "anna-pw", "CREATE TABLE STOCK (ITEM VARCHAR(20) NOT NULL, QTY INTEGER)",
                         "INSERT INTO STOCK VALUES " + ", ".join("('%s', %d)" % r for r in rows))
        if "3 rows inserted" not in made:
            fail("the table cannot be made on Derby", made)
        list_derby(m, derby)
        output = os.path.join(m.root, "out", "stock.txt")
        os.makedirs(os.path.dirname(output))
        m.import_favourite(os.path.join(m.root, "stock.vkf"),
                           [("Description", "Stock"), ("Server", "DERBY"), ("Query", "ANNA.STOCK"), ("IsTable", "True"),
                            ("UseForm", "1"), ("Application", "NotePad"), ("bUseFile", "1"), ("FileLocation", output),
                            ("OverWrite", "1"), ("bViewFile", "0")])
        cron = FakeCron(m.root)
        main = m.start(path=cron.bin)
        m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
        time.sleep(1)
        main = m.screen.windows("Brevona")[0]
        # The favourites show their report, so the server is a row further down.
        open_derby(m, main, "ANNA", "anna-pw", keep=True, rows=3)
        go_to_row(m, main, 2)  # the report, under the favourites
        try:
            minutes = schedule_once(m.screen, lambda: properties(m, main, "Stock"), cron, m.window, m.gone, m.home,
                                    "Stock")
        except AssertionError as error:
            fail(str(error), m.log_text())
        m.exit(main)
        for minute in minutes:
            p = subprocess.run([os.path.join(BIN, "vyksched"), "--at", minute], env=m.env, capture_output=True,
                               timeout=240)
            if p.returncode != 0:
                fail("vyksched --at %s ended with %d" % (minute, p.returncode), p.stdout.decode(), p.stderr.decode())
        shown = read(output)
        for item, qty in rows:
            if not any(line.split()[:2] == [item, str(qty)] for line in shown.splitlines() if line.split()):
                fail("the scheduled run's output lacks the row %s %d: %r" % (item, qty, shown[:400]))
    finally:
        if cron is not None:
            cron.stop()
        derby.stop()
    print("the scheduled job ran the Derby report with the kept sign-on: %s" % output)



def catalogue_copies(m):
    """The objects of the favourites, keyed by their favourite keys: the query each one names."""
    path = SETTINGS + "Favorites\\"
    return {k: m.value(path + k, "Query") for k in m.subkeys(path[:-1]) if m.value(path + k, "Query")}


def make_tables(derby, *tables):
    """Tables made on Derby by ANNA (owners other than hers included: the server's own
    authorization is off), each with the rows given: {name: (columns, rows)}."""
    statements = []
    for table, (columns, rows) in tables:
        statements.append("CREATE TABLE %s (%s)" % (table, columns))
        if rows:
            statements.append("INSERT INTO %s VALUES %s" % (table, ", ".join(rows)))
    made = derby.sql("ANNA", "anna-pw", *statements)
    if "ERROR" in made:
        fail("the tables cannot be made on Derby", made)


def derby_filter(m):
    """The filter dialog on a Derby server's objects: opened with the owner ANNA and the names ST%,
    the tables folder holds ANNA's two tables whose names start so, neither her other one nor
    another owner's (the folder added to the favourites names what it held); in a second start
    the dialog from the View menu, answered with % for both, and a refresh of the server list
    all four."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    try:
        make_tables(derby, *[(t, ("N INTEGER", [])) for t in ("ANNA.STAFF", "ANNA.STOCK", "ANNA.ORDERS", "BEN.STORES")])
        list_derby(m, derby)
        main = m.start()
        m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
        time.sleep(1)
        main = m.screen.windows("Brevona")[0]
        open_derby(m, main, "ANNA", "anna-pw", owner="ANNA", name="st%")
        m.screen.xdotool("windowfocus", "--sync", main[0])
        time.sleep(1)
        # Derby's folders follow it, the tables first (their texts sort so).
        go_to_row(m, main, 4)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 5)
        m.screen.keys("Left")
        m.settle()
        m.shot("filtered", main)
        go_to_row(m, main, 4)
        m.menu(main, 0, "hebrew_mem")  # Report > add to the favourites
        m.settle()
        m.shot("filtered-added", main)
        m.exit(main)
        first = catalogue_copies(m)
        if sorted(first.values()) != ["ANNA.STAFF", "ANNA.STOCK"]:
            fail("the filtered tables folder held %r" % sorted(first.values()), m.log_text())
        if (m.value(SETTINGS + "UserInfo", "ObjectOwner"), m.value(SETTINGS + "UserInfo", "ObjectName")) != ("ANNA", "st%"):
            fail("the filter kept %r" % ((m.value(SETTINGS + "UserInfo", "ObjectOwner"),
                                          m.value(SETTINGS + "UserInfo", "ObjectName")),))

        # The second start: the favourites show the copied folder, so the server is a row lower.
        main = m.start()
        m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
        time.sleep(1)
        main = m.screen.windows("Brevona")[0]
        open_derby(m, main, "ANNA", "anna-pw", rows=3)
        m.screen.xdotool("windowfocus", "--sync", main[0])
        time.sleep(1)
        go_to_row(m, main, 4)
        m.menu(main, 2, "hebrew_mem")  # View > filter options
        answer_filter(m, "%", "%", shot="filter-menu")
        m.menu(main, 2, "hebrew_resh")  # View > refresh, on the server, asks the filter again
        answer_filter(m)
        m.settle()
        go_to_row(m, main, 5)
        m.shot("unfiltered", main)
        m.menu(main, 0, "hebrew_mem")
        m.settle()
        m.exit(main)
        second = {k: v for k, v in catalogue_copies(m).items() if k not in first}
        if sorted(second.values()) != ["ANNA.ORDERS", "ANNA.STAFF", "ANNA.STOCK", "BEN.STORES"]:
            fail("the tables folder with the filter opened held %r" % sorted(second.values()), m.log_text())
    finally:
        derby.stop()
    print("the filter on Derby's objects listed what it let through, and all once opened")


def open_sample_beside_derby(m, main):
    """The sample server, seven rows under Derby's (its six folders between), opened with OK."""
    go_to_row(m, main, 10)
    m.screen.keys("Left")
    answer_filter(m)
    m.settle()


def derby_rows(derby, query):
    """The rows ij prints for a query as ANNA, each a list of its trimmed columns."""
    out = derby.sql("ANNA", "anna-pw", query)
    lines = out.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if set(line.strip()) == {"-"}) + 1
    except StopIteration:
        return None
    rows = []
    for line in lines[start:]:
        if not line.strip() or re.match(r"^\d+ rows? selected", line.strip()):
            break
        rows.append([c.strip() for c in line.split("|")])
    return rows


def derby_table_copy(m):
    """A table of the sample server copied to Derby through the window: Ctrl+C on it and Ctrl+V on
    Derby's tables folder; the data window's choice left at adding to the data, the table is made on
    Derby with the sample server's rows; pasted again with adding, Derby holds them twice; pasted
    with replacing, once again. Derby's table pasted back onto the sample server under a new name
    holds the rows. No box comes up on the way."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    try:
        main = start_on_derby(m, derby, "ANNA", "anna-pw")
        open_sample_beside_derby(m, main)
        # Its tables folder, its owner MAIN, its first table CITIES.
        go_to_row(m, main, 11)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 12)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 13)
        m.shot("copy-source", main)
        m.screen.keys("ctrl+c")
        sample = os.path.join(m.home, "vykwin", "servers", "SAMPLE.db")
        with sqlite3.connect("file:%s?mode=ro" % sample, uri=True) as db:
            cities = [[str(a), b] for a, b in db.execute("SELECT ID, NAME FROM CITIES ORDER BY ID")]
        query = "SELECT ID, NAME FROM MAIN.CITIES ORDER BY ID, NAME"
        for step, choice, expected in (("first", None, cities),
                                       ("added", APPEND_DATA, sorted(cities * 2, key=lambda r: int(r[0]))),
                                       ("replaced", REPLACE_DATA, cities)):
            go_to_row(m, main, 4)  # Derby's tables
            paste_data(m, step, choice=choice)
            got = derby_rows(derby, query)
            if got != expected:
                fail("after the %s copy Derby holds %r, not %r" % (step, got, expected), m.log_text())
            m.shot("copied-" + step, main)

        # Back: Derby's copy (its owner MAIN and the table under Derby's tables) to the sample
        # server's tables (six rows under Derby's, the server between) as a new table.
        go_to_row(m, main, 6)
        m.screen.keys("ctrl+c")
        go_to_row(m, main, 13)
        paste_data(m, "back", name="BACK")
        m.shot("copied-back", main)
        m.exit(main)
        with sqlite3.connect("file:%s?mode=ro" % sample, uri=True) as db:
            back = [[str(a), b] for a, b in db.execute("SELECT ID, NAME FROM CITIESBACK ORDER BY ID")]
        if back != cities:
            fail("the copy from Derby reached the sample server as %r" % back)
    finally:
        derby.stop()
    print("the sample server's table reached Derby whole, added to and replaced through the window, and came back")


def derby_save_table(m):
    """Data saved as a table on Derby itself: Ctrl+C on a Derby table, Ctrl+V on Derby's tables
    folder, a new name typed after the proposed one; the new table holds the rows with their types
    (decimal scale, dates, texts), read back with ij."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    try:
        make_tables(derby, ("ANNA.STOCK", ("ITEM VARCHAR(20) NOT NULL, QTY INTEGER, PRICE DECIMAL(9, 3), SEEN DATE",
                                          ["('bolt', 5, 0.125, '2026-01-31')", "('nut', NULL, 12.500, '1999-12-31')",
                                           "('gear wheel', 30, -7.001, NULL)"])))
        main = start_on_derby(m, derby, "ANNA", "anna-pw")
        go_to_row(m, main, 4)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 5)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 6)  # ANNA's STOCK
        m.shot("save-source", main)
        m.screen.keys("ctrl+c")
        go_to_row(m, main, 4)
        paste_data(m, "save", name="COPY")
        m.shot("saved", main)
        m.exit(main)
        original = derby_rows(derby, "SELECT * FROM ANNA.STOCK ORDER BY ITEM")
        saved = derby_rows(derby, "SELECT * FROM ANNA.STOCKCOPY ORDER BY ITEM")
        if not original or saved != original:
            fail("the saved table holds %r, not %r" % (saved, original), m.log_text())
        types = derby_rows(derby, "SELECT C.COLUMNNAME, CAST(C.COLUMNDATATYPE AS VARCHAR(40)) FROM SYS.SYSCOLUMNS C "
                                  "JOIN SYS.SYSTABLES T ON T.TABLEID = C.REFERENCEID WHERE T.TABLENAME = 'STOCKCOPY' "
                                  "ORDER BY C.COLUMNNUMBER")
        kinds = [t[1].split("(")[0].split()[0] for t in types or []]
        if kinds[1:] != ["INTEGER", "DECIMAL", "DATE"] or "DECIMAL(9,3)" not in types[2][1].replace(" ", ""):
            fail("the saved table's columns are %r" % types)
    finally:
        derby.stop()
    print("a Derby table was saved as a new table on Derby with its rows and types")


def answer_box(m, key, shot):
    """The program's message box over the main window, once up, answered with a key."""
    if not wait_for(lambda: len(m.screen.windows("Brevona")) == 2, 30):
        m.shot("no-" + shot)
        fail("no box came up (%s)" % shot, m.log_text())
    box = m.screen.windows("Brevona")[1]
    m.screen.xdotool("windowfocus", "--sync", box[0])
    m.screen.wait_drawn(box[1:], time.time() + 30)
    m.shot(shot, box)
    m.screen.keys(key)
    if not wait_for(lambda: box[0] not in [w[0] for w in m.screen.windows("Brevona")], 30):
        m.shot("still-" + shot)
        fail("the box did not close (%s)" % shot, m.log_text())
    m.settle()


def derby_delete(m):
    """Deleting objects of a Derby server from the tree, with Edit > Delete: a saved query (the
    question answered No keeps it, Yes removes it from Derby's catalogue table and leaves its
    neighbour) and a table (Yes drops it on Derby; the other table stays)."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    try:
        make_tables(derby, ("ANNA.OLDSTOCK", ("N INTEGER", ["(1)"])), ("ANNA.STOCK", ("N INTEGER", ["(2)"])),
                    # The catalogue as the product keeps it on a server, with two of ANNA's queries.
                    ("VYKWIN.OBJECTS", ("OWNER VARCHAR(128) NOT NULL, NAME VARCHAR(128) NOT NULL, TYPE INTEGER NOT NULL, "
                                        "\"COMMENT\" VARCHAR(254) NOT NULL DEFAULT '', \"TEXT\" VARCHAR(32672) NOT NULL "
                                        "DEFAULT '', VARIABLES VARCHAR(4000) NOT NULL DEFAULT '', "
                                        "PRIMARY KEY (OWNER, NAME, TYPE)",
                                        ["('ANNA', 'KEEP_Q', 2048, '', 'SELECT * FROM ANNA.STOCK', '')",
                                         "('ANNA', 'OLD_Q', 2048, '', 'SELECT * FROM ANNA.OLDSTOCK', '')"])))
        objects = "SELECT OWNER, NAME FROM VYKWIN.OBJECTS ORDER BY NAME"
        tables = ("SELECT T.TABLENAME FROM SYS.SYSTABLES T JOIN SYS.SYSSCHEMAS S ON S.SCHEMAID = T.SCHEMAID "
                  "WHERE S.SCHEMANAME = 'ANNA' ORDER BY 1")
        main = start_on_derby(m, derby, "ANNA", "anna-pw")
        # The queries, the last of Derby's folders; their owner ANNA; her second query, OLD_Q.
        go_to_row(m, main, 9)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 10)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 12)
        m.shot("query-selected", main)
        m.menu(main, 1, "hebrew_mem")  # Edit > Delete
        answer_box(m, "Escape", "delete-query-no")
        if derby_rows(derby, objects) != [["ANNA", "KEEP_Q"], ["ANNA", "OLD_Q"]]:
            fail("the delete answered No changed Derby's catalogue: %r" % derby_rows(derby, objects))
        go_to_row(m, main, 12)
        m.menu(main, 1, "hebrew_mem")
        answer_box(m, "Return", "delete-query-yes")
        answer_box(m, "Return", "query-deleted-box")  # the object was deleted from the server
        if derby_rows(derby, objects) != [["ANNA", "KEEP_Q"]]:
            fail("after the delete Derby's catalogue holds %r" % derby_rows(derby, objects), m.log_text())
        m.shot("query-deleted", main)

        # The tables, the first folder: ANNA's, OLDSTOCK first. With the deleted row gone no row
        # is selected, and the arrow keys move nothing: a click selects the folder.
        m.screen.click(*row(main, 4))
        go_to_row(m, main, 4)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 5)
        m.screen.keys("Left")
        m.settle()
        go_to_row(m, main, 6)
        m.shot("table-selected", main)
        m.menu(main, 1, "hebrew_mem")
        answer_box(m, "Return", "delete-table-yes")
        answer_box(m, "Return", "table-deleted-box")
        if derby_rows(derby, tables) != [["STOCK"]]:
            fail("after the delete ANNA's tables on Derby are %r" % derby_rows(derby, tables), m.log_text())
        if shown_windows(m) != [main_title(m)]:
            m.shot("delete-box")
            fail("the delete left %r up" % shown_windows(m), m.log_text())
        m.shot("table-deleted", main)
        m.exit(main)
    finally:
        derby.stop()
    print("a saved query and a table of Derby were deleted through the window, and only they")


STOCK_ROWS = [("bolt", 5), ("nut", 12), ("gear", 30)]


def stock_report(m, derby):
    """ANNA's table STOCK on Derby and her report of it, a favourite written to a text file
    (not shown); the machine folder lists Derby. The report's output file."""
    make_tables(derby, ("ANNA.STOCK", ("ITEM VARCHAR(20) NOT NULL, QTY INTEGER", ["('%s', %d)" % r for r in STOCK_ROWS])))
    list_derby(m, derby)
    output = os.path.join(m.root, "out", "stock.txt")
    os.makedirs(os.path.dirname(output))
    m.import_favourite(os.path.join(m.root, "stock.vkf"),
                       [("Description", "Stock"), ("Server", "DERBY"), ("Query", "ANNA.STOCK"), ("IsTable", "True"),
                        ("UseForm", "1"), ("Application", "NotePad"), ("bUseFile", "1"), ("FileLocation", output),
                        ("OverWrite", "1"), ("bViewFile", "0")])
    return output


def publish_stock(m, derby):
    """The report copied from ANNA's favourites (Ctrl+C) into Derby's public favourites (Ctrl+V)
    and the public favourites' changes saved from the Report menu; Derby's database then holds it.
    The main window, the public copy selected."""
    main = m.start()
    m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
    time.sleep(1)
    main = m.screen.windows("Brevona")[0]
    # The favourites show their report, so the server is a row further down, and its public
    # favourites the eighth row.
    open_derby(m, main, "ANNA", "anna-pw", rows=3)
    m.screen.xdotool("windowfocus", "--sync", main[0])
    time.sleep(1)
    go_to_row(m, main, 2)
    m.screen.keys("ctrl+c")
    go_to_row(m, main, 8)
    m.screen.keys("ctrl+v")
    m.settle()
    m.menu(main, 0, "hebrew_shin", "Return")  # save the public favourites' changes
    saved = lambda: "ANNA.STOCK" in derby.sql("ANNA", "anna-pw", "SELECT DATA FROM VYKBV.VYKBV_PF_NODES")  # noqa: E731
    if not wait_for(saved, 60):
        m.shot("not-published")
        fail("the report did not reach Derby's public folders",
             derby.sql("ANNA", "anna-pw", "SELECT * FROM VYKBV.VYKBV_PF_NODES"), m.log_text())
    m.settle()
    if shown_windows(m) != [main_title(m)]:
        m.shot("publish-box")
        fail("publishing the report showed %r" % shown_windows(m), m.log_text())
    go_to_row(m, main, 8)
    m.screen.keys("Left")
    m.settle()
    go_to_row(m, main, 9)
    m.shot("published", main)
    return main


def workstation(m, name, derby, user, password):
    """Another workstation: its own machine folder and display, Derby listed, the program started
    and Derby opened as the user, its public favourites expanded. The machine and main window."""
    os.makedirs(os.path.join(m.root, name))
    other = Machine(os.path.join(m.root, name))
    main = start_on_derby(other, derby, user, password)
    open_public(other, main)
    other.shot("public-" + user.lower(), main)
    return other, main


def run_public_report(m, main, output, shot):
    """Report > Run on the selected public report; whether its output came, with Derby's rows."""
    if os.path.exists(output):
        os.remove(output)
    m.menu(main, 0, "hebrew_he")
    came = wait_for(lambda: os.path.exists(output) and all(i in read(output) for i, _ in STOCK_ROWS), 60)
    m.settle()
    m.shot(shot, main)
    if not came:
        m.screen.keys("Escape")  # a disabled Run leaves its menu open
        time.sleep(0.5)
    if came:
        for item, qty in STOCK_ROWS:
            if not any(line.split()[:2] == [item, str(qty)] for line in read(output).splitlines()):
                fail("the public report's output lacks the row %s %d: %r" % (item, qty, read(output)[:400]))
    return came


def derby_publish(m):
    """A report published to Derby's public favourites through the window: its public copy, saved,
    is in Derby's database with its query and its server, and ANNA's other workstation (a machine
    folder of its own) retrieves it from there and runs it: the output holds Derby's rows."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    second = None
    try:
        output = stock_report(m, derby)
        main = publish_stock(m, derby)
        m.exit(main)
        second, main = workstation(m, "second", derby, "ANNA", "anna-pw")
        go_to_row(second, main, 8)  # the public copy, the first under the public root
        copies = [v for v in favourites(second).values() if v["Description"] == "Stock"]
        if len(copies) != 1 or copies[0]["Query"] != "ANNA.STOCK" or copies[0]["Server"] != "DERBY":
            fail("the other workstation retrieved %r" % copies, second.log_text())
        if not run_public_report(second, main, output, "ran"):
            fail("the public report did not run on the other workstation", second.log_text())
        second.exit(main)
    finally:
        if second is not None:
            second.stop()
        derby.stop()
    print("the report published to Derby was retrieved and run on another workstation")


def report_menu(m, main, shot):
    """The first menu (Report) opened on the selected node and shot, then closed with Escape: the
    ink of its Properties entry (the second) and of its Exit (the last), each drawn dark when
    enabled and grey when not. The entries are 22 pixels high."""
    before = set(m.shown())
    m.menu(main, 0)
    m.settle()
    opened = [w for w in m.screen.windows(pid=m.program.pid) if w[0] not in before]
    if not opened:
        fail("the Report menu did not open (%s)" % shot)
    menu = opened[0]
    image = pixels(m.shot(shot, menu))
    entries = menu[4] // 22
    ink = dark(image, 0, 22 + 2, menu[3], 18), dark(image, 0, 22 * (entries - 1) + 2, menu[3], 18)
    m.screen.keys("Escape")
    if not wait_for(lambda: menu[0] not in m.shown(), 30):
        fail("the Report menu did not close on Escape (%s)" % shot)
    m.refocus()
    return ink


def derby_rights(m):
    """Rights on a public report of Derby, granted on its Security tab and checked between
    workstations: ANNA publishes it, adds BEN with the read right only, and saves; Derby's rights
    table then holds BEN's read grant beside ANNA's ownership and no grant for CARL. On BEN's
    workstation the report comes with its query and runs; on CARL's it comes without them (only
    its place in the folder), Report > Properties is not enabled for it (the server grants him no
    administration of others' reports) and Run gives no output."""
    derby = Derby(m.root, {"ANNA": "anna-pw", "BEN": "ben-pw", "CARL": "carl-pw"})
    others = []
    try:
        output = stock_report(m, derby)
        # The users are known to the server once each has signed on.
        for user, password in (("BEN", "ben-pw"), ("CARL", "carl-pw")):
            other, main = workstation(m, user.lower(), derby, user, password)
            other.exit(main)
            others.append(other)
        main = publish_stock(m, derby)
        dialog = properties(m, main, "Stock")
        m.shot("properties", dialog)
        security_tab(m, dialog)
        # BEN chosen in the users' box, the server's users in order after ANNA, and added: he takes
        # the rights the boxes show (ANNA's, all three); the second box cleared leaves him the
        # first, read.
        m.screen.click(dialog[1] + twips(120 + 3600 + 1500), dialog[2] + twips(120 + 900 + 157))
        m.screen.keys("Down")
        time.sleep(0.5)
        m.shot("ben-chosen", dialog)
        m.screen.click(dialog[1] + twips(120 + 2160 + 667), dialog[2] + twips(120 + 885 + 172))
        time.sleep(0.5)
        m.screen.click(dialog[1] + twips(120 + 240 + 1815) - 8, dialog[2] + twips(120 + 2490 + 150))
        time.sleep(0.5)
        m.shot("ben-added", dialog)
        m.screen.click(dialog[1] + twips(6015 + 607), dialog[2] + twips(5145 + 187))  # OK
        m.gone("Stock")
        m.settle()
        m.menu(main, 0, "hebrew_shin", "Return")
        rights = "SELECT GRANTEE, R, W, M, OWNER FROM VYKBV.VYKBV_PF_RIGHTS WHERE NODEID <> ' ROOT' ORDER BY GRANTEE"
        expected = [["ANNA", "Y", "Y", "Y", "ANNA"], ["BEN", "Y", "N", "N", "ANNA"]]
        if not wait_for(lambda: derby_rows(derby, rights) == expected, 60):
            m.shot("not-granted")
            fail("Derby's rights on the report are %r" % derby_rows(derby, rights), m.log_text())
        if shown_windows(m) != [main_title(m)]:
            m.shot("grant-box")
            fail("saving the rights showed %r" % shown_windows(m), m.log_text())
        m.exit(main)

        ben, main = workstation(m, "ben-again", derby, "BEN", "ben-pw")
        others.append(ben)
        copies = [v for v in favourites(ben).values() if v["Description"] == "Stock"]
        if len(copies) != 1 or copies[0]["Query"] != "ANNA.STOCK":
            fail("BEN's workstation retrieved %r" % copies, ben.log_text())
        go_to_row(ben, main, 8)
        properties_ink, exit_ink = report_menu(ben, main, "ben-menu")
        if properties_ink < 20 or exit_ink < 20:
            fail("BEN, granted the read right, has Report > Properties drawn with %d dark pixels" % properties_ink)
        if not run_public_report(ben, main, output, "ben-ran"):
            fail("BEN, granted the read right, could not run the report", ben.log_text())
        ben.exit(main)

        carl, main = workstation(m, "carl-again", derby, "CARL", "carl-pw")
        others.append(carl)
        # CARL's public folder shows the report's name where it stands, and nothing of it.
        copies = [v for v in favourites(carl).values() if v["Description"] == "Stock"]
        if len(copies) != 1 or copies[0]["Query"] or copies[0]["Server"]:
            fail("CARL, granted nothing, retrieved %r" % copies, carl.log_text())
        go_to_row(carl, main, 8)
        properties_ink, exit_ink = report_menu(carl, main, "carl-menu")
        if exit_ink < 20:
            fail("CARL's Report menu shows no enabled Exit where it ends")
        if properties_ink:
            fail("CARL, granted nothing on the report, has Report > Properties enabled", carl.log_text())
        if run_public_report(carl, main, output, "carl-run"):
            fail("CARL, granted nothing, ran the report")
        carl.exit(main)
    finally:
        for other in others:
            other.stop()
        derby.stop()
    print("BEN, granted the read right on Derby, ran the public report; CARL could not")


def security_tab(m, dialog):
    """The properties dialog's Security tab, the second from the left of its row (the global
    variables' last); shown, its list holds the report's owner."""
    m.screen.click(dialog[1] + 172, dialog[2] + 19)
    m.settle()
    image = pixels(m.shot("security", dialog))
    # Its first row, the owner's, is selected: light text on the highlight.
    if not highlighted_rows(image, twips(120 + 2160), twips(6045)) or colours(
            image, twips(120 + 2160), twips(120 + 1320) + 20, twips(6045), 20) < 4:
        fail("the Security tab's list shows no user")


HIDE_SERVERS = "בחירת השרתים להסתרה"


def tree_lines(m, main, name):
    """How many rows the tree shows: down to the lowest one where text is painted, in its
    screenshot (the rows are ROW pixels high, the first one's middle 28 pixels down)."""
    image = pixels(m.shot(name, main))
    painted = [y for y in range(20, main[4] - 40) if dark(image, main[3] - 260, y, 250, 1) >= 3]
    return (max(painted) - 19) // ROW + 1 if painted else 0


def toggle_derby_hidden(m, main, shot):
    """View > the server filter: Derby, the first of its list (the servers sort by name), marked or
    cleared by a click on its box; OK. Whether its box showed a mark before OK."""
    # Its access key is also the first entry's, so the entry is clicked: the sixth of the menu.
    m.menu(main, 2)
    time.sleep(1)
    m.shot(shot + "-menu")
    m.screen.click(main[1] + main[3] - 190, main[2] + 31 + 5 * 22)
    dialog = m.window(HIDE_SERVERS)
    m.screen.wait_drawn(dialog[1:], time.time() + 30)
    m.screen.click(dialog[1] + twips(120 + 4455) - 14, dialog[2] + twips(420) + 9)
    time.sleep(0.5)
    m.screen.wait_drawn(dialog[1:], time.time() + 30)
    # The clicked row is the current one, drawn on the highlight; its box still shows its mark.
    marked = dark(pixels(m.shot(shot, dialog)), twips(120 + 4455) - 17, twips(420) + 2, 12, 12) >= 5
    m.screen.keys("Return")
    return marked


def new_public_folder(m, main, name):
    """A folder made in the selected public favourites from the tree's right-button menu, named at
    once."""
    public = highlighted_rows(pixels(m.shot("public-selected", main)), main[3] - 200, 180)
    if not public:
        fail("no row is selected on the public favourites")
    m.screen.click(main[1] + main[3] - 80, main[2] + public[len(public) // 2], 3)
    time.sleep(1)
    m.screen.keys("hebrew_taw")
    time.sleep(1)
    m.screen.type(name)
    m.screen.keys("Return")
    time.sleep(1)


def derby_hide(m):
    """Hiding and showing the Derby server with the server filter: hidden with a public folder made
    and not saved, the program asks, and Yes takes the folder to Derby's database before the server
    leaves the tree; the next start keeps it hidden (and its public copies gone from the
    settings); shown again, it is in the tree, opens, and its public favourites hold the folder."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    try:
        main = start_on_derby(m, derby, "ANNA", "anna-pw")
        open_public(m, main)
        new_public_folder(m, main, "Pending")
        shown = tree_lines(m, main, "before-hiding")
        pending = lambda: any(v["Description"] == "Pending" for v in favourites(m).values())  # noqa: E731
        if not pending():
            fail("the new public folder is not in the settings: %r" % favourites(m))
        if not toggle_derby_hidden(m, main, "hide-marked"):
            fail("the server marked to be hidden shows no mark in its box")
        if not wait_for(lambda: len(m.screen.windows("Brevona")) == 2, 30):
            m.shot("no-question")
            fail("hiding the server with an unsaved public folder asked nothing", m.log_text())
        m.shot("save-question", m.screen.windows("Brevona")[1])
        m.screen.keys("Return")  # Yes, the first button
        m.gone(HIDE_SERVERS)
        saved = lambda: "Pending" in derby.sql("ANNA", "anna-pw", "SELECT DATA FROM VYKBV.VYKBV_PF_NODES")  # noqa: E731
        if not wait_for(saved, 60):
            m.shot("not-saved")
            fail("the folder did not reach Derby before the server was hidden", m.log_text())
        m.settle()
        hidden = tree_lines(m, main, "hidden")
        if hidden != 5:  # the program, the favourites, the servers, the sample server, the recycle bin
            fail("with Derby hidden the tree shows %d rows (it showed %d)" % (hidden, shown))
        if shown_windows(m) != [main_title(m)]:
            m.shot("hide-box")
            fail("hiding the server left %r up" % shown_windows(m), m.log_text())
        if pending():
            fail("the hidden server's public folder stayed in the settings: %r" % favourites(m))
        m.exit(main)
        if m.value(SETTINGS + "Servers", "DERBY") != "-1":
            fail("the hidden server is kept as %r" % m.value(SETTINGS + "Servers", "DERBY"))

        main = m.start()
        m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
        time.sleep(1)
        main = m.screen.windows("Brevona")[0]
        if tree_lines(m, main, "second-start") != 5:
            fail("the next start shows the hidden server")
        if toggle_derby_hidden(m, main, "show-cleared"):
            fail("the server cleared to be shown still shows a mark in its box")
        m.gone(HIDE_SERVERS)
        m.settle()
        if tree_lines(m, main, "shown") != 6:
            fail("the server shown again is not in the tree")
        # Shown again, the server comes back at the end of the servers' list, after the sample server.
        open_derby(m, main, "ANNA", "anna-pw", rows=3)
        m.screen.xdotool("windowfocus", "--sync", main[0])
        time.sleep(1)
        open_public(m, main, 8)
        m.shot("public-again", main)
        if not pending():
            fail("the server shown again did not retrieve its public folder: %r" % favourites(m), m.log_text())
        m.exit(main)
        if m.value(SETTINGS + "Servers", "DERBY") != "0":
            fail("the server shown again is kept as %r" % m.value(SETTINGS + "Servers", "DERBY"))
    finally:
        derby.stop()
    print("Derby was hidden after its public folder was saved to it, and shown again with the folder")


PUBLIC_NOTE = "Ask Dana before changing the totals"
NOTE_WINDOW = "הערה לדו''ח"


def row(main, n):
    """The middle of the tree's n'th visible row (0 the first), at the right where its text is."""
    return main[1] + main[3] - 100, main[2] + 28 + 18 * n


def add_anna(m):
    """The sample server's account ANNA, made as the README says."""
    p = subprocess.run([os.path.join(BIN, "vykwin"), "/adduser", "SAMPLE", "ANNA"], env=m.env, input=b"anna-pw\n",
                       capture_output=True, timeout=120)
    if p.returncode != 0:
        fail("`vykwin /adduser SAMPLE ANNA` ended with %d" % p.returncode, p.stderr.decode())


def open_signed_on_server(m, main, down, shots=False):
    """Opens the sample server's node, down rows below the selected one, answering its filter
    dialog and then ANNA's sign-on prompts as typed (kept: no, the default)."""
    m.screen.keys(*(["Down"] * down + ["Left"]))
    m.window(FILTER)
    m.screen.keys("Return")
    m.gone(FILTER)
    shown = []
    for what, answer in (("user-id", "anna"), ("password", "anna-pw"), ("keep", None)):
        before = shown[-1][0] if shown else None
        if not wait_for(lambda: any(w[0] != before for w in m.screen.windows(SIGN_ON)), 90):
            m.shot("no-" + what)
            fail("the sign-on's %s prompt was not shown" % what, m.log_text())
        box = [w for w in m.screen.windows(SIGN_ON) if w[0] != before][0]
        # What is typed goes to the prompt once it has the keyboard and is drawn.
        if not m.screen.wait_focus(box[0]):
            m.shot("unfocused-" + what)
            fail("the sign-on's %s prompt did not take the keyboard" % what, m.log_text())
        m.screen.wait_drawn(box[1:], time.time() + 30)
        shown.append(box)
        if shots:
            m.shot("sign-on-" + what, box)
        if answer:
            m.screen.type(answer)
        m.screen.keys("Return")
    m.settle()


def public_rows():
    """The sample server's public-folder rows' data texts."""
    import glob
    servers = [f for f in glob.glob(os.path.join(MACHINE.home, "vykwin", "servers", "*"))
               if "SAMPLE" in os.path.basename(f).upper() and not f.endswith(("-wal", "-shm"))]
    if not servers:
        fail("no sample server database in the machine folder")
    with sqlite3.connect("file:%s?mode=ro" % servers[0], uri=True) as db:
        return [r[0] if isinstance(r[0], str) else bytes(r[0]).decode("utf-8", "replace")
                for r in db.execute("SELECT DATA FROM VYKBV_PF_NODES").fetchall()]


def large_window(m):
    main = m.start()
    m.screen.xdotool("windowsize", "--sync", main[0], 700, 700)
    time.sleep(1)
    return m.screen.windows("Brevona")[0]


def public_note(m):
    """A report copied into the sample server's public folders and saved there; its note opened from
    the View menu, written while the person clicks another row of the tree, and saved: the public
    folders' save takes it to the server, whose database holds it on the report's row, and the next
    start's note window, opened on the report, shows it."""
    add_anna(m)
    output = os.path.join(m.root, "out", "cities.txt")
    os.makedirs(os.path.dirname(output))
    m.import_favourite(os.path.join(m.root, "public.vkf"), cities_favourite(output))
    main = large_window(m)
    # Rows: the program, favourites, Cities, servers, SAMPLE; once open its folders, the table
    # editor's open with its three owners, and the public root the eleventh.
    open_signed_on_server(m, main, 3)
    m.screen.click(*row(main, 2))  # Cities
    m.screen.keys("ctrl+c")
    m.screen.click(*row(main, 11))  # the public root
    m.screen.keys("ctrl+v")
    time.sleep(3)
    m.shot("pasted", main)
    m.menu(main, 0, "hebrew_shin", "Return")  # the first menu's save of the public folders
    time.sleep(3)
    m.shot("saved", main)
    if not any("Cities" in r for r in public_rows()):
        fail("the copy was not saved to the server's public folders: %r" % public_rows(), m.log_text())
    m.screen.keys("Left")  # the public root, still selected, opens
    time.sleep(2)
    m.screen.click(*row(main, 12))  # the public copy of Cities
    m.shot("public-copy", main)
    m.menu(main, 2, "hebrew_ayin", "Return")  # View > the report's note
    note = m.window(NOTE_WINDOW)
    m.screen.type(PUBLIC_NOTE)
    # The note window stays open while the person goes on in the tree.
    m.screen.click(*row(main, 2))
    m.shot("other-row", main)
    m.screen.xdotool("windowactivate", "--sync", note[0])
    m.shot("note-typed", note)
    m.screen.keys("alt+hebrew_shin")  # the note's save
    m.gone(NOTE_WINDOW)
    m.menu(main, 0, "hebrew_shin", "Return")
    time.sleep(3)
    m.shot("note-saved", main)
    noted = [r for r in public_rows() if PUBLIC_NOTE in r]
    if len(noted) != 1 or "Cities" not in noted[0]:
        fail("the server's public rows hold the note %d time(s), not once on its report: %r" % (len(noted), noted))
    m.exit(main)

    main = large_window(m)
    open_signed_on_server(m, main, 3)
    m.screen.click(*row(main, 11))
    m.screen.keys("Left")  # the public root opens
    time.sleep(3)
    m.screen.click(*row(main, 12))
    m.menu(main, 2, "hebrew_ayin", "Return")
    note = m.window(NOTE_WINDOW)
    image = pixels(m.shot("note-again", note))
    m.shot("restart", main)
    text = (twips(120), twips(480), note[3] - twips(240), twips(1200))
    if dark(image, *text) < 100:
        fail("the note window after the restart shows no note")
    m.screen.keys("alt+hebrew_samech")  # Close
    m.gone(NOTE_WINDOW)
    m.exit(main)
    print("the note written after clicking another row went to its report on the server")


def note_label(m):
    """View > the report's note on a favourite: the window's label, right to left, is drawn whole,
    its first letter clear of the window's right edge and its end where the text box ends."""
    output = os.path.join(m.root, "out", "cities.txt")
    os.makedirs(os.path.dirname(output))
    m.import_favourite(os.path.join(m.root, "cities.vkf"), cities_favourite(output))
    main = large_window(m)
    m.screen.click(*row(main, 2))  # Cities
    m.settle()
    m.menu(main, 2, "hebrew_ayin", "Return")  # View > the report's note
    note = m.window(NOTE_WINDOW)
    m.settle()
    image = pixels(m.shot("note", note))
    label = (0, twips(60), note[3], twips(255))
    if dark(image, *label) < 20:
        fail("the note window's label shows no text")
    _, right = ink_span(image, *label, True)
    if right is None or right > note[3] - 4:
        fail("the label's first letter stands at the window's edge, cut (its ink ends at %r of %d)" % (right, note[3]))
    m.screen.keys("alt+hebrew_samech")  # Close
    m.gone(NOTE_WINDOW)
    m.exit(main)


def machine_cron_runs():
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as f:
                if f.read().strip() in ("cron", "crond"):
                    return True
        except OSError:
            pass
    return False


class OtherCron:
    """Whether a process named cron ran at any moment from its start to its stop: the service takes
    any for the daemon, so while the case's own is stopped, another case's cron on the same machine
    (a second test run beside this one) shows a running daemon."""

    def __init__(self):
        self.seen = False
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while not self.seen and not self._done.wait(0.1):
            self.seen = machine_cron_runs()

    def stop(self):
        self._done.set()
        self._thread.join()


def schedule_cron_stopped(m):
    """A report's Scheduling tab with cron installed but its daemon stopped: at once the tab shows
    the time a new job would start from, the box says why no job can be shown, the status text
    reads whole (its full stop at its end) and the tab's controls are disabled; cron started while
    the dialog is up, the dialog notices and the tab's Add button is enabled, with no reopening."""
    from scheduling_tab import FakeCron
    # The service takes any process named cron for the daemon, and this case runs alone (RUN_SERIAL),
    # so one found now is the machine's own: a stopped cron cannot be shown beside it.
    if machine_cron_runs():
        print("the machine's own cron daemon runs: the case needs a machine without one")
        sys.exit(77)
    output = os.path.join(m.root, "out", "cities.txt")
    os.makedirs(os.path.dirname(output))
    m.import_favourite(os.path.join(m.root, "cities.vkf"), cities_favourite(output))
    cron = FakeCron(m.root)
    cron.stop()
    other = OtherCron()
    try:
        main = m.start(path=cron.bin)
        m.screen.xdotool("windowsize", "--sync", main[0], 700, 600)
        time.sleep(1)
        main = m.screen.windows("Brevona")[0]
        m.screen.click(*row(main, 2))  # Cities
        m.settle()
        dialog = properties(m, main, "Cities")
        m.screen.click(dialog[1] + 226, dialog[2] + 19)  # its seventh tab, from the right
        # The box stands over the dialog, titled as the main window is.
        if not wait_for(lambda: len(m.screen.windows("Brevona")) == 2, 30):
            m.shot("no-box")
            fail("no box said why the tab has no jobs", m.log_text())
        m.settle()
        hours = (twips(120 + 600), twips(120 + 2625), twips(480), twips(255))
        # Inside the panels' frames.
        status = (twips(120 + 240) + 6, twips(120 + 4500) + 4, twips(7965) - 12, twips(285) - 8)
        add = (twips(120 + 6705), twips(120 + 2100), twips(1500), twips(345))
        m.shot("cron-stopped", dialog)
        m.screen.keys("Return")
        if not wait_for(lambda: len(m.screen.windows("Brevona")) == 1, 30):
            m.shot("box-still-there")
            fail("Enter did not answer the box")
        m.settle()
        answered = pixels(m.shot("cron-stopped-answered", dialog))
        if dark(answered, *hours) < 10:
            fail("the tab shows no time a new job would start from (see %s)" % os.path.join(SHOTS, "cron-stopped-answered.png"))
        if dark(answered, *status) < 30 or not full_stop_at_end(answered, *status):
            fail("the tab's status does not read whole (see %s)" % os.path.join(SHOTS, "cron-stopped-answered.png"))
        disabled = dark(answered, *add)
        other.stop()
        cron.daemon = subprocess.Popen([os.path.join(cron.bin, "cron"), "900"])
        if not wait_for(lambda: "vyksched" in cron.text(), 60):
            m.shot("cron-started")
            fail("the dialog did not notice cron start: the crontab holds %r" % cron.text(), m.log_text())
        # The start's own wait for the service rests the program before the tab is enabled: the
        # button is looked at until it is drawn enabled.
        if not wait_for(lambda: dark(pixels(m.shot("cron-started", dialog)), *add) > disabled, 60):
            fail("the tab's Add button stays disabled after cron started (see %s)" % os.path.join(SHOTS, "cron-started.png"))
        m.screen.click(dialog[1] + twips(6015 + 607), dialog[2] + twips(5145 + 187))  # the dialog's OK
        m.gone("Cities")
        m.exit(main)
    except SystemExit as e:
        other.stop()
        if e.code == 1 and other.seen:
            print("another cron daemon ran on the machine while the case's own was stopped: the case needs a machine without one")
            sys.exit(77)
        raise
    finally:
        cron.stop()


VARIABLE_PROMPT = "קלט משתנים"


def changed(a, b, least_rows=1):
    """The box (left, top, right, bottom) of the pixels that differ between two pictures of one
    size; None when none do. With `least_rows`, only columns where at least that many rows differ
    count: a letter changes several rows of its column, a grid line drawn a pixel lower only one."""
    width, height, rows_a = a
    rows_b = b[2]
    columns = {}
    for r in range(min(height, b[1])):
        if rows_a[r] == rows_b[r]:
            continue
        for c in range(width):
            if rows_a[r][3 * c:3 * c + 3] != rows_b[r][3 * c:3 * c + 3]:
                columns.setdefault(c, []).append(r)
    kept = {c: rs for c, rs in columns.items() if len(rs) >= least_rows}
    if not kept:
        return None
    return (min(kept), min(min(rs) for rs in kept.values()), max(kept), max(max(rs) for rs in kept.values()))


def import_orders(m):
    """A favourite "Orders" of the sample server's orders of a status, with two variables shown,
    and under it "Customers" of a city chosen from a fixed list."""
    output = os.path.join(m.root, "out")
    os.makedirs(output)
    common = [("Server", "SAMPLE"), ("UseForm", "1"), ("Application", "NotePad"), ("bUseFile", "1"),
              ("OverWrite", "1"), ("bViewFile", "0")]
    path = os.path.join(m.root, "orders.vkf")
    write_favourites(path, [
        [("Description", "Orders"), ("Query", "Q.ORDERS_BY_STATUS"), ("FileLocation", os.path.join(output, "o.txt")),
         ("VarName1", "&STATUS\n\nOPEN"), ("VarHide1", "0"), ("VarName2", "&MINQTY\n\n5"), ("VarHide2", "0")] + common,
        [("Description", "Customers"), ("Query", "Q.CUSTOMERS_IN_CITY"), ("FileLocation", os.path.join(output, "c.txt")),
         ("VarName1", "&CITY\n\n<List Value>"), ("VarHide1", "0"), ("0VarL1", "Haifa||Eilat||Ashdod"),
         ("VarL1chkUserAdd", "0")] + common])
    code, out = m.run(path)
    if code != 0:
        fail("importing the favourites ended with %d" % code, out)


def variables_tab(m):
    """The Variables tab of a report's properties, its grid read right to left: a click on a value
    cell opens the editor over that cell, so what the person types is painted there, between the
    hide column at the left and the name column at the right."""
    import_orders(m)
    main = m.start()
    m.screen.click(*row(main, 2))  # Orders
    dialog = properties(m, main, "Orders")
    m.settle()
    # The tabs in a row from the right, each as wide as its caption: the Variables tab, the fifth,
    # stands a little right of the row's middle.
    strip = (twips(120), twips(120), twips(8445))
    m.screen.click(dialog[1] + strip[0] + strip[2] * 55 // 100, dialog[2] + strip[1] + 10)
    m.settle()
    m.shot("variables", dialog)
    # The grid: at (1800, 840) twips inside the tabs, 6405 wide; a report's columns the name (two
    # fifths), the value (two fifths) and the hide switch (one fifth), from the right; rows of 240
    # twips under the headings.
    left, top, width = strip[0] + twips(1800), strip[1] + twips(840), twips(6405)
    m.screen.click(dialog[1] + left + width * 2 // 5, dialog[2] + top + twips(240) + twips(120))
    m.settle()
    before = pixels(m.shot("value-clicked", dialog))
    m.screen.type("WWW")
    m.settle()
    box = changed(before, pixels(m.shot("value-typed", dialog)), least_rows=2)
    if box is None:
        fail("typing in the Variables tab's value cell painted nothing (see %s)" % SHOTS, m.log_text())
    lo, hi = left + width // 5, left + width * 3 // 5
    if box[0] < lo - 6 or box[2] > hi + 6:
        fail("the text typed in the value cell was painted at x %d..%d, not inside the value column %d..%d (see %s)"
             % (box[0], box[2], lo, hi, SHOTS))
    m.screen.keys("Escape")
    m.settle()
    m.screen.keys("Escape")
    m.gone("Orders")
    m.exit(main)
    print("the Variables tab's editor opened over the clicked value cell")


def variable_prompt(m):
    """A report with two variables run from the tree: its prompt reads right to left, the value
    column at the left. A click on a value cell opens the editor over that cell, so what the
    person types is painted there and not over the name; Tab takes the editor down a row and
    Shift+Tab up one, as they read."""
    import_orders(m)
    main = m.start()
    m.screen.click(*row(main, 2))  # Orders, under the favourites
    m.menu(main, 0, "Down", "Return")  # the first menu's Run
    prompt = m.window(VARIABLE_PROMPT)
    m.settle()
    m.shot("prompt", prompt)
    # The grid: from (120, 240) twips, 350 twips narrower than the window; rows of 240 twips under
    # its heading row; two columns of half its width, the names at the right.
    left, top = prompt[1] + twips(120), prompt[2] + twips(240)
    middle = twips(120) + (prompt[3] - twips(350)) // 2
    band = lambda n: (top + twips(240) * n - prompt[2], top + twips(240) * (n + 1) - prompt[2])

    def typed_at(text, what):
        before = pixels(m.shot(what + "-before", prompt))
        m.screen.type(text)
        m.settle()
        after = pixels(m.shot(what, prompt))
        box = changed(before, after)
        if box is None:
            fail("typing %r in the prompt painted nothing (%s)" % (text, what), m.log_text())
        return box

    for n in (2, 1):
        m.screen.click(left + twips(600), top + twips(240) * n + twips(120))
    m.settle()
    box = typed_at("WWW", "typed-row-1")
    # The two columns meet at the middle, give or take the grid's frame and rounding.
    if box[2] > middle + 6:
        fail("the text typed in the value cell was painted over the name column: x %d..%d, the value column "
             "ends at %d (see %s)" % (box[0], box[2], middle, SHOTS))
    if not (band(1)[0] - 3 <= box[1] and box[3] <= band(1)[1] + 3):
        fail("the value cell's editor is not on the clicked row: y %d..%d, the row %r" % (box[1], box[3], band(1)))
    for key, n, what in (("Tab", 2, "tab"), ("shift+Tab", 1, "shift-tab"), ("Tab", 2, "tab-again")):
        m.screen.keys(key)
        m.settle()
        box = typed_at("7", what)
        if box[2] > middle + 6 or not (band(n)[0] - 3 <= box[1] and box[3] <= band(n)[1] + 3):
            fail("after %s the editor is not over row %d's value cell: changed x %d..%d, y %d..%d; the row %r, "
                 "the value column ends at %d (see %s)" % (key, n, box[0], box[2], box[1], box[3], band(n), middle, SHOTS))
    m.screen.keys("Escape")
    m.gone(VARIABLE_PROMPT)

    # A list variable's drop-down opens over its value cell too: the entry the Down key chooses
    # is painted there.
    m.screen.click(*row(main, 3))  # Customers
    m.menu(main, 0, "Down", "Return")
    prompt = m.window(VARIABLE_PROMPT)
    m.settle()
    m.screen.click(left + twips(600), top + twips(240) + twips(120))
    m.settle()
    before = pixels(m.shot("list-open", prompt))
    m.screen.keys("Down")
    m.settle()
    box = changed(before, pixels(m.shot("list-chosen", prompt)))
    if box is None or box[2] > middle + 6 or not (band(1)[0] - 3 <= box[1] and box[3] <= band(1)[1] + 6):
        fail("the list's drop-down is not over row 1's value cell: changed %r; the row %r, the value column "
             "ends at %d (see %s)" % (box, band(1), middle, SHOTS))
    m.screen.keys("Escape")
    m.gone(VARIABLE_PROMPT)
    m.exit(main)
    print("the prompt's editors opened over the clicked value cell and Tab and Shift+Tab moved them down and up")


def print_job(m):
    """A report whose output is the printer, run from the window, with margins that leave room for
    20 characters a line: the job the print layer keeps goes under the report's name, and its page
    holds every row whole, as a PDF reader reads it, the rows wider than the margins going on under
    themselves."""
    m.import_favourite(os.path.join(m.root, "printed.vkf"), [
        ("Description", "Sales"), ("Server", "SAMPLE"), ("Query", "Q.SALES_BY_CATEGORY"), ("UseForm", "1"),
        ("Application", "Printer"), ("sPrinter", "Default Printer"), ("iCopies", "1"), ("bPortLand", "0"),
        ("iTop", "0.5"), ("iBottom", "0.5"), ("iLeft", "3.3"), ("iRight", "3.3"), ("bPageLength", "2"),
        ("bPageWidth", "5"), ("iPagelength", "60"), ("iPageWidth", "60"), ("sFont", "Courier New"),
        ("iFontSize", "10"), ("bBold", "0"), ("bItalic", "0")])
    spool = os.path.join(m.home, "spool")
    main = m.start()
    m.screen.click(*row(main, 2))  # Sales, under the favourites
    m.menu(main, 0, "Down", "Return")  # the first menu's Run

    def printed():
        return sorted(os.path.join(d, f) for d, _, files in os.walk(spool) for f in files if f.endswith(".pdf"))

    if not wait_for(printed, 120):
        m.shot("not-printed", main)
        fail("the report's run left no printed document in %s" % spool, m.log_text())
    m.settle()
    m.shot("printed", main)
    m.exit(main)
    # A copy beside the screenshots, to look at.
    document = shutil.copy(printed()[0], os.path.join(SHOTS, "printed.pdf"))
    info = subprocess.run(["pdfinfo", document], capture_output=True, timeout=60).stdout.decode("utf-8", "replace")
    title = re.search(r"^Title:\s*(.*)$", info, re.M)
    if not title or title.group(1).strip() != "Q.SALES_BY_CATEGORY":
        fail("the print job's title is %r, not the report's name: %s" % (title.group(1) if title else None, info))
    text = subprocess.run(["pdftotext", "-raw", document, "-"], capture_output=True, timeout=60).stdout.decode()
    page = re.sub(r"\s+", "", text)
    db = sample_server(m.home)
    rows = db.execute("SELECT P.CATEGORY, SUM(O.QUANTITY), ROUND(SUM(O.QUANTITY * P.PRICE), 2) FROM ORDERS O "
                      "JOIN PRODUCTS P ON P.PROD_ID = O.PROD_ID WHERE O.STATUS <> 'CANCELED' GROUP BY P.CATEGORY "
                      "ORDER BY P.CATEGORY").fetchall()
    db.close()
    for category, units, value in rows:
        whole = "%s%d%d" % (category, units, int(value))
        if whole not in page:
            fail("the printed page lacks the row of %s whole (%s): %r" % (category, whole, text))
    if max(len(line) for line in text.splitlines()) > 20:
        fail("a printed row is wider than the 20 characters between the margins: %r" % text)
    print("the printed job %s is titled with the report's name and holds every row whole" % document)


SAVE_FORM, SAVE_PROCEDURE = "שמירת טופס", "שמירת פרוצדורה"


def sql_text(value):
    """A value as a string literal of Derby's SQL."""
    return "'" + value.replace("'", "''") + "'"


def catalogue_object(db, owner, name):
    """The sample server's catalogue row of an object: its type, comment and text."""
    rows = db.execute("SELECT TYPE, COMMENT, TEXT FROM VYKWIN_OBJECTS WHERE OWNER = ? AND NAME = ?",
                      (owner, name)).fetchall()
    return rows[0] if rows else None


def derby_holds(derby, owner, name, entry):
    """How many rows of Derby's catalogue hold the object as the sample server's row gives it: the
    same type, comment and text, character for character (the lengths too: Derby compares texts
    as if padded with blanks)."""
    kind, comment, body = entry
    rows = derby_rows(derby, "SELECT COUNT(*) FROM VYKWIN.OBJECTS WHERE OWNER = %s AND NAME = %s AND TYPE = %d "
                             "AND \"COMMENT\" = %s AND LENGTH(\"COMMENT\") = %d AND \"TEXT\" = %s "
                             "AND LENGTH(\"TEXT\") = %d"
                      % (sql_text(owner), sql_text(name), kind, sql_text(comment), len(comment), sql_text(body),
                         len(body)))
    return int(rows[0][0]) if rows else None


def copy_exists_box(m, main, title, shot):
    """Ctrl+V of the object on the selected folder where the object is already: the copy window's
    Save, then the program's box, with its message and its icon, closed with Enter."""
    paste_query(m, title=title, shot="copy-window-" + shot)
    answer_box(m, "Return", shot)
    image = pixels(os.path.join(SHOTS, shot + ".png"))
    width, height = image[0], image[1]
    if dark(image, 0, 0, width, height // 2) < 200 or colours(image, width - 60, 0, 60, height // 2) < 4:
        fail("the box of the copy onto the %s that is there shows no message and no icon" % shot)
    if shown_windows(m) != [main_title(m)]:
        m.shot("left-" + shot)
        fail("after the box of the %s copy the windows up are %r" % (shot, shown_windows(m)), m.log_text())


DERBY_OBJECTS = "SELECT OWNER, NAME, TYPE FROM VYKWIN.OBJECTS ORDER BY OWNER, NAME, TYPE"


def copy_to_derby(m, main, derby, source, target, title, what, name, entry, expected):
    """Ctrl+C on the sample server's object of owner Q in the tree's row source, Ctrl+V on Derby's
    folder of its kind in the row target, saved with no box: Derby's catalogue holds it as the
    sample server's row entry gives it. Pasted there once more, the box says it is there, and
    Derby's catalogue is then the expected rows (owner, name, type)."""
    go_to_row(m, main, source)
    m.shot(what + "-source", main)
    m.screen.keys("ctrl+c")
    go_to_row(m, main, target)
    paste_query(m, title=title, shot="copy-window-" + what)
    if shown_windows(m) != [main_title(m)]:
        m.shot(what + "-box")
        fail("the %s's copy showed %r" % (what, shown_windows(m)), m.log_text())
    if derby_holds(derby, "Q", name, entry) != 1:
        fail("Derby's catalogue does not hold the %s as the sample server has it" % what,
             derby.sql("ANNA", "anna-pw", "SELECT OWNER, NAME, TYPE, \"COMMENT\" FROM VYKWIN.OBJECTS"), m.log_text())
    m.shot(what + "-copied", main)
    go_to_row(m, main, target)
    copy_exists_box(m, main, title, what + "-exists")
    if derby_rows(derby, DERBY_OBJECTS) != expected:
        fail("the refused copy of the %s changed Derby's catalogue: %r" % (what, derby_rows(derby, DERBY_OBJECTS)))


def tree_row_band(image, main, n):
    """The pixels of the tree's n'th visible row (0 the first) in a shot of the main window, across
    its right half, where a row's expander, icon and text are drawn."""
    width, height, rows = image
    middle = 28 + ROW * n
    return [rows[y][3 * (width // 2):3 * (width - 20)] for y in range(middle - ROW // 2 + 1, middle + ROW // 2 - 1)]


def derby_forms(m):
    """A product form and a procedure of the sample server copied to Derby and back through the
    window: Ctrl+C on each and Ctrl+V on Derby's folder of its kind; Derby's catalogue then holds
    each as the sample server does (type, comment and text, read with ij); pasted again onto the
    object there, a box says so and Derby keeps one; ticked to replace, the form goes through; the
    form's new owner folder is drawn as a fill draws one; and Derby's two objects pasted back into
    the sample server under the owner QBACK are there whole."""
    derby = Derby(m.root, {"ANNA": "anna-pw"})
    sample = os.path.join(m.home, "vykwin", "servers", "SAMPLE.db")
    try:
        main = start_on_derby(m, derby, "ANNA", "anna-pw")
        # Rows: the program, the favourites, the servers, Derby (3) with its tables, product forms,
        # table editor's forms, public favourites, procedures and queries (4 to 9), the sample
        # server (10) with the same folders, its table editor's forms open on their three owners.
        open_sample_beside_derby(m, main)
        with sqlite3.connect("file:%s?mode=ro" % sample, uri=True) as db:
            form = catalogue_object(db, "Q", "CUSTOMER_REPORT")
            procedure = catalogue_object(db, "Q", "MONTHLY_ORDERS")
        if not form or not procedure or form[0] != 1024 or procedure[0] != 512:
            fail("the sample server lacks its form and procedure: %r %r" % (form, procedure))
        # Opened from the bottom up, so the rows above stay where they are: the procedures (18),
        # their owner Q and MONTHLY_ORDERS (20); then the product forms (12), their owner Q and
        # CUSTOMER_REPORT (14), which moves the procedure to 22.
        for row in (18, 19, 12, 13):
            go_to_row(m, main, row)
            m.screen.keys("Left")
            m.settle()
        # The form (14) to Derby's product forms (5): the copy then shows under them, its owner Q
        # (6) and the form (7), and the sample server is two rows lower, its procedure at 24.
        copy_to_derby(m, main, derby, 14, 5, SAVE_FORM, "form", "CUSTOMER_REPORT", form,
                      [["Q", "CUSTOMER_REPORT", "1024"]])
        go_to_row(m, main, 5)
        paste_query(m, replace=True, title=SAVE_FORM, shot="copy-window-form-replace")
        if shown_windows(m) != [main_title(m)]:
            m.shot("form-replace-box")
            fail("the replacing copy of the form showed %r" % shown_windows(m), m.log_text())
        if derby_holds(derby, "Q", "CUSTOMER_REPORT", form) != 1 or len(derby_rows(derby, DERBY_OBJECTS)) != 1:
            fail("after the replacing copy Derby holds %r" % derby_rows(derby, DERBY_OBJECTS), m.log_text())
        # The procedure (24) to Derby's procedures (10): their owner Q (11) and the copy (12); the
        # sample server's rows are two lower again, its product forms at 16, its procedures at 24.
        copy_to_derby(m, main, derby, 24, 10, SAVE_PROCEDURE, "procedure", "MONTHLY_ORDERS", procedure,
                      [["Q", "CUSTOMER_REPORT", "1024"], ["Q", "MONTHLY_ORDERS", "512"]])

        # Back, the lower one first: Derby's procedure to the sample server's procedures, then its
        # form to the sample server's product forms, each under the owner QBACK.
        for source, target, title, what in ((12, 24, SAVE_PROCEDURE, "procedure"), (7, 16, SAVE_FORM, "form")):
            go_to_row(m, main, source)
            m.screen.keys("ctrl+c")
            go_to_row(m, main, target)
            paste_query(m, owner="BACK", title=title, shot="copy-window-%s-back" % what)
            if shown_windows(m) != [main_title(m)]:
                m.shot("%s-back-box" % what)
                fail("the %s's copy back showed %r" % (what, shown_windows(m)), m.log_text())
        # Derby's owner Q of the pasted form (6) is drawn as the sample server's, which its fill
        # made (17: Derby's folders hold four rows more now), both open and neither selected.
        image = pixels(m.shot("copied-back", main))
        if dark(image, image[0] // 2, 28 + ROW * 6 - 8, image[0] // 2 - 20, 16) < 10:
            fail("the tree shows no owner folder under Derby's product forms")
        if tree_row_band(image, main, 6) != tree_row_band(image, main, 17):
            fail("the owner folder of the form pasted onto Derby is drawn unlike the sample server's")
        with sqlite3.connect("file:%s?mode=ro" % sample, uri=True) as db:
            back = (catalogue_object(db, "QBACK", "CUSTOMER_REPORT"), catalogue_object(db, "QBACK", "MONTHLY_ORDERS"))
        if back != (form, procedure):
            fail("the copies from Derby reached the sample server as %r" % (back,), m.log_text())
        m.exit(main)
    finally:
        derby.stop()
    print("the form and the procedure went to Derby whole and back; a copy onto one there was refused with a box")


CASES = {"import-note": import_note, "filter-escape": filter_escape, "maximise": maximise, "options": options,
         "save-as": save_as, "about": about, "new-folder": new_folder, "modal": modal, "opener": opener,
         "excel-opener": excel_opener, "general-tab": general_tab, "local-query": local_query, "sign-on": sign_on,
         "separate-process": separate_process, "no-viewer": no_viewer, "public-note": public_note,
         "variable-prompt": variable_prompt, "variables-tab": variables_tab, "print-job": print_job,
         "note-label": note_label, "schedule-cron-stopped": schedule_cron_stopped,
         "derby-public": derby_public, "derby-copy": derby_copy, "derby-schedule": derby_schedule, "derby-filter": derby_filter,
         "derby-hide": derby_hide, "derby-table-copy": derby_table_copy, "derby-save-table": derby_save_table,
         "derby-delete": derby_delete, "derby-publish": derby_publish, "derby-rights": derby_rights,
         "derby-forms": derby_forms}

if case == "--list":
    print(";".join(CASES))
    sys.exit(0)
if case not in CASES:
    fail("unknown case " + case)
shutil.rmtree(SHOTS, ignore_errors=True)
os.makedirs(SHOTS)
ROOT = tempfile.mkdtemp(prefix="vyk-desktop-%s-" % case)
MACHINE = None
try:
    MACHINE = Machine(ROOT)
    CASES[case](MACHINE)
finally:
    if MACHINE is not None:
        MACHINE.stop()
    shutil.rmtree(ROOT, ignore_errors=True)
