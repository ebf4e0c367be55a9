"""A report's Scheduling tab driven as a person drives it, for the tests that start vykbv on a private
desktop: a crontab of the test's own for the "Schedule" service, and a once-only job added on the
tab of a report's properties dialog."""
import os
import subprocess
import time

from xsession import twips


class FakeCron:
    """A crontab program that keeps the crontab in the test's folder, first on PATH, and a process
    named cron meanwhile, so the service finds its daemon without touching the user's crontab."""

    def __init__(self, folder):
        self.store = os.path.join(folder, "crontab.txt")
        self.bin = os.path.join(folder, "fakebin")
        os.makedirs(self.bin)
        with open(os.path.join(self.bin, "crontab"), "w") as f:
            f.write("#!/bin/sh\nstore='%s'\n"
                    "if [ \"$1\" = -l ]; then\n"
                    "  [ -f \"$store\" ] || { echo \"no crontab for $USER\" >&2; exit 1; }\n"
                    "  cat \"$store\"; exit 0\nfi\n"
                    "if [ \"$1\" = - ]; then cat > \"$store\"; exit 0; fi\nexit 2\n" % self.store)
        os.chmod(os.path.join(self.bin, "crontab"), 0o700)
        os.symlink("/bin/sleep", os.path.join(self.bin, "cron"))
        self.daemon = subprocess.Popen([os.path.join(self.bin, "cron"), "900"])

    def path(self, env):
        return self.bin + ":" + env.get("PATH", "/usr/bin:/bin")

    def text(self):
        try:
            with open(self.store) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        self.daemon.kill()
        self.daemon.wait()


def button_row(window, width):
    """Where a property sheet's row of buttons, width pixels long, begins, and its middle line: the
    row stands 7 pixels from the window's right and bottom edges, its buttons 23 pixels high."""
    return window[1] + window[3] - 7 - width, window[2] + window[4] - 7 - 12


def schedule_once(screen, properties, cron, window, gone, home, title):
    """The report's properties dialog (`properties()` opens it, titled `title`), its Scheduling tab:
    the service starts, the time now is shown and the hour's spin bar moves it an hour on (a
    once-only job for later today, the tab's default); in the day's last hour the minutes' bar
    moves it a minute on. The job is added and the dialog closed with OK. The minutes the job may
    be due in ("yyyy-mm-dd hh:mm"), for `vyksched --at`; `window`, `gone` wait as the caller's do
    (and end the test when they fail)."""
    while time.strftime("%H:%M") >= "23:58":
        time.sleep(10)  # a minute on would be tomorrow
    late = time.strftime("%H") == "23"
    dialog = properties()
    opened = [time.localtime()]
    screen.click(dialog[1] + 226, dialog[2] + 19)  # its seventh tab, from the right
    end = time.time() + 60
    while time.time() < end and "vyksched" not in cron.text():
        time.sleep(0.5)
    time.sleep(2)
    opened.append(time.localtime())
    screen.shot("scheduling-tab", dialog[1:])
    line = [l for l in cron.text().splitlines() if "vyksched" in l]
    if not line or "VYK_HOME='%s'" % home not in line[0]:
        raise AssertionError("the tab did not start the Schedule service: the crontab holds %r" % cron.text())
    spin_top = 3000 if late else 2580  # the minutes' bar under the hours'
    screen.click(dialog[1] + twips(120 + 1080 + 120), dialog[2] + twips(120 + spin_top) + 5)  # its up arrow
    screen.click(dialog[1] + twips(120 + 6705 + 750), dialog[2] + twips(120 + 2100 + 172))  # Add
    notice = window("אבטחה עבור")
    screen.shot("account-notice", notice[1:])
    screen.click(notice[1] + twips(3795 + 607), notice[2] + twips(1125 + 187))  # its OK
    sheet = window("Scheduled Job")
    screen.shot("job-pages", sheet[1:])
    x, y = button_row(sheet, 3 * 75 + 2 * 6)
    screen.click(x + 37, y)  # OK, the first of OK, Cancel and Apply
    gone("Scheduled Job")
    screen.shot("job-added", dialog[1:])
    screen.click(dialog[1] + twips(6015 + 607), dialog[2] + twips(5145 + 187))  # the dialog's OK
    gone(title)
    return sorted({time.strftime("%Y-%m-%d ", t) +
                   ("%02d:%02d" % (t.tm_hour, t.tm_min + 1) if late else "%02d:%02d" % (t.tm_hour + 1, t.tm_min))
                   for t in opened})
