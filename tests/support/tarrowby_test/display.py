"""A virtual X display of a test's own, screenshots of it, and ending the processes a test started.

Every process started here is bounded in time and stopped when its context ends."""
import os
import re
import select
import signal
import subprocess
import time

from tarrowby_test.waiting import wait_for


class XServer:
    """Xvfb on a free display number, 1024 x 768 x 24 unless told otherwise, without a window
    manager; `resources` (X resource lines such as "Xft.dpi: 192") are loaded before any client."""

    def __init__(self, screen="1024x768x24", resources="", args=()):
        self.screen = screen
        self.args = list(args)  # more of Xvfb's options, such as ("-extension", "MIT-SHM")
        self.resources = resources

    def __enter__(self):
        # Xvfb picks the first free display itself and writes its number to the pipe: two test
        # runs that chose a number each and started at once could otherwise share one server.
        # Without -noreset the server resets whenever its last client leaves (the readiness probe
        # below, a program a test ended), and a program connecting just then finds no display.
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            ["timeout", "600", "Xvfb", "-displayfd", str(writer), "-noreset", "-screen", "0", self.screen,
             "-nolisten", "tcp", *self.args],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True, pass_fds=(writer,))
        os.close(writer)
        deadline = time.monotonic() + 15
        number = b""
        with os.fdopen(reader, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                ready = select.select([pipe], [], [], max(0.0, deadline - time.monotonic()))[0]
                chunk = pipe.read(16) if ready else b""
                if not chunk:  # no number in time, or Xvfb ended without one
                    stop(self.process)
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        while subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                stop(self.process)
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.1)
        if self.resources:
            # With -noreset the resources stay on the server after xrdb has gone.
            subprocess.run(["xrdb", "-merge"], input=self.resources, env=self.env, text=True, check=True, timeout=10)
        return self

    def __exit__(self, *exc):
        stop(self.process)

    def run(self, *args, timeout=30, check=True):
        return subprocess.run([str(a) for a in args], env=self.env, capture_output=True, text=True, timeout=timeout,
                              check=check).stdout

    def windows(self, title):
        """Ids of the mapped windows whose title matches `title` (a regular expression). Read from
        the window tree, since xdotool's search misses some windows that have no WM_CLASS."""
        return x_windows(title, self.env)

    def window_is_up(self, title):
        return bool(self.windows(title))

    def find_window(self, title, timeout=20):
        """The id of a mapped window whose title matches `title`."""
        return wait_for(lambda: (self.windows(title) or [None])[0], timeout, f"a window titled {title}")

    def geometry(self, window):
        """(x, y, width, height) of a window's client area on the screen."""
        info = self.run("xwininfo", "-id", window)
        value = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def screenshot(self):
        """The whole screen as an Image."""
        return screenshot(self.env)


def x_windows(title, env=None):
    """Ids of the mapped windows on the display of `env` (else of this process) whose title
    matches `title`."""
    def run(*args):
        return subprocess.run(["timeout", "10", *args], env=env, capture_output=True, text=True, timeout=15).stdout
    found = []
    for wid, name in re.findall(r'^\s*(0x[0-9a-f]+) "(.*)":', run("xwininfo", "-root", "-tree"), re.M):
        if re.search(title, name) and "IsViewable" in run("xwininfo", "-id", wid):
            found.append(int(wid, 16))
    return found


def screenshot(env=None):
    """The root window of the display of `env` (else of this process) as an Image."""
    ppm = subprocess.run(["timeout", "30", "import", "-window", "root", "-depth", "8", "ppm:-"], env=env,
                         capture_output=True, timeout=40, check=True).stdout
    return Image(ppm)


class Image:
    """A binary PPM (P6) screenshot with pixel access."""

    def __init__(self, ppm):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not match or match.group(3) != b"255":
            raise RuntimeError("unreadable screenshot: 8-bit PPM expected")
        self.width, self.height = int(match.group(1)), int(match.group(2))
        self.data = ppm[match.end():]
        self.raw = ppm

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, left, top, right, bottom):
        """Pixels of the rectangle [left, right) x [top, bottom), row by row."""
        return [self.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]

    def ink_columns(self, left, top, right, bottom, background, threshold=96):
        """The columns of the rectangle holding pixels far darker than `background`."""
        columns = set()
        for y in range(top, bottom):
            for x in range(left, right):
                if sum(background) - sum(self.pixel(x, y)) > threshold:
                    columns.add(x)
        return columns

    def ink_rows(self, left, top, right, bottom, background, threshold=96):
        """The rows of the rectangle holding pixels far darker than `background`."""
        rows = set()
        for y in range(top, bottom):
            for x in range(left, right):
                if sum(background) - sum(self.pixel(x, y)) > threshold:
                    rows.add(y)
                    break
        return rows

    def save(self, path):
        with open(path, "wb") as out:
            out.write(self.raw)


def stop(process):
    """Ends a process started in its own session, with everything it started."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.communicate(timeout=10)


def session_processes(session):
    """Ids of the live processes of a session."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == session and fields[0] != "Z":
                found.append(int(entry))
    return found


def descends_from(pid, ancestor):
    """Whether process `pid` is `ancestor` or was started by it, directly or not."""
    while pid > 1:
        if pid == ancestor:
            return True
        try:
            with open(f"/proc/{pid}/stat") as stat:
                pid = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            return False
    return False


def blend(word, background):
    """A premultiplied ARGB word over an opaque background, each colour channel above the alpha
    read as the alpha: min(c, a) + bg * (255 - a) / 255."""
    a = word >> 24
    channels = [(word >> s) & 0xFF for s in (16, 8, 0)]
    return tuple(min(c, a) + round(bg * (255 - a) / 255) for c, bg in zip(channels, background))


def near(p, q, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))
