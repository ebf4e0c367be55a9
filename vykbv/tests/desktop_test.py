"""vykbv's dialogs as a person uses them on a desktop: a fresh machine folder set up only as the
README says (`vykwin /regserver`), then `vykbv` on a private display with a window manager, driven
with real clicks and keys (xdotool). What each path leaves is read where a person meets it again:
in the registry store after the program ended, in a second start, or in what the desktop's opener
was given.

    desktop_test.py CASE SOURCE BUILD

Cases: import-note, filter-escape, maximise, options, save-as, about, new-folder, modal, opener, excel-opener,
general-tab, local-query, sign-on. Screenshots go to BUILD/gui/desktop/CASE/."""
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

case, source, build = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, os.path.join(source, "examples", "tests"))
from vykmachine import fail, register, write_favourites  # noqa: E402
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
        try:
            self.screen = Desktop(SHOTS)
        except RuntimeError as error:
            # Now and then, with many displays coming up at once, openbox ends at its start with
            # status 1 and nothing said; a second display comes up.
            print("a second desktop, as the first did not come up: %s" % error)
            self.screen = Desktop(SHOTS)
        self.program = None
        self.log = None
        self.starts = 0

    def start(self, path=None):
        self.starts += 1
        env = dict(self.env, DISPLAY=self.screen.display)
        if path:
            env["PATH"] = path + ":" + env.get("PATH", "/usr/bin:/bin")
        self.log = open(os.path.join(SHOTS, "vykbv-%d.log" % self.starts), "w")
        self.program = subprocess.Popen([os.path.join(BIN, "vykbv")], env=env, stdout=self.log, stderr=self.log)
        main = self.window("Brevona")
        # The tree's rows come as the start-up fills them.
        time.sleep(1.5)
        self.screen.xdotool("windowfocus", "--sync", main[0])
        return self.screen.windows("Brevona")[0]

    def window(self, name, bound=90):
        w = self.screen.wait_window(name, bound)
        if not w:
            self.shot("missing")
            fail("no window %r was shown (see %s)" % (name, os.path.join(SHOTS, "missing.png")), self.log_text())
        return w

    def gone(self, name, bound=60):
        if not self.screen.wait_window(name, bound, gone=True):
            self.shot("still-there")
            fail("the window %r did not close" % name)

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
        self.screen.click(main[1] + main[3] - 14, main[2] + 10)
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
        if status != 0:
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
    time.sleep(0.5)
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
    time.sleep(3)  # the server's folders are listed
    m.screen.keys("Down", "Left")
    time.sleep(3)
    m.screen.keys("Down", "Left")
    time.sleep(3)
    m.screen.keys("Down")
    time.sleep(1)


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
    time.sleep(1)
    main = m.screen.windows("Brevona")[0]
    open_sample_tables(m, main)
    m.shot("table-selected", main)
    dialog = properties(m, main, "CITIES")
    m.screen.click(dialog[1] + 447, dialog[2] + 19)  # the third tab from the right, Output
    time.sleep(1)
    m.shot("output-tab", dialog)
    m.screen.click(dialog[1] + twips(120 + 1560 + 2220), dialog[2] + twips(120 + 540 + 157))
    time.sleep(0.5)
    m.screen.keys("Down", "Return")
    time.sleep(0.5)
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
    time.sleep(0.5)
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
    shown = len(m.screen.windows("Brevona"))  # the main window and the box
    m.screen.keys("F1")
    time.sleep(2)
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
    time.sleep(1)
    m.screen.keys("hebrew_taw")  # the menu's new folder, by its access key
    time.sleep(1)
    m.shot("editing", main)
    m.screen.type(FOLDER_NAME)
    m.screen.keys("Return")
    time.sleep(1)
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
    time.sleep(1)
    m.shot("editing-inner", main)
    m.screen.type(INNER_NAME)
    m.screen.keys("Return")
    time.sleep(1)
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
    time.sleep(1)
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
    time.sleep(1)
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
    time.sleep(1.5)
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
    time.sleep(2)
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
    favourites_file = os.path.join(m.root, "shown.vkf")
    entry = [("Description", "Cities"), ("Server", "SAMPLE"), ("Query", "MAIN.CITIES"), ("IsTable", "True"),
             ("UseForm", "1"), ("Application", "NotePad"), ("bUseFile", "1"), ("FileLocation", output),
             ("OverWrite", "1"), ("bViewFile", "1")]
    m.import_favourite(favourites_file, entry)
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
    time.sleep(1)
    main = m.screen.windows("Brevona")[0]
    m.screen.keys("Down", "Down", "Left")
    m.window(FILTER)
    m.screen.keys("Return")
    m.gone(FILTER)
    time.sleep(3)
    # The server's last folder, the queries, nine rows down (the table editor's forms open with
    # their three owners); its owner; the owner's second query.
    m.shot("server-open", main)
    for _ in range(9):
        m.screen.keys("Down")
        time.sleep(0.3)
    m.screen.keys("Left")
    time.sleep(3)
    m.screen.keys("Down", "Left")
    time.sleep(3)
    m.screen.keys("Down", "Down")
    time.sleep(1)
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
    time.sleep(1.5)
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
    p = subprocess.run([os.path.join(BIN, "vykwin"), "/adduser", "SAMPLE", "ANNA"], env=m.env, input=b"anna-pw\n",
                       capture_output=True, timeout=120)
    if p.returncode != 0:
        fail("`vykwin /adduser SAMPLE ANNA` ended with %d" % p.returncode, p.stderr.decode())
    main = m.start()
    m.screen.keys("Down", "Down", "Left")
    m.window(FILTER)  # the server's filter dialog comes first, answered with OK
    m.screen.keys("Return")
    m.gone(FILTER)
    shown = []
    for what, answer in (("user-id", "anna"), ("password", "anna-pw"), ("keep", None)):
        before = shown[-1][0] if shown else None
        if not wait_for(lambda: any(w[0] != before for w in m.screen.windows(SIGN_ON)), 90):
            m.shot("no-" + what)
            fail("the sign-on's %s prompt was not shown" % what, m.log_text())
        time.sleep(0.8)
        box = [w for w in m.screen.windows(SIGN_ON) if w[0] != before][0]
        shown.append(box)
        m.shot("sign-on-" + what, box)
        if answer:
            m.screen.type(answer)
        m.screen.keys("Return")
    time.sleep(3)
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
    m.program = subprocess.Popen([os.path.join(BIN, "vykbv"), favourites_file], env=dict(m.env, DISPLAY=m.screen.display),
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


CASES = {"import-note": import_note, "filter-escape": filter_escape, "maximise": maximise, "options": options,
         "save-as": save_as, "about": about, "new-folder": new_folder, "modal": modal, "opener": opener,
         "excel-opener": excel_opener, "general-tab": general_tab, "local-query": local_query, "sign-on": sign_on}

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
