"""A virtual X display and the real program in it, for end-to-end tests.

Every process started here is bounded in time and stopped when its context ends."""
import os
import re
import select
import signal
import subprocess
import time


class XServer:
    """Xvfb on a free display number, without a window manager; its screen is 1024 x 768 x 24 unless
    `screen` says otherwise."""

    def __init__(self, screen="1024x768x24"):
        self.screen = screen

    def __enter__(self):
        # Xvfb picks the first free display itself and writes its number to the pipe: two test
        # runs that chose a number each and started at once could otherwise share one server.
        # Without -noreset the server resets whenever its last client leaves (the readiness probe
        # below, a program a test ended), and a program connecting just then finds no display.
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            ["timeout", "600", "Xvfb", "-displayfd", str(writer), "-noreset", "-screen", "0", self.screen,
             "-nolisten", "tcp"],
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
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        stop(self.process)

    def run(self, *args, timeout=30, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout,
                              check=check).stdout

    def find_window(self, title, timeout=20):
        """The id of a mapped window whose title matches `title` (a regular expression). Read from
        the window tree, since xdotool's search misses some windows that have no WM_CLASS."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            tree = self.run("xwininfo", "-root", "-tree")
            for match in re.finditer(r'^\s*(0x[0-9a-f]+) "(.*)":', tree, re.M):
                window = int(match.group(1), 16)
                if re.search(title, match.group(2)) and "IsViewable" in self.run(
                        "xwininfo", "-id", str(window), check=False):
                    return window
            time.sleep(0.1)
        raise AssertionError(f"no window titled {title}")

    def geometry(self, window):
        """(x, y, width, height) of a window's client area on the screen."""
        info = self.run("xwininfo", "-id", str(window))
        value = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def screenshot(self):
        """The whole screen as an Image."""
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                             timeout=30, check=True).stdout
        return Image(ppm)


class Image:
    """A binary PPM (P6) screenshot with pixel access."""

    def __init__(self, ppm):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        self.width, self.height, maxval = (int(g) for g in match.groups())
        assert maxval == 255, "8-bit screenshots expected"
        self.data = ppm[match.end():]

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


class Program:
    """The program under test, started on `server` with the server's environment and `env`
    added to it; killed at the end if it is still running."""

    def __init__(self, server, path, timeout=120, env=None):
        self.server = server
        self.process = subprocess.Popen(["timeout", str(timeout), path], env=dict(server.env, **(env or {})),
                                        start_new_session=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop(self.process)

    def wait(self, timeout=20):
        """Exit code and standard error once the program has ended."""
        _, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, err


def stop(process):
    """Ends a process started in its own session, with everything it started."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.communicate(timeout=10)


def blend(word, background):
    """A premultiplied ARGB word over an opaque background, each colour channel above the alpha
    read as the alpha: min(c, a) + bg * (255 - a) / 255."""
    a = word >> 24
    channels = [(word >> s) & 0xFF for s in (16, 8, 0)]
    return tuple(min(c, a) + round(bg * (255 - a) / 255) for c, bg in zip(channels, background))


def near(p, q, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))
