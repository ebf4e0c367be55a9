"""The chart viewer as a person meets it: started with a world on a private desktop (Xvfb, openbox)
it opens its frame window with the world drawn, its zoom tool on the toolbar zooms where the view
is clicked, Ctrl+P prints, and the window manager's close button ends it with status 0. Without a display it says
so and fails, unless it is given steps to work unattended. Screenshots go to
build/<preset>/gui/ombrel/.

    desktop_test.py <source dir> <build dir>"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(sys.argv[1], "examples", "tests"))
from xsession import Desktop  # noqa: E402

SOURCE, BUILD = sys.argv[1], sys.argv[2]
OMBREL = os.path.join(BUILD, "bin", "ombrel")
WORLD = os.path.join(SOURCE, "viewer", "ombrel", "examples", "museum.lum")
SHOTS = os.path.join(BUILD, "gui", "ombrel")
faults = []


def fault(text):
    print("FAULT: " + text)
    faults.append(text)


def read_png(path):
    """The pixels of a PNG the desktop wrote (8-bit RGB, filter 0 rows) as (width, height, bytes)."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack(">II", data[16:24])
    pos, idat = 8, b""
    while pos < len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    return width, height, b"".join(raw[r * stride + 1:(r + 1) * stride] for r in range(height))


def count(path, wanted):
    """How many pixels of the picture the test wanted(r, g, b) accepts."""
    _, _, pixels = read_png(path)
    return sum(1 for i in range(0, len(pixels), 3) if wanted(pixels[i], pixels[i + 1], pixels[i + 2]))


def red(r, g, b):
    return r > 180 and g < 90 and b < 90


def blue(r, g, b):
    return b > 180 and r < 90 and g < 130


def without_display(home):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["VYK_HOME"] = home
    p = subprocess.run([OMBREL, WORLD], env=env, capture_output=True, text=True, timeout=120)
    if p.returncode == 0:
        fault("without a display the viewer ended with 0, showing nothing")
    if "display" not in p.stderr:
        fault("without a display the viewer did not say why: %r" % p.stderr)
    picture = os.path.join(home, "view.png")
    p = subprocess.run([OMBREL, WORLD, "--png", picture], env=env, capture_output=True, text=True, timeout=120)
    if p.returncode != 0 or not os.path.exists(picture):
        fault("the unattended steps failed without a display: %d %r" % (p.returncode, p.stderr))


def on_desktop(home):
    desktop = Desktop(SHOTS)
    viewer = None
    try:
        env = dict(desktop.env, VYK_HOME=home)
        viewer = subprocess.Popen([OMBREL, WORLD], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        window = desktop.wait_window("museum.lum - Ombrel", 90)
        if window is None:
            desktop.shot("no-window")
            fault("no window \"museum.lum - Ombrel\" came up")
            return
        _, x, y, w, h = window
        # The view lies below the two toolbar rows (26 pixels each).
        view = (x, y + 52, w, h - 52)
        desktop.shot("window", (x, y, w, h))
        opened = desktop.shot("opened", view)
        reds, blues = count(opened, red), count(opened, blue)
        if reds < 2000 or blues < 2000:
            fault("the view does not show the world: %d red and %d blue pixels" % (reds, blues))
        # The navigation bar's Zoom in button: the buttons stand side by side in the second row,
        # each as wide as its caption (6 pixels a letter, two more for the check marks, 10 more).
        left = 0
        for caption in ("Reload", "Cancel", "Print", "Selection Tool", "Grab Canvas", "Pan"):
            left += (len(caption) + 2) * 6 + 10
        desktop.click(x + left + 20, y + 26 + 13)
        desktop.click(x + w // 2, y + 52 + (h - 52) // 2)
        time.sleep(1)
        zoomed = desktop.shot("zoomed", view)
        if count(zoomed, blue) <= blues * 1.5:
            fault("a click with the zoom tool did not zoom in: %d blue pixels before, %d after" %
                  (blues, count(zoomed, blue)))
        desktop.shot("desktop")
        # Ctrl+P, the frame's accelerator, prints the view to the default printer's spool folder.
        desktop.xdotool("windowactivate", "--sync", window[0])
        desktop.keys("ctrl+p")
        spool = os.path.join(home, "spool", "Printer")
        end = time.time() + 60
        while time.time() < end and not (os.path.isdir(spool) and any(n.endswith("-p1.png") for n in os.listdir(spool))):
            time.sleep(0.3)
        if not os.path.isdir(spool) or not any(n.endswith("-p1.png") for n in os.listdir(spool)):
            fault("Ctrl+P printed no page")
        # The window manager's close button at the title bar's right end.
        desktop.xdotool("windowactivate", "--sync", window[0])
        desktop.click(x + w - 10, y - 10)
        try:
            code = viewer.wait(60)
        except subprocess.TimeoutExpired:
            desktop.shot("still-there")
            fault("the viewer did not end when its window was closed")
            return
        if code != 0:
            fault("closed by its window's close button the viewer ended with %d: %s" %
                  (code, viewer.stdout.read().decode(errors="replace")))
    finally:
        if viewer is not None and viewer.poll() is None:
            viewer.kill()
            viewer.wait()
        desktop.stop()


def main():
    os.makedirs(SHOTS, exist_ok=True)
    with tempfile.TemporaryDirectory() as home:
        without_display(home)
        on_desktop(home)
    if faults:
        sys.exit(1)
    print("ok")


main()
