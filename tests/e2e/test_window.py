"""The built program in a real window under Xvfb: what a user sees, clicks and types."""
import os
import subprocess
import unittest

from tarrowby_test.display import XServer, blend, near
from tarrowby_test.program import Program
from tarrowby_test.window import BUTTON, BUTTON_CENTRE, CLIENT, FILL, LABEL1, LABEL2, RUN_CAPTION, MainWindowCase

PROGRAM = os.environ.get("TARROWBY", "")
BROKEN = os.environ.get("TARROWBY_BROKEN", "")
XCLOSE = os.environ.get("XCLOSE", "")
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class MainWindowTest(MainWindowCase):
    def test_window_as_it_first_shows(self):
        self.assertEqual(self.window.title(), "Form1")
        self.assertEqual(tuple(self.window.size), CLIENT)
        # The window manager is told never to make it smaller than the form.
        hints = self.server.run("xprop", "-id", str(self.window.id), "WM_NORMAL_HINTS")
        self.assertIn(f"program specified minimum size: {CLIENT[0]} by {CLIENT[1]}", hints)
        image = self.window.painted_shot()
        background = self.window.background(image)
        # "Label1" and "Label2" are short: some ink, far less than a line of times.
        for rect in (LABEL1, LABEL2):
            self.assertTrue(10 < self.window.ink_width(image, rect) < 70, self.window.ink_width(image, rect))
        # The image area shows the background through the new, fully transparent bitmap.
        for x, y in [(0, 0), (320, 240), (639, 479), (100, 400)]:
            self.assertEqual(image.pixel(*self.window.at(x, y)), background, (x, y))
        # The button is drawn, with its caption, where the form puts it.
        self.assertGreater(self.window.ink_width(image, BUTTON), 40)

    def test_a_click_runs_and_shows_both_lines_and_the_filled_bitmap(self):
        image = self.window.run_once()
        for rect in (LABEL1, LABEL2):
            self.assertGreater(self.window.ink_width(image, rect), 150, "a line of two times")
        background = self.window.background(image)
        red = blend(FILL, background)
        for x, y in [(0, 0), (639, 0), (0, 479), (639, 479), (320, 240)]:
            self.assertTrue(near(image.pixel(*self.window.at(x, y)), red), (x, y, image.pixel(*self.window.at(x, y)), red))
        self.assertEqual(image.pixel(*self.window.at(640, 479)), background)
        self.assertEqual(image.pixel(*self.window.at(639, 480)), background)
        self.assertEqual(self.window.title(), RUN_CAPTION)

    def test_a_chord_on_the_button_runs_once_and_leaves_it_unpressed(self):
        """Left press, right press and release, left release: one run, and the button looks as
        it does after a plain click, the pointer resting on it."""
        self.window.run_once()
        after_click = self.window.settled_shot()
        self.server.run("xdotool", "mousemove", *self.window.form_at(*BUTTON_CENTRE), "mousedown", 1, "mousedown", 3,
                        "mouseup", 3, "mouseup", 1)
        self.window.wait_for_labels_to_change(self.window.labels(after_click))
        self.assertEqual(self.window.button(self.window.settled_shot()), self.window.button(after_click))

    def test_return_and_space_run_but_shift_space_does_not(self):
        for key in ("Return", "space", "KP_Enter"):
            with self.subTest(key=key):
                before = self.window.labels(self.window.shot())
                self.window.key(key)
                self.window.wait_for_labels_to_change(before)
        before = self.window.labels(self.window.settled_shot())
        handled = self.window.after_input(lambda: [self.window.key(key) for key in ("shift+space", "ctrl+Return")])
        self.assertEqual(self.window.labels(handled), before)

    def test_the_window_carries_the_programs_icon(self):
        # _NET_WM_ICON: width, height, then one ARGB word per pixel; the program's 48 x 48 icon,
        # pixel by pixel, as the PNG that the desktop entry installs has it.
        png = os.path.join(ROOT, "packaging", "icons", "hicolor", "48x48", "apps", "org.tarrowby.Tarrowby.png")
        rgba = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], capture_output=True, timeout=30,
                              check=True).stdout
        expected = [(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]) for i in range(0, len(rgba), 4)]
        values = self.server.run("xprop", "-id", str(self.window.id), "-notype", "32c", "_NET_WM_ICON")
        words = [int(word) for word in values.partition("=")[2].replace(",", " ").split()]
        self.assertEqual(words[:2], [48, 48], values[:200])
        shown = [(w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF) for w in words[2:]]
        self.assertEqual(len(shown), len(expected))
        opaque = [(got, want) for got, want in zip(shown, expected) if want[0] == 255]
        self.assertGreater(len(opaque), 48 * 48 // 2)
        self.assertEqual([got for got, _ in opaque], [want for _, want in opaque])
        self.assertEqual([got[0] for got in shown], [want[0] for want in expected], "the icon's alpha")

    def test_closing_the_window_exits_with_code_0(self):
        self.server.run(XCLOSE, self.window.id)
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
            server.run("xdotool", "windowfocus", "--sync", box)
            server.run("xdotool", "key", "Return")
            code, err = program.wait()
            self.assertEqual(code, 1)
            self.assertIn("Form1.Label1.Font.Sise", err)

    def test_without_a_display_the_program_says_so_and_exits_with_code_1(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run(["timeout", "20", PROGRAM], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("No display", result.stderr)

    def test_a_display_that_cannot_be_opened_is_named(self):
        number = next(n for n in range(199, 1000)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        result = subprocess.run(["timeout", "20", PROGRAM], env=dict(env, DISPLAY=f":{number}"),
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f'":{number}"', result.stderr)


if __name__ == "__main__":
    unittest.main()
