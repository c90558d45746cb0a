#!/usr/bin/env python3
"""End-to-end test of Tarrowby.exe under Wine on an X display (Xvfb).

Usage: e2e.py BUILD_DIR [--exe PATH [--shots DIR]]
       (with DISPLAY and WINEPREFIX set, the build's WinProbe.exe, and tests/support on PYTHONPATH)

Starts the program, finds its window, takes screenshots of the root window, clicks just beside
btnStart and then on it with xdotool, checks that only the second click runs (the clicks beside
it are known to be handled once the button lights up under the pointer moved onto it after them), that both result
labels changed and that the image area shows half-transparent red over the window's background,
then closes the window with WM_CLOSE and checks the exit code. It starts the program once more
under system colours of its own: in high contrast the window takes them, otherwise it keeps its
own (Wine cannot switch high contrast on, so there it is the second). It does so at 96 DPI, and at 192
and 144 DPI (scales 2 and 1.5, the Wine prefix's LogPixels set for the run and set back after):
the client area, the button, the red area and the labels' text are the scale times as large, in
device pixels. The screen must hold the window at 192 DPI (2560 x 2048 does). With --exe, it checks
only that program's window at 96 DPI, as the installer test does for the installed program. Every process is
bounded in time. Prints one PASS or FAIL line per check; exits 1 on any failure.
"""

import argparse
import contextlib
import os
import re
import subprocess
import sys
import tempfile

from tarrowby_test.display import blend, near, screenshot
from tarrowby_test.report import run_checks
from tarrowby_test.waiting import poll, settled
from tarrowby_test.window import AWAY, BUTTON, BUTTON_CENTRE, CLIENT, FILL
from tarrowby_test.wine import ROOT, WINE_RUN, probe, probe_exe, run

WS_OVERLAPPEDWINDOW = 0x00CF0000
IMAGE = (0, 0, 640, 480)                      # left, top, right, bottom
LABELS = {"Label1": (144, 504, 482, 520), "Label2": (144, 528, 482, 544)}
BACKGROUND_SPOT = (644, 240)                  # between the image area and the client's right edge
ICON_RED_SHARE = 0.2                          # of the icon's pixels at least; its rows filled so far
DPIS = (96, 192, 144)
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
# System colours no style of the program uses: the window, its text, a button's face and text, the
# highlight and its text (0xRRGGBB).
SYSTEM_COLOURS = (0x000080, 0xFFFF00, 0x800000, 0x00FFFF, 0x008000, 0xFF00FF)


class Screenshot:
    """The root window, read by client pixel of the window whose client area starts at `origin`."""

    def __init__(self, origin):
        self.image = screenshot()
        self.width, self.height = self.image.width, self.image.height
        self.origin = origin

    def at(self, x, y):
        """The colour at client pixel (x, y)."""
        return self.image.pixel(self.origin[0] + x, self.origin[1] + y)

    def region(self, box):
        left, top, right, bottom = box
        return [self.at(x, y) for y in range(top, bottom) for x in range(left, right)]

    def ink_right(self, box, background):
        """The rightmost client column of `box` holding a pixel unlike `background`, or -1."""
        left, top, right, bottom = box
        for x in range(right - 1, left - 1, -1):
            if any(unlike(self.at(x, y), background) for y in range(top, bottom)):
                return x
        return -1

    def ink_rows(self, box, background):
        """How many rows lie between the first and the last row of `box` holding a pixel unlike
        `background`, both counted; 0 if none does."""
        left, top, right, bottom = box
        rows = [y for y in range(top, bottom) if any(unlike(self.at(x, y), background) for x in range(left, right))]
        return rows[-1] - rows[0] + 1 if rows else 0

    def run_length(self, start, step, limit, colour):
        """How many pixels from client pixel `start` on, in direction `step`, are near `colour`."""
        (x, y), count = start, 0
        while count < limit and near(self.at(x, y), colour):
            x, y, count = x + step[0], y + step[1], count + 1
        return count

    def save(self, path):
        self.image.save(path)


def settled_shot(origin):
    """A screenshot once the screen has stopped changing: two grabs in a row alike."""
    return settled(lambda: Screenshot(origin), timeout=30, key=lambda shot: shot.image.data)


def unlike(colour, background):
    return max(abs(a - b) for a, b in zip(colour, background)) > 40


def scaled(value, scale):
    """Device pixels of a coordinate, or of each coordinate of a tuple, at `scale`."""
    if isinstance(value, tuple):
        return tuple(scaled(v, scale) for v in value)
    return int(value * scale + 0.5)


def logpixels():
    """The prefix's LogPixels for the user, or None where it is not set."""
    result = run([WINE_RUN, "--timeout=60", "reg", "query", DESKTOP_KEY, "/v", "LogPixels"], 70)
    match = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-fA-F]+)", result.stdout)
    return int(match.group(1), 16) if match else None


