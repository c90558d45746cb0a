#!/usr/bin/env python3
"""End-to-end test of Tarrowby.exe under Wine on an X display (Xvfb).

Usage: e2e.py BUILD_DIR   (with DISPLAY and WINEPREFIX set, and the build's WinProbe.exe)

Starts the program, finds its window, takes screenshots of the root window, clicks btnStart with
xdotool, checks that both result labels changed and that the image area shows half-transparent
red over the window's background, then closes the window with WM_CLOSE and checks the exit code.
Every process is bounded in time. Prints one PASS or FAIL line per check; exits 1 on any failure.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")

CLIENT_SIZE = (649, 589)
WS_OVERLAPPEDWINDOW = 0x00CF0000
IMAGE = (0, 0, 640, 480)                      # left, top, right, bottom in client pixels
LABELS = {"Label1": (144, 504, 482, 520), "Label2": (144, 528, 482, 544)}
BUTTON_CENTRE = (56, 520)
BACKGROUND_SPOT = (644, 240)                  # between the image area and the client's right edge
FILL = 0x80FF0000
TOLERANCE = 2
ICON_RED_SHARE = 0.2                          # of the icon's pixels at least; its rows filled so far


class Failed(Exception):
    pass


class Report:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what, detail=""):
        print(("PASS " if ok else "FAIL ") + what + ("" if ok or not detail else ": " + detail), flush=True)
        if not ok:
            self.failures += 1
        return ok

    def require(self, ok, what, detail=""):
        if not self.check(ok, what, detail):
            raise Failed(what)


def run(args, limit):
    """Runs `args`, its output collected in a file: Wine's own processes may inherit a pipe and
    keep it open long after the program ended."""
    with tempfile.TemporaryFile("w+") as out:
        result = subprocess.run(args, stdout=out, stderr=subprocess.DEVNULL, text=True, timeout=limit)
        out.seek(0)
        result.stdout = out.read()
    return result


def probe(build, *args):
    """Runs WinProbe.exe under Wine; returns the fields of the line it printed, or None."""
    result = run([WINE_RUN, "--timeout=60", probe_exe(build), *args], 70)
    line = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
    if result.returncode != 0 or not line.startswith("hwnd="):
        return None if args[0] != "close" else result.returncode
    match = re.match(r"hwnd=(\S+) class=(\S*) style=(\S+) client=(-?\d+),(-?\d+),(\d+),(\d+) title=(.*)$", line)
    if not match:
        return None
    hwnd, cls, style, x, y, w, h, title = match.groups()
    return {"hwnd": hwnd, "class": cls, "style": int(style, 16), "origin": (int(x), int(y)),
            "size": (int(w), int(h)), "title": title}


class Screenshot:
    """The root window as RGB rows, read from ImageMagick's binary PPM."""

    def __init__(self, origin):
        data = subprocess.run(["timeout", "30", "import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                              timeout=40, check=True).stdout
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not match or match.group(3) != b"255":
            raise RuntimeError("unreadable screenshot")
        self.width, self.height = int(match.group(1)), int(match.group(2))
        self.pixels = data[match.end():]
        self.origin = origin
        self.raw = data

    def at(self, x, y):
        """The colour at client pixel (x, y)."""
        i = ((self.origin[1] + y) * self.width + self.origin[0] + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, box):
        left, top, right, bottom = box
        return [self.at(x, y) for y in range(top, bottom) for x in range(left, right)]

    def ink_right(self, box, background):
        """The rightmost client column of `box` holding a pixel unlike `background`, or -1."""
        left, top, right, bottom = box
        for x in range(right - 1, left - 1, -1):
            if any(max(abs(a - b) for a, b in zip(self.at(x, y), background)) > 40 for y in range(top, bottom)):
                return x
        return -1

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.raw)


def expected_blend(background):
    """The fill over `background`: a channel above the alpha reads as the alpha."""
    a = FILL >> 24
    channels = [(FILL >> 16) & 0xFF, (FILL >> 8) & 0xFF, FILL & 0xFF]
    return tuple(min(c, a) + bg * (255 - a) / 255 for c, bg in zip(channels, background))


def near(colour, expected):
    return all(abs(c - e) <= TOLERANCE for c, e in zip(colour, expected))


def wait_for(condition, seconds, step=0.25):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def probe_exe(build):
    return os.path.join(build, "tests", "win", "WinProbe.exe")


def check_window(build, shots, report, exe=None):
    """The program's window (of `exe`, by default the build's Tarrowby.exe): appears with the
    program's icon, runs on a click, shows the results and closes."""
    exe = exe or os.path.join(build, "src", "app", "Tarrowby.exe")
    with open(os.path.join(shots, "Tarrowby.log"), "w") as log:
        app = subprocess.Popen([WINE_RUN, "--timeout=180", exe], stdout=log, stderr=subprocess.STDOUT)
        try:
            window_checks(build, shots, report, app)
        finally:
            stop(app)


def window_checks(build, shots, report, app):
    window = probe(build, "find", "Form1", "60")
    report.require(window is not None, "the window titled \"Form1\" appears")
    report.check(window["class"] == "TForm1" and window["size"] == CLIENT_SIZE
                 and window["style"] & WS_OVERLAPPEDWINDOW == WS_OVERLAPPEDWINDOW,
                 "window of class TForm1, client area 649 x 589, sizeable with system menu, minimise, maximise",
                 "class %s, client %d x %d, style 0x%08x" % (window["class"], *window["size"], window["style"]))
    origin = window["origin"]
    red = icon_red_share()
    report.check(red >= ICON_RED_SHARE, "the window shows the program's icon (%d%% of it red)" % (100 * red),
                 "the X window's icon is %d%% red: the stock icon, or none" % (100 * red))

    # The first paint: the labels' design texts are drawn.
    before = wait_for(lambda: (lambda s: s if s.ink_right(LABELS["Label1"], s.at(*BACKGROUND_SPOT)) >= 0
                               else None)(Screenshot(origin)), 30)
    report.require(before is not None, "the window paints its labels")
    before.save(os.path.join(shots, "before.ppm"))
    background = before.at(*BACKGROUND_SPOT)
    report.check(all(near(c, background) for c in before.region((100, 100, 102, 102)) + [before.at(0, 0), before.at(639, 479)]),
                 "before a run the image area shows the window background %s" % (background,),
                 "saw %s and %s" % (before.at(0, 0), before.at(639, 479)))

    subprocess.run(["timeout", "10", "xdotool", "mousemove", str(origin[0] + BUTTON_CENTRE[0]),
                    str(origin[1] + BUTTON_CENTRE[1]), "click", "1"], check=True, timeout=15)

    def labels_changed():
        shot = Screenshot(origin)
        changed = all(shot.region(box) != before.region(box) for box in LABELS.values())
        return shot if changed else None

    after = wait_for(labels_changed, 60, 0.5)
    report.require(after is not None, "a click on btnStart runs: both label areas change")
    time.sleep(0.5)
    after = Screenshot(origin)
    after.save(os.path.join(shots, "after.ppm"))
    for name, box in LABELS.items():
        right = after.ink_right(box, background)
        report.check(right >= box[0] + 120, "%s shows a result line (ink reaches client x %d)" % (name, right),
                     "ink ends at x %d, the design text ended at x %d" % (right, before.ink_right(box, background)))

    expected = expected_blend(background)
    spots = [(x, y) for x in (0, 160, 320, 480, 639) for y in (0, 120, 240, 360, 479)]
    wrong = [(spot, after.at(*spot)) for spot in spots if not near(after.at(*spot), expected)]
    report.check(not wrong, "the image area shows half-transparent red: (%.1f, %.1f, %.1f) +-%d over %s"
                 % (*expected, TOLERANCE, background), "; ".join("%s is %s" % w for w in wrong[:5]))
    report.check(near(after.at(640, 240), background) and near(after.at(320, 480), background),
                 "nothing is drawn beyond the 640 x 480 image area",
                 "(640, 240) is %s, (320, 480) is %s" % (after.at(640, 240), after.at(320, 480)))

    info = probe(build, "info", window["hwnd"])
    report.check(info is not None and info["title"] == "2560", "the caption shows the run's row pitch, 2560",
                 "title %r" % (info and info["title"]))

    report.require(probe(build, "close", window["hwnd"]) == 0, "WM_CLOSE is delivered to the window")
    report.check(exit_code(app) == 0, "closing the window ends the program with exit code 0",
                 "exit code %s" % exit_code(app))


def check_start_up_error(build, report):
    """A form description that cannot be read: a message box names the entry, exit code 1."""
    exe = os.path.join(build, "tests", "win", "TarrowbyBrokenForm.exe")
    with tempfile.TemporaryFile("w+") as log:
        app = subprocess.Popen([WINE_RUN, "--timeout=120", exe], stdout=log, stderr=subprocess.STDOUT)
        try:
            answer = run([WINE_RUN, "--timeout=80", probe_exe(build), "answer", "TarrowbyBrokenForm", "60"], 90)
            text = answer.stdout.strip().partition("text=")[2]
            report.check(answer.returncode == 0 and "Font.Sise" in text,
                         "a start-up error is shown in a message box naming the entry", "message %r" % text)
            report.check(exit_code(app) == 1, "after a start-up error the program ends with exit code 1",
                         "exit code %s" % exit_code(app))
        finally:
            stop(app)


def check_no_display(build, report):
    """Without a display the program says so and ends, rather than running unseen."""
    exe = os.path.join(build, "src", "app", "Tarrowby.exe")
    environment = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
    with tempfile.TemporaryFile("w+") as log:
        code = subprocess.run([WINE_RUN, "--timeout=60", exe], env=environment, stdout=log,
                              stderr=subprocess.STDOUT, timeout=70).returncode
        log.seek(0)
        said = log.read().strip()
    report.check(code == 1 and "display" in said, "without a display the program says so and exits with code 1",
                 "exit code %s, said %r" % (code, said))


def icon_red_share():
    """The share of red pixels in the icon that Wine gives the window's X window (_NET_WM_ICON,
    taken from the window class's icon): about 0.29 for Tarrowby's, none for the stock icon."""
    tree = run(["timeout", "10", "xwininfo", "-root", "-tree"], 15).stdout
    match = re.search(r'^\s*(0x[0-9a-f]+) "Form1":', tree, re.M)
    if not match:
        return 0.0
    values = run(["timeout", "10", "xprop", "-id", match.group(1), "-notype", "32c", "_NET_WM_ICON"], 15).stdout
    words = [int(word) for word in re.findall(r"\d+", values.partition("=")[2])]
    best = 0.0
    while len(words) >= 2 and words[0] * words[1] > 0:
        width, height = words[0], words[1]
        pixels, words = words[2:2 + width * height], words[2 + width * height:]
        red = sum(1 for p in pixels if p >> 24 == 0xFF and (p >> 16) & 0xFF > 200 and (p >> 8) & 0xFF < 60 and p & 0xFF < 60)
        best = max(best, red / (width * height))
    return best


def exit_code(app, seconds=60):
    try:
        return app.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def stop(app):
    if app.poll() is None:
        app.terminate()
        try:
            app.wait(timeout=15)
        except subprocess.TimeoutExpired:
            app.kill()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-win"))
    shots = os.path.join(build, "e2e")
    os.makedirs(shots, exist_ok=True)
    return run_checks([lambda report: check_window(build, shots, report),
                       lambda report: check_start_up_error(build, report),
                       lambda report: check_no_display(build, report)], "end-to-end run")


def run_checks(checks, what):
    """Runs each check with one report, on past a check that gave up; returns the exit code."""
    report = Report()
    for check in checks:
        try:
            check(report)
        except Failed:
            pass
        except (subprocess.SubprocessError, OSError, RuntimeError) as error:
            report.check(False, what, str(error))
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
