"""The test run leaves the build's programs and libraries as it found them: every test keeps what it
writes in its own folders, never beside the programs, where a log or a settings file would be shared
by every test and every run.

    untouched_build_tree.py before BUILD    (the fixture's set-up: notes what bin/ and lib/ hold)
    untouched_build_tree.py after BUILD     (its clean-up, after every other test of the run)

"after" fails on an entry added, removed or changed (size, time, inode, kind or link target) since
"before", and on a test of the build tree that does not wait for this check (it could write after it
looked). The note is kept per ctest run (by ctest's process id), so two runs in one tree each compare
with their own start, and a run whose set-up did not note anything fails rather than passes."""
import json
import os
import subprocess
import sys

FIXTURE = "build_tree"
WATCHED = ("bin", "lib", "machine")
CHECKS = ("untouched_build_tree_before", "untouched_build_tree_after")


def entries(build):
    found = {}
    for top in WATCHED:
        root = os.path.join(build, top)
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                try:
                    st = os.lstat(path)
                except FileNotFoundError:
                    continue
                kind = "link" if os.path.islink(path) else "dir" if os.path.isdir(path) else "file"
                if kind == "dir":
                    found[os.path.relpath(path, build)] = [kind]
                    continue
                target = os.readlink(path) if kind == "link" else ""
                found[os.path.relpath(path, build)] = [kind, st.st_size, st.st_mtime_ns, st.st_ino, target]
    return found


def note_path(build):
    folder = os.path.join(build, "Testing", "Temporary")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, "untouched-build-tree-%d.json" % os.getppid())


def unguarded_tests(build):
    """The tests ctest knows here that do not require this check's fixture."""
    p = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, timeout=600)
    if p.returncode != 0:
        return ["(ctest could not list the tests: %s)" % p.stderr.decode(errors="replace").strip()]
    out = []
    for test in json.loads(p.stdout)["tests"]:
        if test["name"] in CHECKS:
            continue
        required = []
        for prop in test.get("properties", []):
            if prop["name"] == "FIXTURES_REQUIRED":
                required = prop["value"]
        if FIXTURE not in required:
            out.append(test["name"])
    return out


def main():
    mode, build = sys.argv[1], os.path.abspath(sys.argv[2])
    note = note_path(build)
    if mode == "before":
        with open(note, "w") as f:
            json.dump(entries(build), f)
        return 0
    try:
        with open(note) as f:
            before = json.load(f)
    except FileNotFoundError:
        print("FAIL: the run noted nothing of the build tree at its start (%s)" % note)
        return 1
    os.remove(note)
    after = entries(build)
    faults = []
    for name in sorted(set(before) | set(after)):
        if name not in before:
            faults.append("added:   " + name)
        elif name not in after:
            faults.append("removed: " + name)
        elif before[name] != after[name]:
            faults.append("changed: " + name)
    for name in unguarded_tests(build):
        faults.append("not waited for: the test %s may write after this check" % name)
    if faults:
        print("FAIL: the test run changed the build tree (%s):" % ", ".join(WATCHED))
        for line in faults:
            print("  " + line)
        return 1
    print("the build tree's %s are as the run found them (%d entries)" % (", ".join(WATCHED), len(after)))
    return 0


sys.exit(main())
