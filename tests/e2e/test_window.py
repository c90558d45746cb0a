"""The built program in a real window under Xvfb: what a user sees, clicks and types."""
import os
import subprocess
import time
import unittest

from xsession import Program, XServer, blend, near

PROGRAM = os.environ.get("TARROWBY", "")
BROKEN = os.environ.get("TARROWBY_BROKEN", "")
XCLOSE = os.environ.get("XCLOSE", "")

FILL = 0x80FF0000
CLIENT = (649, 589)
IMAGE = (640, 480)
BUTTON_CENTRE = (56, 520)
# Label rectangles (left, top, right, bottom), widened by two rows for the line's full height.
LABEL1 = (144, 502, 481, 521)
LABEL2 = (144, 526, 473, 545)


class MainWindowTest(unittest.TestCase):
    def setUp(self):
        self.server = XServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.program = Program(self.server, PROGRAM)
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = self.server.find_window("^Form1$")
        self.left, self.top, *self.size = self.server.geometry(self.window)
        time.sleep(0.3)

    # Client coordinates to screen coordinates.
    def at(self, x, y):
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
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            image = self.shot()
            now = self.labels(image)
            if now[0] != before[0] and now[1] != before[1]:
                return image
            time.sleep(0.2)
        self.fail("the labels did not change")

    def click(self, x, y):
        self.server.run("xdotool", "mousemove", str(self.left + x), str(self.top + y), "click", "1")

    def key(self, name):
        self.server.run("xdotool", "windowfocus", "--sync", str(self.window))
        self.server.run("xdotool", "key", name)

    def title(self):
        return self.server.run("xdotool", "getwindowname", str(self.window)).strip()

    def test_window_as_it_first_shows(self):
        self.assertEqual(self.title(), "Form1")
        self.assertEqual(tuple(self.size), CLIENT)
        image = self.shot()
        background = self.background(image)
        # "Label1" and "Label2" are short: some ink, far less than a line of times.
        for rect in (LABEL1, LABEL2):
            self.assertTrue(10 < self.ink_width(image, rect) < 70, self.ink_width(image, rect))
        # The image area shows the background through the new, fully transparent bitmap.
        for x, y in [(0, 0), (320, 240), (639, 479), (100, 400)]:
            self.assertEqual(image.pixel(*self.at(x, y)), background, (x, y))
        # The button is drawn, with its caption, where the form puts it.
        self.assertGreater(self.ink_width(image, (16, 496, 96, 545)), 40)

    def test_a_click_runs_and_shows_both_lines_and_the_filled_bitmap(self):
        before = self.labels(self.shot())
        self.click(*BUTTON_CENTRE)
        image = self.wait_for_labels_to_change(before)
        for rect in (LABEL1, LABEL2):
            self.assertGreater(self.ink_width(image, rect), 150, "a line of two times")
        background = self.background(image)
        red = blend(FILL, background)
        for x, y in [(0, 0), (639, 0), (0, 479), (639, 479), (320, 240)]:
            self.assertTrue(near(image.pixel(*self.at(x, y)), red), (x, y, image.pixel(*self.at(x, y)), red))
        self.assertEqual(image.pixel(*self.at(640, 479)), background)
        self.assertEqual(image.pixel(*self.at(639, 480)), background)
        self.assertEqual(self.title(), "2560")

    def test_return_and_space_run_but_shift_space_does_not(self):
        for key in ("Return", "space", "KP_Enter"):
            with self.subTest(key=key):
                before = self.labels(self.shot())
                self.key(key)
                self.wait_for_labels_to_change(before)
        before = self.labels(self.shot())
        for key in ("shift+space", "ctrl+Return"):
            self.key(key)
        time.sleep(2)
        self.assertEqual(self.labels(self.shot()), before)

    def test_closing_the_window_exits_with_code_0(self):
        self.server.run(XCLOSE, str(self.window))
        code, err = self.program.wait()
        self.assertEqual(code, 0, err)


class StartupErrorTest(unittest.TestCase):
    def test_a_broken_description_shows_a_message_box_and_exits_with_code_1(self):
        with XServer() as server, Program(server, BROKEN) as program:
            box = server.find_window("^TarrowbyBrokenForm$")
            image = server.screenshot()
            left, top, width, height = server.geometry(box)
            self.assertGreater(width, 100)
            # The box shows text: more than one colour inside it.
            self.assertGreater(len(set(image.region(left, top, left + width, top + height))), 2)
            server.run("xdotool", "windowfocus", "--sync", str(box))
            server.run("xdotool", "key", "Return")
            code, err = program.wait()
            self.assertEqual(code, 1)
            self.assertIn("Form1.Label1.Font.Sise", err)

    def test_without_a_display_the_program_says_so_and_exits_with_code_1(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run(["timeout", "20", PROGRAM], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("No display", result.stderr)


if __name__ == "__main__":
    unittest.main()
