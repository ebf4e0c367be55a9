"""What the tests that start the programs on a fresh machine folder share: the failure report, the
README's set-up step (`vykwin /regserver`), a favourites file of entries for `vykbv` to import, and
the sample server's database, read with sqlite3 as a person would."""
import glob
import os
import sqlite3
import subprocess
import sys


def fail(message, *logs):
    for log in logs:
        print(log)
    print("FAIL: " + message)
    sys.exit(1)



def leak_checker_crashed(text):
    """Whether a sanitized program's output shows the leak checker crashing in its own thread that
    stops the program's threads as the program ends ("Tracer caught signal"): the program then ends
    with 1 although it did all it was given and no leak was found. Says so when it did."""
    if "LeakSanitizer has encountered a fatal error" in text and "detected memory leaks" not in text:
        said = [line for line in text.splitlines() if "Tracer" in line or "LeakSanitizer" in line]
        print("the leak checker could not run at the program's end: %s" % said[0])
        return True
    return False


def register(bin_dir, env):
    """The README's set-up of a machine folder: the query product and every component."""
    p = subprocess.run([os.path.join(bin_dir, "vykwin"), "/regserver"], env=env, capture_output=True, timeout=240)
    if p.returncode != 0:
        fail("`vykwin /regserver` ended with %d" % p.returncode, p.stdout.decode(), p.stderr.decode())


def write_favourites(path, entries):
    """A favourites file of the entries (each a list of (name, value)), each under the favourites,
    that replaces what is there when imported."""
    body = []
    for n, entry in enumerate(entries, 1):
        body += ["Key", "++*??%d" % n]
        for name, value in entry:
            body += [name, value]
        body += ["Parent", "++FAV"]
    lines = ["Control VORP %d" % len(body), "Quillon Software", "OverWrite", "True"] + body
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


def sample_server(home):
    """The sample server's database in the machine folder, opened read-only."""
    for path in glob.glob(os.path.join(home, "**", "*"), recursive=True):
        if not os.path.isfile(path) or os.path.getsize(path) < 4096:
            continue
        with open(path, "rb") as f:
            if f.read(16) != b"SQLite format 3\x00":
                continue
        try:
            con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
            con.execute("SELECT COUNT(*) FROM ORDERS").fetchone()
            return con
        except sqlite3.Error:
            continue
    fail("no sample server database in the machine folder")
