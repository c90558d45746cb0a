"""The window as a native Wayland client: Weston (its X11 backend, output scale 2) runs on an Xvfb
of our own, the program runs on it through SDL's Wayland driver, the button is clicked through
the Xvfb, and Weston's own screenshots are checked at device resolution."""
import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from tarrowby_test.display import Image, XServer, blend, near, stop
from tarrowby_test.program import Program
from tarrowby_test.window import BUTTON_CENTRE, CLIENT, FILL, IMAGE, LABEL1

PROGRAM = os.environ.get("TARROWBY", "")
SCALE = 2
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
    """Weston on `server`'s display, its output 800 x 700 logical pixels at scale 2."""

    def __init__(self, server, folder):
        self.folder = folder
        self.env = dict(server.env, XDG_RUNTIME_DIR=os.path.join(folder, "run"), WAYLAND_DISPLAY="tarrowby-test")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        ini = os.path.join(folder, "weston.ini")
        with open(ini, "w") as out:
            out.write(WESTON_INI)
        # --debug lets weston-screenshooter take pictures.
        self.process = subprocess.Popen(
            ["timeout", "240", "weston", f"--config={ini}", "--backend=x11-backend.so", "--use-pixman",
             f"--scale={SCALE}", "--width=800", "--height=700", "--socket=tarrowby-test", "--debug"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "tarrowby-test")
        deadline = time.monotonic() + 20
        while not os.path.exists(socket):
            if time.monotonic() > deadline or self.process.poll() is not None:
                stop(self.process)
                raise RuntimeError("weston did not start")
            time.sleep(0.1)

    def screenshot(self):
        for old in glob.glob(os.path.join(self.folder, "wayland-screenshot-*.png")):
            os.remove(old)
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.folder, timeout=20, check=True,
                       capture_output=True)
        png = glob.glob(os.path.join(self.folder, "wayland-screenshot-*.png"))[0]
        return Image(subprocess.run(["convert", png, "-depth", "8", "ppm:-"], capture_output=True, timeout=20,
                                    check=True).stdout)

    def stop(self):
        stop(self.process)


def background_box(image):
    """(left, top, right, bottom), exclusive, of the window background's colour on the screenshot."""
    xs, ys = [], []
    for y in range(0, image.height, 2):
        for x in range(0, image.width, 2):
            if image.pixel(x, y) == BACKGROUND:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    left, top = min(xs), min(ys)
    while left > 0 and image.pixel(left - 1, top + 10) == BACKGROUND:
        left -= 1
    while top > 0 and image.pixel(left + 10, top - 1) == BACKGROUND:
        top -= 1
    right, bottom = left, top
    while image.pixel(right, top + 10) == BACKGROUND:
        right += 1
    while image.pixel(left + 10, bottom) == BACKGROUND:
        bottom += 1
    return left, top, right, bottom


class WaylandTest(unittest.TestCase):
    def test_the_window_appears_at_the_output_scale_and_runs_on_a_click(self):
        folder = tempfile.mkdtemp(prefix="tarrowby-wayland-")
        self.addCleanup(shutil.rmtree, folder, True)
        server = XServer(screen="2560x2048x24").__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        weston = Weston(server, folder)
        self.addCleanup(weston.stop)
        program = Program(server, PROGRAM, env={"SDL_VIDEODRIVER": "wayland", **{
            k: weston.env[k] for k in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY")}})
        self.addCleanup(program.__exit__, None, None, None)

        deadline = time.monotonic() + 30
        box = None
        while time.monotonic() < deadline and program.process.poll() is None:
            box = background_box(weston.screenshot())
            if box and box[2] - box[0] > 1000:
                break
            time.sleep(0.3)
        self.assertIsNone(program.process.poll(), "the program ended")
        self.assertIsNotNone(box, "no window on the screen")
        left, top, right, bottom = box
        # The client area is the form's size times the output scale, in device pixels.
        self.assertEqual((right - left, bottom - top), (CLIENT[0] * SCALE, CLIENT[1] * SCALE))

        # Crisp text: drawn at device resolution, not a picture of half the size doubled, whose
        # columns would come in equal pairs.
        image = weston.screenshot()
        columns = [[image.pixel(left + x, top + y) for y in range(LABEL1[1] * SCALE, LABEL1[3] * SCALE)]
                   for x in range(LABEL1[0] * SCALE, LABEL1[0] * SCALE + 120)]
        inked = [c for c in columns if any(p != BACKGROUND for p in c)]
        self.assertGreater(len(inked), 40, "the label shows its text")
        unequal_pairs = sum(columns[i] != columns[i + 1] for i in range(0, len(columns) - 1, 2))
        self.assertGreater(unequal_pairs, 10, "the text's columns come in equal pairs: an upscaled picture")

        # Weston tracks the pointer only from a move that starts outside its window.
        server.run("xdotool", "mousemove", "2400", "1900")
        time.sleep(0.2)
        server.run("xdotool", "mousemove", str(left + BUTTON_CENTRE[0] * SCALE), str(top + BUTTON_CENTRE[1] * SCALE))
        time.sleep(0.2)
        server.run("xdotool", "click", "1")
        red = blend(FILL, BACKGROUND)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            image = weston.screenshot()
            if near(image.pixel(left + 10, top + 10), red):
                break
            time.sleep(0.3)
        width, height = IMAGE[0] * SCALE, IMAGE[1] * SCALE
        for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
            self.assertTrue(near(image.pixel(left + x, top + y), red), (x, y, image.pixel(left + x, top + y)))
        self.assertEqual(image.pixel(left + width, top + height - 1), BACKGROUND)
        self.assertEqual(image.pixel(left + width - 1, top + height), BACKGROUND)


if __name__ == "__main__":
    unittest.main()
