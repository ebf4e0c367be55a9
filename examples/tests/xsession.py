"""A private X desktop for a test that drives vykbv's windows: Xvfb on a display number it finds free,
openbox on it, real input through xdotool, and screenshots as PNG files (read straight from the X
server through libX11, so no screenshot program is needed). Everything started here is stopped by
stop(), and each wait is bounded."""
import ctypes
import os
import re
import signal
import struct
import subprocess
import time
import zlib


def twips(n):
    """A place of a form's layout (twips) in pixels."""
    return n // 15


def first_line(read, process, timeout):
    """The first line the process writes on the pipe, stripped, and the pipe closed; "" when it
    writes none within the timeout or ends first."""
    said = b""
    end = time.time() + timeout
    os.set_blocking(read, False)
    while time.time() < end and not said.endswith(b"\n") and process.poll() is None:
        try:
            said += os.read(read, 256)
        except BlockingIOError:
            time.sleep(0.05)
    try:
        said += os.read(read, 256)  # what it wrote just before it ended
    except BlockingIOError:
        pass
    os.close(read)
    return said.decode().strip()


class Desktop:
    def __init__(self, folder, timeout=20):
        self.folder = folder
        self.processes = []
        self._x11 = None
        self.inputs = []  # the clicks and keys sent, latest last
        # Now and then, with many displays coming up and going at once, openbox ends as it starts,
        # finding no display; a while later another display comes up. What each try's X server and
        # openbox said goes with the error when none did.
        said = []
        for attempt in range(5):
            try:
                self._start(timeout)
                break
            except RuntimeError as e:
                said.append(str(e))
                if attempt == 4:
                    raise RuntimeError("; ".join(said)) from None
                time.sleep(1 + attempt)
        self._hebrew_keyboard()

    def _start(self, timeout):
        read, write = os.pipe()
        server_said = open(os.path.join(self.folder, "xvfb.log"), "w+")
        # Without the keyboard's repeat (-r): a key the server holds down for longer than its repeat
        # delay, as a loaded machine's scheduler may make it, would be pressed again and again (two
        # more Downs take a menu from Properties to Exit).
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-r", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=server_said,
                                start_new_session=True)
        server_said.close()
        os.close(write)
        self.processes.append(xvfb)
        number = first_line(read, xvfb, timeout)
        if not number:
            text = self._server_said(xvfb)
            self.stop()
            raise RuntimeError("Xvfb did not come up" + text)
        self.display = ":" + number
        x11 = self._lib()
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            text = self._server_said(xvfb)
            self.stop()
            raise RuntimeError("the X server of %s could not be reached%s" % (self.display, text))
        x11.XCloseDisplay(dpy)
        # What a program started on this desktop is given of it: the display, and a session bus
        # of its own, as a person's desktop has (the window system's accessibility bridge asks for
        # one at the first list or tree view).
        self.session = {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self._session_bus(timeout)}
        self.env = dict(os.environ, **self.session)
        # No session manager to talk to, and none of the user's own settings.
        said = open(os.path.join(self.folder, "openbox.log"), "w+")
        wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", self._manager_settings()],
                              env=dict(self.env, XDG_CONFIG_HOME="/nonexistent", XCOMPOSEFILE="/dev/null"),
                              stdout=said, stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(wm)
        # The window manager has taken the screen once it answers for its desktops.
        end = time.time() + timeout
        while time.time() < end and wm.poll() is None:
            code, out = self.xdotool("get_num_desktops")
            if code == 0 and out.strip():
                break
            time.sleep(0.2)
        else:
            server = self._server_said(xvfb)
            self.stop()
            said.seek(0)
            text = said.read().strip()
            said.close()
            raise RuntimeError("openbox did not take the screen of %s (status %s)%s%s"
                               % (self.display, wm.returncode, ": " + text if text else "", server))
        said.close()

    def _session_bus(self, timeout):
        """A private session bus's address (its daemon stopped by stop())."""
        read, write = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%d" % write],
                               pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        os.close(write)
        self.processes.append(bus)
        address = first_line(read, bus, timeout)
        if not address:
            status = bus.poll()
            self.stop()
            raise RuntimeError("the session bus did not come up (dbus-daemon %s)"
                               % ("running" if status is None else "ended with status %s" % status))
        return address

    def _server_said(self, xvfb):
        """Whether the X server still runs, and what it wrote, for an error."""
        state = "running" if xvfb.poll() is None else "ended with status %s" % xvfb.returncode
        with open(os.path.join(self.folder, "xvfb.log"), encoding="utf-8", errors="replace") as f:
            text = f.read().strip()
        return " (Xvfb %s%s)" % (state, ": " + text[-800:] if text else "")

    def _manager_settings(self):
        """The system's openbox settings without their key bindings, which no test uses. Every change
        of the keyboard's mapping (xdotool makes two for each key it has to bind first) has openbox
        take back and grab again each binding and read the locale's compose table again; with neither,
        the window manager no longer costs as much processor time as the program under test."""
        path = os.path.join(self.folder, "openbox-rc.xml")
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            settings = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(re.sub(r"<keybind\b.*?</keybind>", "", settings, flags=re.S))
        return path

    def _hebrew_keyboard(self):
        """Binds the Hebrew letters to keycodes the keyboard leaves empty. xdotool otherwise binds
        each letter it types to a scratch keycode for that one key and takes it back at once; on a
        loaded machine the program reads the key after the binding is gone, and it is lost."""
        x11 = self._lib()
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open " + self.display)
        try:
            low, high = ctypes.c_int(), ctypes.c_int()
            x11.XDisplayKeycodes(dpy, ctypes.byref(low), ctypes.byref(high))
            count = high.value - low.value + 1
            per = ctypes.c_int()
            table = x11.XGetKeyboardMapping(dpy, low.value, count, ctypes.byref(per))
            syms = ctypes.cast(table, ctypes.POINTER(ctypes.c_ulong))
            # Empty keycodes, then those of the media keys (XF86...), which no test presses.
            empty = [low.value + k for k in range(count)
                     if all(syms[k * per.value + j] == 0 or syms[k * per.value + j] >> 8 == 0x1008FF
                            for j in range(per.value))]
            x11.XFree(table)
            letters = list(range(0xCE0, 0xCFB))  # hebrew_aleph to hebrew_taw
            if len(empty) < len(letters):
                raise RuntimeError("the keyboard has %d free keycodes, not %d" % (len(empty), len(letters)))
            for code, sym in zip(empty, letters):
                one = (ctypes.c_ulong * 2)(sym, sym)
                x11.XChangeKeyboardMapping(dpy, code, 2, one, 1)
            x11.XSync(dpy, 0)
        finally:
            x11.XCloseDisplay(dpy)

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
        self.processes = []

    def xdotool(self, *args, timeout=15):
        p = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    def windows(self, name=None, pid=None):
        """The visible windows whose name holds name (or of the process pid), largest first, as (id,
        x, y, width, height): the inside of each window on the screen, asked of the X server itself
        (xdotool's geometry of a framed window counts the frame's title twice)."""
        criteria = ["--pid", str(pid)] if pid is not None else ["--name", name]
        code, out = self.xdotool("search", "--onlyvisible", *criteria)
        found = []
        x11 = self._lib()
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            return found
        try:
            root = x11.XDefaultRootWindow(dpy)
            for wid in out.split():
                attributes = _XWindowAttributes()
                if not x11.XGetWindowAttributes(dpy, int(wid), ctypes.byref(attributes)):
                    continue
                x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
                if not x11.XTranslateCoordinates(dpy, int(wid), root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                                 ctypes.byref(child)):
                    continue
                found.append((int(wid), x.value, y.value, attributes.width, attributes.height))
        finally:
            x11.XCloseDisplay(dpy)
        return sorted(found, key=lambda w: -w[3] * w[4])

    def wait_window(self, name, bound=60, gone=False, program=None):
        """The window once it is shown and its picture has settled (None when it was not shown
        within the bound, or the program, a process, ended first); with gone, True once no such
        window is shown."""
        end = time.time() + bound
        while time.time() < end and (program is None or program.poll() is None):
            found = self.windows(name)
            if gone and not found:
                return True
            if found and not gone:
                self.wait_drawn(found[0][1:], end)
                found = self.windows(name)
                if found:
                    return found[0]
            time.sleep(0.3)
        return None if not gone else False

    def wait_drawn(self, area, end):
        """Until two pictures of the area a moment apart are the same (or the time ends): what a
        window paints as it comes up has been painted."""
        before = None
        while time.time() < end:
            try:
                now = self.picture(area)
            except RuntimeError:
                return
            if now == before:
                return
            before = now
            time.sleep(0.15)

    def focused(self):
        """The window that has the keyboard (the client window it belongs to), 0 when none."""
        code, out = self.xdotool("getwindowfocus")
        return int(out.split()[0]) if code == 0 and out.split() else 0

    def wait_focus(self, wid, bound=60):
        """True once the window has the keyboard: keys sent before then reach the window that had it."""
        end = time.time() + bound
        while time.time() < end:
            if self.focused() == wid:
                return True
            time.sleep(0.2)
        return self.focused() == wid

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y)
        time.sleep(0.15)
        # Which window the pointer is over (a frame's or a client's), for a failure that follows.
        self.inputs.append("click %d at %s" % (button, self.xdotool("getmouselocation")[1].strip()))
        self.xdotool("click", button)
        time.sleep(0.4)

    def keys(self, *keys, delay=150):
        self.inputs.append("keys " + " ".join(keys))
        self.xdotool("key", "--delay", delay, *keys)
        time.sleep(0.4)

    def type(self, text):
        self.xdotool("type", "--delay", 60, text)
        time.sleep(0.3)

    def picture(self, area):
        """The raw pixels of x, y, width, height on the screen, to compare."""
        x11 = self._lib()
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open " + self.display)
        try:
            x, y, w, h = area
            image = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), x, y, w, h, 0xFFFFFFFF, 2)
            if not image:
                raise RuntimeError("no image of the screen")
            img = ctypes.cast(image, ctypes.POINTER(_XImage)).contents
            data = ctypes.string_at(img.data, img.bytes_per_line * h)
            x11.XDestroyImage(image)
            return data
        finally:
            x11.XCloseDisplay(dpy)

    def shot(self, name, area=None):
        """A PNG of the screen (or of x, y, width, height) in the folder; its path."""
        x11 = self._lib()
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open " + self.display)
        try:
            root = x11.XDefaultRootWindow(dpy)
            if area is None:
                area = (0, 0, x11.XDisplayWidth(dpy, 0), x11.XDisplayHeight(dpy, 0))
            x, y, w, h = area
            image = x11.XGetImage(dpy, root, x, y, w, h, 0xFFFFFFFF, 2)
            if not image:
                raise RuntimeError("no image of the screen")
            img = ctypes.cast(image, ctypes.POINTER(_XImage)).contents
            data = ctypes.string_at(img.data, img.bytes_per_line * h)
            rows = []
            for r in range(h):
                line = data[r * img.bytes_per_line:r * img.bytes_per_line + w * 4]
                rgb = bytearray(w * 3)
                rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
                rows.append(b"\0" + bytes(rgb))
        finally:
            x11.XCloseDisplay(dpy)
        path = os.path.join(self.folder, name + ".png")

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
        return path

    def _lib(self):
        if self._x11 is None:
            x11 = ctypes.CDLL("libX11.so.6")
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XDefaultRootWindow.restype = ctypes.c_ulong
            x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
            x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
            x11.XGetImage.restype = ctypes.c_void_p
            x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
            x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
            x11.XGetKeyboardMapping.restype = ctypes.c_void_p
            x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_void_p]
            x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                                   ctypes.c_int]
            x11.XFree.argtypes = [ctypes.c_void_p]
            x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            x11.XDestroyImage.argtypes = [ctypes.c_void_p]
            x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
            x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                  ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
            self._x11 = x11
        return self._x11


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("rest", ctypes.c_byte * 256)]