def set_logpixels(dpi):
    if dpi is None:
        args = ["reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f"]
    else:
        args = ["reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
    if run([WINE_RUN, "--timeout=60", *args], 70).returncode != 0:
        raise RuntimeError("cannot set LogPixels to %s" % dpi)


@contextlib.contextmanager
def screen_dpi(dpi):
    """The Wine prefix's DPI set to `dpi` for programs started meanwhile, and set back after."""
    before = logpixels()
    set_logpixels(dpi)
    try:
        yield
    finally:
        set_logpixels(before)


def check_window(build, shots, report, dpi=96, label_rows=None, exe=None):
    """The program's window (of `exe`, by default the build's Tarrowby.exe) at `dpi`: appears at
    its scale with the program's icon, runs on a click on the button and not beside it, shows the
    results and closes. Notes the result lines' ink height in `label_rows`, where given."""
    exe = exe or os.path.join(build, "src", "app", "Tarrowby.exe")
    label_rows = {} if label_rows is None else label_rows
    with screen_dpi(dpi), open(os.path.join(shots, "Tarrowby-%d.log" % dpi), "w") as log:
        app = subprocess.Popen([WINE_RUN, "--timeout=180", exe], stdout=log, stderr=subprocess.STDOUT)
        try:
            window_checks(build, shots, report, app, dpi, label_rows)
        finally:
            stop(app)


def move(origin, point, *then):
    """Moves the pointer to client pixel `point`, then does what `then` adds (a click)."""
    subprocess.run(["timeout", "10", "xdotool", "mousemove", str(origin[0] + point[0]), str(origin[1] + point[1]),
                    *then], check=True, timeout=15)


def click(origin, point):
    move(origin, point, "click", "1")


def hover_looks(origin, button, away, centre):
    """(the button with the pointer off it, the button under the pointer), each once the window
    has shown it, or None where it did not; the pointer is left off the button."""
    def changed_from(look):
        return poll(lambda: (lambda r: r if r != look else None)(settled_shot(origin).region(button)), 30)
    move(origin, away)
    rest = settled_shot(origin).region(button)
    move(origin, centre)
    hot = changed_from(rest)
    move(origin, away)
    return (changed_from(hot) if hot else None), hot


def window_checks(build, shots, report, app, dpi, label_rows):
    scale = dpi / 96
    at = " at %d DPI" % dpi
    client_size = scaled(CLIENT, scale)
    labels = {name: scaled(box, scale) for name, box in LABELS.items()}
    background_spot = scaled(BACKGROUND_SPOT, scale)
    image_right, image_bottom = scaled(IMAGE[2:], scale)

    window = probe(build, "find", "Form1", "60")
    report.require(window is not None, "the window titled \"Form1\" appears" + at)
    report.check(window["class"] == "TForm1" and window["size"] == client_size
                 and window["style"] & WS_OVERLAPPEDWINDOW == WS_OVERLAPPEDWINDOW,
                 "window of class TForm1, client area %d x %d, sizeable with system menu, minimise, maximise%s"
                 % (*client_size, at),
                 "class %s, client %d x %d, style 0x%08x" % (window["class"], *window["size"], window["style"]))
    origin = window["origin"]
    red = icon_red_share()
    report.check(red >= ICON_RED_SHARE, "the window shows the program's icon (%d%% of it red)" % (100 * red),
                 "the X window's icon is %d%% red: the stock icon, or none" % (100 * red))

    # The first paint: the labels' design texts are drawn.
    before = poll(lambda: (lambda s: s if s.ink_right(labels["Label1"], s.at(*background_spot)) >= 0
                               else None)(Screenshot(origin)), 30)
    report.require(before is not None, "the window paints its labels" + at)
    report.require(origin[0] + client_size[0] <= before.width and origin[1] + client_size[1] <= before.height,
                   "the screen (%d x %d) holds the client area" % (before.width, before.height) + at)
    before.save(os.path.join(shots, "before-%d.ppm" % dpi))
    background = before.at(*background_spot)
    report.check(all(near(c, background) for c in before.region((100, 100, 102, 102))
                     + [before.at(0, 0), before.at(image_right - 1, image_bottom - 1)]),
                 "before a run the image area shows the window background %s%s" % (background, at),
                 "saw %s and %s" % (before.at(0, 0), before.at(image_right - 1, image_bottom - 1)))

    # One device pixel beside the button, left of it and below it: no run. The window handles its
    # input in order: once the button lights up under the pointer moved onto it after the clicks,
    # the clicks have been handled.
    beside = [(scaled(BUTTON[0], scale) - 1, scaled(BUTTON_CENTRE[1], scale)),
              (scaled(BUTTON_CENTRE[0], scale), scaled(BUTTON[3], scale))]
    centre = scaled(BUTTON_CENTRE, scale)
    button = scaled(BUTTON, scale)
    rest, hot = hover_looks(origin, button, scaled(AWAY, scale), centre)
    report.require(rest is not None and hot is not None, "the button lights up under the pointer" + at)
    for point in beside:
        click(origin, point)
    move(origin, centre)
    still = poll(lambda: (lambda shot: shot if shot.region(button) == hot
                          or any(shot.region(box) != before.region(box) for box in labels.values()) else None)(
                              Screenshot(origin)), 30)
    report.check(still is not None and all(still.region(box) == before.region(box) for box in labels.values()),
                 "a click just beside btnStart%s (device pixels %s and %s) does not run" % (at, *beside),
                 "the lines changed" if still else "the button did not light up under the pointer after the clicks")

    click(origin, centre)

    def labels_changed():
        shot = Screenshot(origin)
        changed = all(shot.region(box) != before.region(box) for box in labels.values())
        return shot if changed else None

    after = poll(labels_changed, 60, 0.5)
    report.require(after is not None, "a click on btnStart%s (device pixel %s) runs: both label areas change"
                   % (at, centre))
    after = settled_shot(origin)
    after.save(os.path.join(shots, "after-%d.ppm" % dpi))
    for name, box in labels.items():
        right = after.ink_right(box, background)
        report.check(right >= box[0] + scaled(120, scale), "%s shows a result line (ink reaches client x %d)%s"
                     % (name, right, at),
                     "ink ends at x %d, the design text ended at x %d" % (right, before.ink_right(box, background)))
    rows = after.ink_rows(labels["Label1"], background)
    if dpi == 96:
        label_rows[dpi] = rows
    elif 96 in label_rows:
        report.check(abs(rows - label_rows[96] * scale) <= 1.5,
                     "the result line's ink is %d rows tall%s, %.2f times the %d rows at 96 DPI"
                     % (rows, at, rows / max(label_rows[96], 1), label_rows[96]))

    expected = blend(FILL, background)
    spots = [scaled((x, y), scale) for x in (0, 160, 320, 480) for y in (0, 120, 240, 360)]
    spots += [(x, image_bottom - 1) for x in (0, image_right - 1)] + [(image_right - 1, 0)]
    wrong = [(spot, after.at(*spot)) for spot in spots if not near(after.at(*spot), expected)]
    report.check(not wrong, "the image area shows half-transparent red: %s over %s%s"
                 % (expected, background, at), "; ".join("%s is %s" % w for w in wrong[:5]))
    # The red area's size, measured along the middle row and column of the image area.
    width = after.run_length((0, image_bottom // 2), (1, 0), client_size[0], expected)
    height = after.run_length((image_right // 2, 0), (0, 1), client_size[1], expected)
    report.check((width, height) == (image_right, image_bottom),
                 "the red area is %d x %d device pixels%s" % (width, height, at),
                 "expected %d x %d" % (image_right, image_bottom))
    report.check(near(after.at(image_right, image_bottom // 2), background)
                 and near(after.at(image_right // 2, image_bottom), background),
                 "nothing is drawn beyond the %d x %d image area%s" % (image_right, image_bottom, at),
                 "(%d, %d) is %s, (%d, %d) is %s" % (image_right, image_bottom // 2,
                                                     after.at(image_right, image_bottom // 2), image_right // 2,
                                                     image_bottom, after.at(image_right // 2, image_bottom)))

    info = probe(build, "info", window["hwnd"])
    report.check(info is not None and info["title"] == "2560", "the caption shows the run's row pitch, 2560" + at,
                 "title %r" % (info and info["title"]))

    report.require(probe(build, "close", window["hwnd"]) == 0, "WM_CLOSE is delivered to the window" + at)
    report.check(exit_code(app) == 0, "closing the window ends the program with exit code 0" + at,
                 "exit code %s" % exit_code(app))


def system_colours(build, colours=None):
    """(whether high contrast is on, the six system colours) as WinProbe reports them, after it
    set `colours` where given; None where it failed."""
    args = [probe_exe(build), "colours"] + ([",".join("0x%06x" % c for c in colours)] if colours else [])
    result = run([WINE_RUN, "--timeout=60", *args], 70)
    match = re.search(r"highcontrast=([01]) colours=(\S+)", result.stdout)
    if result.returncode != 0 or not match:
        return None
    return match.group(1) == "1", tuple(int(c, 16) for c in match.group(2).split(","))


def rgb(value):
    return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def check_system_colours(build, shots, report):
    """The program started while the system colours are ones no style of it uses: in high contrast
    its window's background and its button's face take them; otherwise no pixel of the window
    does. (Wine can neither switch high contrast on nor tell a running program of new system
    colours, so there the second holds, and the following of changes is left to the unit tests.)"""
    exe = os.path.join(build, "src", "app", "Tarrowby.exe")
    saved = system_colours(build)
    report.require(saved is not None, "WinProbe reads the system colours")
    try:
        changed = system_colours(build, SYSTEM_COLOURS)
        report.require(changed is not None and changed[1] == SYSTEM_COLOURS, "the system colours are set",
                       "read back %s" % (changed,))
        with open(os.path.join(shots, "Tarrowby-colours.log"), "w") as log:
            app = subprocess.Popen([WINE_RUN, "--timeout=180", exe], stdout=log, stderr=subprocess.STDOUT)
            try:
                window = probe(build, "find", "Form1", "60")
                report.require(window is not None, "the window titled \"Form1\" appears in the new system colours")
                origin = window["origin"]
                move(origin, AWAY)
                shot = poll(lambda: (lambda s: s if s.ink_right(LABELS["Label1"], s.at(*BACKGROUND_SPOT)) >= 0
                                     else None)(Screenshot(origin)), 30)
                report.require(shot is not None, "the window paints its labels in the new system colours")
                shot = settled_shot(origin)
                shot.save(os.path.join(shots, "colours.ppm"))
                face = (BUTTON[0] + 4, BUTTON[1] + 4)
                window_colour, text, button_face, button_text = (rgb(c) for c in SYSTEM_COLOURS[:4])
                if changed[0]:
                    report.check(near(shot.at(*BACKGROUND_SPOT), window_colour) and near(shot.at(*face), button_face),
                                 "in high contrast the window and the button take the system colours",
                                 "background %s, button face %s" % (shot.at(*BACKGROUND_SPOT), shot.at(*face)))
                else:
                    taken = [name for name, box, colour in
                             (("the background", (*BACKGROUND_SPOT, BACKGROUND_SPOT[0] + 1, BACKGROUND_SPOT[1] + 1),
                               window_colour),
                              ("the button's face", (*face, face[0] + 1, face[1] + 1), button_face),
                              ("the button's caption and frame", BUTTON, button_text),
                              *(("%s's text" % label, box, text) for label, box in LABELS.items()))
                             if any(near(pixel, colour) for pixel in shot.region(box))]
                    report.check(not taken, "high contrast off: the window keeps its own colours, not the system's",
                                 "the system's colour in %s" % ", ".join(taken))
                report.require(probe(build, "close", window["hwnd"]) == 0, "WM_CLOSE is delivered to the window")
                report.check(exit_code(app) == 0, "closing the window ends the program with exit code 0",
                             "exit code %s" % exit_code(app))
            finally:
                stop(app)
    finally:
        system_colours(build, saved[1])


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


def check_command_line(build, report):
    """--version answers on standard output with code 0, an unknown option with the usage on
    standard error and code 2; neither needs a display, although Tarrowby.exe is a GUI program."""
    exe = os.path.join(build, "src", "app", "Tarrowby.exe")
    environment = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
    for args, code, out, err in ((["--version"], 0, "Tarrowby 1.0.0", ""),
                                 (["--bogus"], 2, "", 'Tarrowby: unknown argument "--bogus"\nUsage: Tarrowby')):
        with tempfile.TemporaryFile("w+") as stdout, tempfile.TemporaryFile("w+") as stderr:
            result = subprocess.run([WINE_RUN, "--timeout=60", exe, *args], env=environment, stdout=stdout,
                                    stderr=stderr, timeout=70)
            stdout.seek(0)
            stderr.seek(0)
            said, complained = stdout.read().replace("\r\n", "\n").strip(), stderr.read().replace("\r\n", "\n")
        report.check(result.returncode == code and said == out and err in complained,
                     "Tarrowby.exe %s: code %d, %r" % (" ".join(args), code, out or err),
                     "code %s, standard output %r, standard error %r" % (result.returncode, said, complained))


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
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-win"))
    parser.add_argument("--exe", help="check only this program's window, at 96 DPI (an installed copy)")
    parser.add_argument("--shots", help="where the screenshots go (default: BUILD/e2e)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    shots = args.shots or os.path.join(build, "e2e")
    os.makedirs(shots, exist_ok=True)
    if args.exe:
        return run_checks([lambda report: check_window(build, shots, report, exe=args.exe)], "end-to-end run")
    label_rows = {}
    return run_checks([lambda report, dpi=dpi: check_window(build, shots, report, dpi, label_rows) for dpi in DPIS]
                      + [lambda report: check_system_colours(build, shots, report),
                         lambda report: check_start_up_error(build, report),
                         lambda report: check_no_display(build, report),
                         lambda report: check_command_line(build, report)], "end-to-end run")


if __name__ == "__main__":
    sys.exit(main())
