"""An error raised in an event handler, end to end: the message box shows it, and after OK the
window carries on, repaints and answers the next activation. The program under test is the real
window whose work bitmap is held mapped, so that every run fails at its first map."""
import os
import re
import unittest

from tarrowby_test.display import XServer
from tarrowby_test.program import Program
from tarrowby_test.waiting import wait_for
from tarrowby_test.window import BUTTON_CENTRE, IMAGE, MainWindow

UNMAPPABLE = os.environ.get("TARROWBY_UNMAPPABLE", "")
XCLOSE = os.environ.get("XCLOSE", "")


class HandlerErrorTest(unittest.TestCase):
    def test_the_box_shows_the_error_and_the_window_carries_on_after_ok(self):
        box_title = "^" + re.escape(os.path.basename(UNMAPPABLE)) + "$"
        with XServer() as server, Program(server, UNMAPPABLE) as program:
            window = MainWindow(server, program)
            before = window.painted_shot()
            # By mouse first, then by keyboard: both reach the handler again after the box.
            for activate in (lambda: window.click(*BUTTON_CENTRE), lambda: window.key("Return")):
                activate()
                box = server.find_window(box_title)
                left, top, width, height = server.geometry(box)
                image = window.settled_shot()
                self.assertGreater(len(set(image.region(left, top, left + width, top + height))), 2,
                                   "the box shows its message")
                # The part of the image area that the box hides, in screen coordinates.
                hidden = (max(left, window.left), max(top, window.top),
                          min(left + width, window.left + IMAGE[0]), min(top + height, window.top + IMAGE[1]))
                self.assertTrue(hidden[0] < hidden[2] and hidden[1] < hidden[3], "the box covers the window")
                self.assertNotEqual(image.region(*hidden), before.region(*hidden), "the box is drawn over it")

                server.run("xdotool", "windowfocus", "--sync", box)
                server.run("xdotool", "key", "Return")
                wait_for(lambda: not server.window_is_up(box_title), 10, "OK closing the box")
                # The window paints itself again where the box was, as it was before the run: the run
                # ended at its first map, before any line or the caption was set.
                after = wait_for(lambda: (lambda image: image if image.region(*hidden) == before.region(*hidden)
                                          else None)(window.settled_shot()), 20,
                                 "the window painting itself again where the box was, as it was")
                self.assertEqual(window.labels(after), window.labels(before))
                self.assertEqual(window.title(), "Form1")
                self.assertIsNone(program.process.poll(), "the program ended")

            server.run(XCLOSE, window.id)
            code, err = program.wait()
            self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main()
