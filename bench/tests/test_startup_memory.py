"""startup_memory's rules, on a scripted screen and clock: when a window counts as settled, how
a peer's figures are set against the first program's and the Wayland starts' against the X11
starts, and where a window weston placed has its client area."""
import importlib.machinery
import importlib.util
import os
import unittest

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup_memory")
loader = importlib.machinery.SourceFileLoader("startup_memory", PATH)
sm = importlib.util.module_from_spec(importlib.util.spec_from_loader("startup_memory", loader))
loader.exec_module(sm)


class FakeTime:
    """A clock that moves only when the code under test sleeps."""

    def __init__(self):
        self.now = 100.0

    def monotonic(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


class ScriptedScreen:
    """Shows, from each instant on (ms after `start`), the picture given for it."""

    def __init__(self, clock, start, script):
        self.clock, self.start, self.script = clock, start, script

    def rows(self):
        elapsed_ms = (self.clock.now - self.start) * 1000
        return [picture for at, picture in self.script if at <= elapsed_ms][-1]


class Running:
    def poll(self):
        return None


class FirstFrame(unittest.TestCase):
    def setUp(self):
        self.real_time = sm.time
        sm.time = self.clock = FakeTime()

    def tearDown(self):
        sm.time = self.real_time

    def test_first_frame_is_the_first_showing_of_the_picture_the_screen_keeps(self):
        cases = [
            ("painted at once", [(0, "empty"), (30, "final")], 30),
            ("background first, widgets later", [(0, "empty"), (20, "background"), (36, "final")], 36),
            ("a repaint flickers, then the picture comes back", [(0, "empty"), (24, "final"), (26, "other"),
                                                                 (40, "final")], 24),
            ("a late change after a first picture", [(0, "empty"), (20, "first"), (300, "final")], 300),
        ]
        for name, script, expected_ms in cases:
            with self.subTest(name):
                start = self.clock.now
                screen = ScriptedScreen(self.clock, start, script)
                frame = sm.first_frame_ms(screen, Running(), start, "empty")
                self.assertAlmostEqual(frame, expected_ms, delta=2.5)


class PeerFigures(unittest.TestCase):
    @staticmethod
    def rounds(frames, peaks):
        return [{"first_frame_ms": f, "pss_first_frame_kb": p // 2, "peak_rss_before_runs_kb": p, "peak_rss_kb": p,
                 "rss_after_run_kb": {run: p for run in range(1, sm.RUNS + 1)}} for f, p in zip(frames, peaks)]

    def test_ratios_are_medians_of_per_round_ratios(self):
        # Per round ours / peer is 0.5, 3.0, 0.5: median 0.5; the ratio of the medians would be 1.0.
        ours = self.rounds([10, 30, 20], [100, 100, 100])
        peer = self.rounds([20, 10, 40], [200, 50, 200])
        r = sm.ratios(ours, peer)
        self.assertAlmostEqual(r["first_frame_ratio"], 0.5)
        self.assertAlmostEqual(r["peak_rss_ratio"], 0.5)
        self.assertAlmostEqual(r["pss_ratio"], 0.5)

    def test_growth_is_run_10_less_run_2(self):
        rounds = self.rounds([10, 10, 10], [100, 100, 100])
        for r, grown in zip(rounds, (8, 0, 4)):
            r["rss_after_run_kb"][1] = 50  # a first run may still grow memory; it does not count
            r["rss_after_run_kb"][sm.RUNS] += grown
        self.assertEqual(sm.summary(rounds)["rss_growth_run2_to_run10_kb"], 4)

    def test_wayland_figures_are_wayland_over_x11_per_round(self):
        # Per round Wayland / X11 is 2.0, 0.5, 1.5: median 1.5; the ratio of the medians would be
        # 1.0, and X11 / Wayland 0.67.
        x11 = self.rounds([100, 200, 200], [20000, 20000, 20000])
        wayland = self.rounds([200, 100, 300], [22000, 30000, 20000])
        w = sm.wayland_figures("Tarrowby on Wayland", x11, wayland)
        self.assertAlmostEqual(w["first_frame_ratio"], 1.5)
        self.assertAlmostEqual(w["peak_rss_ratio"], 1.1)
        self.assertEqual((w["name"], w["first_frame_median_ms"], w["peak_rss_kb"]), ("Tarrowby on Wayland", 200, 22000))
        self.assertNotIn("x11", w)
        # Set against X11 starts that are not the main figures, those come with it.
        w = sm.wayland_figures("Tarrowby on Wayland", x11, wayland, "Tarrowby through XWayland")
        self.assertEqual((w["x11"]["name"], w["x11"]["first_frame_median_ms"]), ("Tarrowby through XWayland", 200))


def picture(width, height, fill, boxes):
    """A picture as the screen reads it (blue, green, red, pad per pixel): `fill`, with the boxes
    (left, top, right, bottom exclusive, colour as r, g, b) painted over it in order."""
    pixels = bytearray(bytes((*reversed(fill), 0)) * (width * height))
    for left, top, right, bottom, colour in boxes:
        pixel = bytes((*reversed(colour), 0))
        left, right = max(left, 0), min(right, width)
        for y in range(max(top, 0), min(bottom, height)):
            pixels[(y * width + left) * 4:(y * width + right) * 4] = pixel * (right - left)
    return bytes(pixels)


class ClientArea(unittest.TestCase):
    W, H = 800, 700
    DESKTOP, SHADOW, TITLE, WHITE = (64, 64, 64), (30, 30, 30), (8, 7, 6), (255, 255, 255)
    BACKGROUND = (240, 240, 240)

    def window(self, left, top, extra=()):
        """A framed window whose client area is at (left, top): shadow, title bar, the background,
        and a white image area at the client's top left, which is not the background's colour."""
        cw, ch = sm.CLIENT_W, sm.CLIENT_H
        return [(left - 24, top - 48, left + cw + 24, top + ch + 24, self.SHADOW),
                (left, top - 24, left + cw, top, self.TITLE),
                (left, top, left + cw, top + ch, self.BACKGROUND),
                (left, top, left + 640, top + 480, self.WHITE), *extra]

    def test_the_client_area_is_found_wherever_the_window_lands(self):
        cases = [
            ("the middle of the output", self.window(47, 109), (47, 109)),
            ("the top left, its title bar cut off", self.window(0, 10), (0, 10)),
            ("the bottom right, the shadow cut off", self.window(self.W - sm.CLIENT_W, self.H - sm.CLIENT_H),
             (self.W - sm.CLIENT_W, self.H - sm.CLIENT_H)),
            # Weston's frame for X11 windows has the colour in one row of its title bar's gradient.
            ("a title bar with a row of the background's colour",
             self.window(47, 109, [(47, 109 - 10, 47 + sm.CLIENT_W, 109 - 9, self.BACKGROUND)]), (47, 109)),
            ("no window", [], None),
            # A lighter box of the background's colour elsewhere is no client area of the form's size.
            ("something else of the background's colour", [(10, 10, 60, 40, self.BACKGROUND)], None),
        ]
        for name, boxes, expected in cases:
            with self.subTest(name):
                self.assertEqual(sm.client_origin(picture(self.W, self.H, self.DESKTOP, boxes), self.W, self.H),
                                 expected)

    def test_only_whole_pixels_of_the_background_count(self):
        # Pad byte 240 and the next pixel's blue and green 240 make the colour's three bytes
        # across two pixels, to the left of and above the window.
        straddle = bytearray(picture(self.W, self.H, self.DESKTOP, self.window(100, 100)))
        at = (40 * self.W + 20) * 4
        straddle[at + 3:at + 6] = bytes((240, 240, 240))
        self.assertEqual(sm.client_origin(bytes(straddle), self.W, self.H), (100, 100))


if __name__ == "__main__":
    unittest.main()
