"""The program's main window on a virtual display, seen and driven as a user would, and the
program's own process seen from /proc: its CPU time and resident memory."""
import itertools
import os
import re
import subprocess
import tempfile
import time
import unittest

from tarrowby_test.display import XServer, descends_from
from tarrowby_test.program import Program
from tarrowby_test.waiting import poll, settled, wait_for

# The form, in device-independent pixels: its client area, the image area, the button and the
# result lines (left, top, right, bottom; the lines widened by two rows for their full height).
CLIENT = (649, 589)
IMAGE = (640, 480)
BUTTON = (16, 496, 96, 545)
BUTTON_CENTRE = (56, 520)
LABEL1 = (144, 502, 481, 521)
LABEL2 = (144, 526, 473, 545)
# A spot between the image area and the client's right edge that shows the window's background.
BACKGROUND_SPOT = (645, 300)
# A spot on the image area, away from every control: where the pointer rests off the button.
AWAY = (320, 240)
FILL = 0x80FF0000
# The caption a run leaves: the work bitmap's row pitch in bytes.
RUN_CAPTION = "2560"


class MainWindow:
    """The window titled `title` of `program` (a Program) on `server`, at the screen's `scale`:
    the methods take the form's coordinates and scale them, but for `at`, which takes the
    screen's pixels relative to the client area."""

    def __init__(self, server, program, title="^Form1$", scale=1):
        self.server = server
        self.scale = scale
        try:
            self.id = server.find_window(title)
        except AssertionError as missing:
            if program.running():
                windows = server.run("xwininfo", "-root", "-tree", check=False)
                raise AssertionError(f"{missing} on {server.display}, the program running; windows: {windows}")
            _, err = program.process.communicate(timeout=10)
            raise AssertionError(f"{missing}: the program ended with code {program.process.returncode}: {err}")
        self.left, self.top, *self.size = server.geometry(self.id)
        self.pid = self._owner(program)

    def _owner(self, program):
        """The id of the process that made the window: the program itself, whatever runs it (timeout,
        env, prlimit, a debugger). The window names it (_NET_WM_PID); it must be one of the
        processes started for `program`."""
        named = re.search(r"= (\d+)", self.server.run("xprop", "-id", self.id, "_NET_WM_PID", check=False))
        owner = int(named.group(1)) if named else None
        if owner is None or not descends_from(owner, program.process.pid):
            raise AssertionError(f"the window names its process as {owner}, which the test did not start")
        return owner

    def at(self, x, y):
        """Client pixels to screen pixels."""
        return self.left + x, self.top + y

    def form_at(self, x, y):
        """The form's coordinates to screen pixels."""
        return self.at(round(x * self.scale), round(y * self.scale))

    def area(self, image, rect):
        """Pixels of a rectangle of the form, row by row."""
        return image.region(*self.form_at(*rect[:2]), *self.form_at(*rect[2:]))

    def shot(self):
        return self.server.screenshot()

    def settled_shot(self):
        """A screenshot once the window has stopped drawing: two grabs in a row alike."""
        return settled(self.shot, what="the window to stop drawing", key=lambda image: image.data)

    def background(self, image):
        return image.pixel(*self.form_at(*BACKGROUND_SPOT))

    def labels(self, image):
        return [self.area(image, rect) for rect in (LABEL1, LABEL2)]

    def button(self, image):
        return self.area(image, BUTTON)

    def ink_width(self, image, rect):
        columns = image.ink_columns(*self.form_at(*rect[:2]), *self.form_at(*rect[2:]), self.background(image))
        return max(columns) - min(columns) + 1 if columns else 0

    def wait_for_labels_to_change(self, before, timeout=20):
        """The first screenshot on which both labels differ from `before`."""
        def changed():
            image = self.shot()
            now = self.labels(image)
            return image if now[0] != before[0] and now[1] != before[1] else None
        return wait_for(changed, timeout, "both result lines changing")

    def click(self, x, y, button=1):
        """Clicks at the form's coordinates."""
        self.server.run("xdotool", "mousemove", *self.form_at(x, y), "click", button)

    def point(self, x, y):
        """Moves the pointer to the form's coordinates."""
        self.server.run("xdotool", "mousemove", *self.form_at(x, y))

    def run_once(self):
        """Clicks the button and waits until the run has shown its lines; returns that screenshot.
        The window has painted first, so that its first paint is not taken for the run's."""
        before = self.labels(self.painted_shot())
        self.click(*BUTTON_CENTRE)
        return self.wait_for_labels_to_change(before)

    def painted_shot(self):
        """A settled screenshot once the window has painted its lines (of text or of times)."""
        def painted():
            image = self.settled_shot()
            return image if self.ink_width(image, LABEL1) > 0 else None
        return wait_for(painted, 30, "the window painting its lines")

    def key(self, name):
        self.server.run("xdotool", "windowfocus", "--sync", self.id)
        self.server.run("xdotool", "key", name)

    def title(self):
        return self.server.run("xdotool", "getwindowname", self.id).strip()

    def wait_for_title(self, title, timeout=20):
        wait_for(lambda: self.title() == title, timeout, f"the caption {title!r}")

    def hover_looks(self):
        """(the button with the pointer off it, the button under the pointer), each once the
        window has shown it; the pointer is left off the button."""
        def changed_from(look, what):
            return wait_for(lambda: (lambda b: b if b != look else None)(self.button(self.settled_shot())), 20, what)
        self.point(*AWAY)
        away = self.button(self.painted_shot())
        self.point(*BUTTON_CENTRE)
        hot = changed_from(away, "the button lighting up under the pointer")
        self.point(*AWAY)
        away = changed_from(hot, "the button going back as the pointer leaves it")
        return away, hot

    def after_input(self, send, timeout=20):
        """Sends input by `send()` and returns a screenshot taken once the window has handled all
        of it. The proof is input that changes something: the pointer then moves onto the button,
        and the window handles events in order, so the button lit up under the pointer shows that
        all input before it has been handled. Should the input have started a run (which drops
        the input queued meanwhile, the pointer's move with it), the changed result lines end the
        wait instead."""
        away, hot = self.hover_looks()
        before = self.labels(self.shot())
        send()
        self.point(*BUTTON_CENTRE)

        def handled():
            image = self.shot()
            return image if self.button(image) == hot or self.labels(image) != before else None
        return wait_for(handled, timeout, "the button lighting up under the pointer after the input")

    def leave_button(self, away, timeout=30):
        """Moves the pointer off the button until the button looks `away` again (as `hover_looks`
        gave it), and returns that screenshot: the window handles its input in order, so all input
        sent before the last move has been handled by then. A run drops the moves queued during it:
        the pointer moves again, between two spots, until one is seen."""
        spots = [AWAY, (AWAY[0] + 40, AWAY[1])]
        deadline = time.monotonic() + timeout
        for turn in itertools.count():
            self.point(*spots[turn % 2])
            left = poll(lambda: (lambda image: image if self.button(image) == away else None)(self.shot()), 3)
            if left:
                return left
            if time.monotonic() > deadline:
                raise AssertionError(f"the button did not show the pointer leaving it within {timeout} s")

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


