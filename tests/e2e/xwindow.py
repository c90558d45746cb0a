"""The program's main window on a virtual display, seen and driven as a user would, and the
program's process seen from /proc: its CPU time and resident memory."""
import os
import time
import unittest

from xsession import Program, XServer

FILL = 0x80FF0000
CLIENT = (649, 589)
IMAGE = (640, 480)
BUTTON_CENTRE = (56, 520)
# Label rectangles (left, top, right, bottom), widened by two rows for the line's full height.
LABEL1 = (144, 502, 481, 521)
LABEL2 = (144, 526, 473, 545)


class MainWindow:
    """The window titled `title` of `program` (an xsession.Program) on `server`."""

    def __init__(self, server, program, title="^Form1$"):
        self.server = server
        try:
            self.id = server.find_window(title)
        except AssertionError as missing:
            if program.process.poll() is None:
                windows = server.run("xwininfo", "-root", "-tree", check=False)
                raise AssertionError(f"{missing} on {server.display}, the program running; windows: {windows}")
            _, err = program.process.communicate(timeout=10)
            raise AssertionError(f"{missing}: the program ended with code {program.process.returncode}: {err}")
        self.left, self.top, *self.size = server.geometry(self.id)
        # Program runs the executable under `timeout`: the program is that process's one child.
        launcher = program.process.pid
        deadline = time.monotonic() + 10
        while True:
            with open(f"/proc/{launcher}/task/{launcher}/children") as listing:
                children = listing.read().split()
            if children:
                self.pid = int(children[0])
                break
            if time.monotonic() > deadline:
                raise AssertionError("the program has no process")
            time.sleep(0.05)

    def at(self, x, y):
        """Client coordinates to screen coordinates."""
        return self.left + x, self.top + y

    def shot(self):
        return self.server.screenshot()

    def background(self, image):
        return image.pixel(*self.at(645, 300))

    def labels(self, image):
        return [image.region(*self.at(*r[:2]), *self.at(*r[2:])) for r in (LABEL1, LABEL2)]

    def ink_width(self, image, rect):
        columns = image.ink_columns(*self.at(*rect[:2]), *self.at(*rect[2:]), self.background(image))
        return max(columns) - min(columns) + 1 if columns else 0

    def wait_for_labels_to_change(self, before, timeout=20):
        """The first screenshot on which both labels differ from `before`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            image = self.shot()
            now = self.labels(image)
            if now[0] != before[0] and now[1] != before[1]:
                return image
            time.sleep(0.1)
        raise AssertionError("the labels did not change")

    def click(self, x, y, button=1):
        self.server.run("xdotool", "mousemove", str(self.left + x), str(self.top + y), "click", str(button))

    def run_once(self):
        """Clicks the button and waits until the run has shown its lines; returns that screenshot.
        The window first comes to rest, so that its first paint is not taken for the run's."""
        self.wait_until_idle()
        before = self.labels(self.shot())
        self.click(*BUTTON_CENTRE)
        return self.wait_for_labels_to_change(before)

    def key(self, name):
        self.server.run("xdotool", "windowfocus", "--sync", str(self.id))
        self.server.run("xdotool", "key", name)

    def title(self):
        return self.server.run("xdotool", "getwindowname", str(self.id)).strip()

    def cpu_ticks(self):
        """User and system CPU time of the program so far, in clock ticks."""
        with open(f"/proc/{self.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def resident_kib(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS")

    def wait_until_idle(self, quiet=0.4, timeout=30):
        """Waits until the program has used no CPU for `quiet` seconds: its runs and repaints are over."""
        deadline = time.monotonic() + timeout
        last = self.cpu_ticks()
        quiet_since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.cpu_ticks()
            if now != last:
                last, quiet_since = now, time.monotonic()
            elif time.monotonic() - quiet_since >= quiet:
                return now
        raise AssertionError("the program did not come to rest")



class MainWindowCase(unittest.TestCase):
    """A test with the program (the executable named by $TARROWBY) up on a display of its own, its
    main window found; both are stopped when the test ends."""

    def setUp(self):
        self.server = XServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.program = Program(self.server, os.environ.get("TARROWBY", ""))
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow(self.server, self.program)
