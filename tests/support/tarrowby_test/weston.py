"""Weston for end-to-end tests: on an Xvfb of our own (its x11 backend, one window per output) or
headless (no seat), logging the protocol as the compositor sees it, with screenshots taken by
weston-screenshooter. Every process started here is bounded in time and stopped."""
import glob
import os
import re
import subprocess
import time

from tarrowby_test.display import Image, stop
from tarrowby_test.program import Program

BACKGROUND = (240, 240, 240)
WESTON_INI = """[core]
idle-time=0
[shell]
panel-position=none
animation=none
startup-animation=none
close-animation=none
focus-animation=none
background-color=0xff404040
"""


class Weston:
    """Weston with outputs of `scales` (one each, 800 x 700 logical pixels, side by side), on
    `server`'s display, or headless where `server` is None; with its desktop shell, or the shell
    module `shell` (such as "fullscreen-shell.so")."""

    SOCKET = "tarrowby-test"

    def __init__(self, folder, server=None, scales=(2,), shell=None):
        self.folder = folder
        self.log = os.path.join(folder, "weston.log")
        base = server.env if server else {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env = dict(base, XDG_RUNTIME_DIR=os.path.join(folder, "run"), WAYLAND_DISPLAY=self.SOCKET)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        ini = os.path.join(folder, "weston.ini")
        with open(ini, "w") as out:
            out.write(WESTON_INI)
            for number, scale in enumerate(scales, 1):
                out.write(f"[output]\nname=X{number}\nmode=800x700\nscale={scale}\n")
        backend = ["--backend=x11-backend.so", f"--output-count={len(scales)}"] if server else [
            "--backend=headless-backend.so"]
        # --debug lets weston-screenshooter take pictures; the proto scope logs every request.
        self.process = subprocess.Popen(
            ["timeout", "240", "weston", f"--config={ini}", *backend, *([f"--shell={shell}"] if shell else []),
             "--use-pixman",
             "--width=800", "--height=700", f"--socket={self.SOCKET}", "--debug", f"--log={self.log}",
             "--logger-scopes=log,proto"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], self.SOCKET)
        deadline = time.monotonic() + 20
        while not os.path.exists(socket):
            if time.monotonic() > deadline or self.process.poll() is not None:
                stop(self.process)
                raise RuntimeError("weston did not start")
            time.sleep(0.1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def client_env(self, **extra):
        """What a client of this compositor needs in its environment."""
        return dict({k: self.env[k] for k in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY")}, **extra)

    def start(self, server, program, timeout=120, env=None):
        """`program` as a client of this compositor, on `server` (an XServer, for its environment),
        or headless."""
        class Headless:
            env = self.env
        env = self.client_env(**(env or {}))
        if "ASAN_OPTIONS" in os.environ and "ASAN_OPTIONS" not in env:
            # Full stacks, so that the leak suppressions can tell what libdecor's title bar keeps
            # (through Pango and fontconfig) from what the program itself loses.
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
        return Program(server or Headless(), program, timeout=timeout, env=env)

    def requests(self):
        """The protocol requests the compositor has received, as logged (`interface@id.request(args)`)."""
        with open(self.log, errors="replace") as log:
            return re.findall(r"\] client \S+ rq ([a-z_0-9]+@\d+\.[a-z_0-9]+\(.*\))$", log.read(), re.M)

    def protocol(self):
        """Every request and event as logged: (milliseconds, client, "rq" or "ev", message)."""
        with open(self.log, errors="replace") as log:
            return [(_milliseconds(time), client, kind, message) for time, client, kind, message in re.findall(
                r"^\[\S+ (\S+)\]\[proto\] client (\S+) (rq|ev) (.*)$", log.read(), re.M)]

    def screenshot(self):
        for old in glob.glob(os.path.join(self.folder, "wayland-screenshot-*.png")):
            os.remove(old)
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.folder, timeout=20, check=True,
                       capture_output=True)
        png = glob.glob(os.path.join(self.folder, "wayland-screenshot-*.png"))[0]
        return Image(subprocess.run(["convert", png, "-depth", "8", "ppm:-"], capture_output=True, timeout=20,
                                    check=True).stdout)

    def wait_for_window(self, program, width, timeout=30):
        """(left, top, right, bottom) of the program's client area on a screenshot, once it is at
        least `width` pixels wide (the window background's colour, found on the screenshot)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and program.process.poll() is None:
            box = background_box(self.screenshot())
            if box and box[2] - box[0] >= width:
                return box
            time.sleep(0.2)
        raise AssertionError(f"no window {width} pixels wide; the program {'ended' if program.process.poll() is not None else 'runs'}")

    def stop(self):
        stop(self.process)


def _milliseconds(clock):
    hours, minutes, seconds = clock.split(":")
    return round(((int(hours) * 60 + int(minutes)) * 60 + float(seconds)) * 1000)


def background_box(image):
    """(left, top, right, bottom), exclusive, of the window background's colour on the screenshot:
    the run of it from its top left corner to the right and down.

    Each edge is the farthest the background reaches along three rows (or columns) 30 pixels
    apart, so that the pointer resting on the window (48 pixels high at most: a theme's 24 at
    scale 2) cuts at most two of them and cannot move an edge."""
    xs, ys = [], []
    for y in range(0, image.height, 2):
        for x in range(0, image.width, 2):
            if image.pixel(x, y) == BACKGROUND:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    left, top = min(xs), min(ys)
    on_row = lambda y: lambda x: 0 <= y < image.height and image.pixel(x, y) == BACKGROUND
    on_column = lambda x: lambda y: 0 <= x < image.width and image.pixel(x, y) == BACKGROUND
    lines = (10, 40, 70)
    left = min(_reach(on_row(top + d), left, -1, 0) for d in lines)
    top = min(_reach(on_column(left + d), top, -1, 0) for d in lines)
    right = max(_reach(on_row(top + d), left, 1, image.width - 1) for d in lines) + 1
    bottom = max(_reach(on_column(left + d), top, 1, image.height - 1) for d in lines) + 1
    return left, top, right, bottom


def _reach(is_background, start, step, limit):
    """The last position from `start` towards `limit` (by `step`) up to which `is_background`
    holds without a break: `start` itself where the next one is not background, as where the
    pointer rests on the line."""
    at = start
    while at != limit and is_background(at + step):
        at += step
    return at