class CaptionLog:
    """Every caption the window is given, in the order the X server saw them, as xprop -spy writes
    them down: a run sets the caption at its end, even to the one it had, so each run adds one
    entry. Other clients' renames (xdotool set_window --name) are entries too, which mark a point
    in the log. Bounded in time; stopped by `stop` or its context."""

    def __init__(self, window, timeout=300):
        self.server = window.server
        self.window = window
        self.file = tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen(["timeout", str(timeout), "xprop", "-spy", "-id", str(window.id), "WM_NAME"],
                                        env=window.server.env, stdout=self.file, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        # The first entry, the caption as it is, shows the log has started.
        wait_for(self.entries, 10, "xprop watching the caption")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def entries(self):
        self.file.seek(0)
        return re.findall(r'^WM_NAME\([^)]*\) = "(.*)"$', self.file.read(), re.M)

    def mark(self, name, timeout=20):
        """Renames the window to `name` and returns the log's entries up to that rename, once the
        log holds it: everything the server did before the rename is in them."""
        count = len(self.entries())
        self.server.run("xdotool", "set_window", "--name", name, self.window.id)
        def logged():
            entries = self.entries()
            return entries[:count + entries[count:].index(name) + 1] if name in entries[count:] else None
        return wait_for(logged, timeout, f"the rename to {name!r} in the caption log")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)
        self.file.close()


class MainWindowCase(unittest.TestCase):
    """A test with the program (the executable named by $TARROWBY) up on a display of its own, its
    main window found; both are stopped when the test ends."""

    def setUp(self):
        self.server = XServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.program = Program(self.server, os.environ.get("TARROWBY", ""))
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow(self.server, self.program)

