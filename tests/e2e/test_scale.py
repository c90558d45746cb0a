"""The window on a scaled X screen (the Xft.dpi resource that desktops set at 125 %, 150 % and
200 %): its size, its button and its image area are the form's device-independent pixels times
the scale, and its text is drawn that much larger."""
import os
import unittest

from tarrowby_test.display import XServer, blend, near
from tarrowby_test.program import Program
from tarrowby_test.window import BUTTON, BUTTON_CENTRE, CLIENT, FILL, IMAGE, LABEL1, RUN_CAPTION, MainWindow

PROGRAM = os.environ.get("TARROWBY", "")


def ink_box(image, rect, background, threshold=96):
    """(left, top, right, bottom), inclusive, of the pixels in `rect` far darker than `background`."""
    xs, ys = [], []
    left, top, right, bottom = rect
    for y in range(top, bottom):
        for x in range(left, right):
            if sum(background) - sum(image.pixel(x, y)) > threshold:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def label_ink_height(window, image):
    """Rows of the first result line's ink, at the window's scale."""
    left, top = window.form_at(*LABEL1[:2])
    right, bottom = window.form_at(*LABEL1[2:])
    box = ink_box(image, (left, top, right, bottom + round(4 * window.scale)), window.background(image))
    return box[3] - box[1] + 1


class ScaledScreenTest(unittest.TestCase):
    def start(self, dpi):
        server = XServer(screen="2560x2048x24", resources=f"Xft.dpi: {dpi}\n").__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        program = Program(server, PROGRAM)
        self.addCleanup(program.__exit__, None, None, None)
        return MainWindow(server, program, scale=dpi / 96)

    def test_the_window_scales_with_xft_dpi(self):
        unscaled = self.start(96)
        reference_height = label_ink_height(unscaled, unscaled.painted_shot())
        for dpi in (192, 144, 120):
            scale = dpi / 96
            with self.subTest(dpi=dpi):
                window = self.start(dpi)
                self.assertEqual(tuple(window.size), (round(CLIENT[0] * scale), round(CLIENT[1] * scale)))
                image = window.painted_shot()
                height = label_ink_height(window, image)
                self.assertAlmostEqual(height / reference_height, scale, delta=0.2,
                                       msg=f"label ink {height} px at {dpi} dpi, {reference_height} px at 96")

                # Three device pixels outside the scaled button (right of it, and below it): no run.
                # Once the button lights up under the pointer moved onto it after them, the window
                # has handled the clicks.
                before = window.labels(image)
                beside = ((BUTTON[2] + 3 / scale, BUTTON_CENTRE[1]), (BUTTON_CENTRE[0], BUTTON[3] + 3 / scale))
                handled = window.after_input(lambda: [window.click(x, y) for x, y in beside])
                self.assertEqual(window.labels(handled), before, "a click beside the button ran")

                # On the scaled button's centre: a run, and the red image area is 640 s x 480 s.
                image = window.run_once()
                self.assertEqual(window.title(), RUN_CAPTION)
                background = window.background(image)
                red = blend(FILL, background)
                width, height = round(IMAGE[0] * scale), round(IMAGE[1] * scale)
                for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1), (width // 2, height // 2)):
                    self.assertTrue(near(image.pixel(*window.at(x, y)), red), (x, y, image.pixel(*window.at(x, y))))
                self.assertEqual(image.pixel(*window.at(width, height - 1)), background)
                self.assertEqual(image.pixel(*window.at(width - 1, height)), background)


    def test_an_implausible_xft_dpi_draws_at_scale_1_with_one_warning(self):
        # 960 is a slip for 96: at its word it would make a window ten times too large.
        with XServer(resources="Xft.dpi: 960\n") as server, Program(server, PROGRAM) as program:
            window = MainWindow(server, program)
            self.assertEqual(tuple(window.size), CLIENT)
            server.run(os.environ.get("XCLOSE", ""), str(window.id))
            code, err = program.wait()
        self.assertEqual(code, 0, err)
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertRegex(lines[0], r"^Tarrowby: warning: .*\b960\b")


if __name__ == "__main__":
    unittest.main()
