"""Where a test's runs of vykbv keep their error log: in the test's own machine folder, as a person
chooses a folder for it in Tools > Options, rather than beside the program in the build tree, where
every test and every run would share one file."""
import os
import sqlite3

OPTIONS = "Software\\Harbek\\Vyk for Windows\\Brevona\\GlobalOptions"
HKEY_CURRENT_USER = 2
REG_SZ = 1


def keep_error_log_in(home, folder=None):
    """Sets the Options' log folder in the registry store of machine folder home (to home itself
    unless folder is given). Call it while no program of that machine folder runs."""
    text = (folder or home).encode("utf-8")
    db = sqlite3.connect(os.path.join(home, "registry.sqlite"))
    try:
        with db:
            key = HKEY_CURRENT_USER
            for part in OPTIONS.split("\\"):
                fold = part.upper().encode("utf-8")
                row = db.execute("SELECT id FROM keys WHERE parent = ? AND fold = ?", (key, fold)).fetchone()
                if row is None:
                    key = db.execute("INSERT INTO keys(parent, name, fold) VALUES (?, ?, ?)",
                                     (key, part.encode("utf-8"), fold)).lastrowid
                else:
                    key = row[0]
            db.execute("INSERT OR REPLACE INTO vals(id, key, name, fold, type, data) VALUES "
                       "((SELECT id FROM vals WHERE key = ? AND fold = ?), ?, ?, ?, ?, ?)",
                       (key, b"ERRORFILEDIRECTORY", key, b"ErrorFileDirectory", b"ERRORFILEDIRECTORY", REG_SZ,
                        text + b"\0"))
    finally:
        db.close()
