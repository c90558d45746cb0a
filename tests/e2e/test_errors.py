"""An error raised in an event handler, end to end: the message box shows it, and after OK the
window carries on, repaints and answers the next activation. The program under test is the real
window whose work bitmap is held mapped, so that every run fails at its first map."""
import os
import re
import time
import unittest

from xsession import Program, XServer
from xwindow import BUTTON_CENTRE, IMAGE, MainWindow

UNMAPPABLE = os.environ.get("TARROWBY_UNMAPPABLE", "")
XCLOSE = os.environ.get("XCLOSE", "")


class HandlerErrorTest(unittest.TestCase):
    def box_is_up(self, server, title):
        tree = server.run("xwininfo", "-root", "-tree")
        return any(re.search(title, name) and "IsViewable" in server.run("xwininfo", "-id", wid, check=False)
                   for wid, name in re.findall(r'^\s*(0x[0-9a-f]+) "(.*)":', tree, re.M))

    def test_the_box_shows_the_error_and_the_window_carries_on_after_ok(self):
        box_title = "^" + re.escape(os.path.basename(UNMAPPABLE)) + "$"
        with XServer() as server, Program(server, UNMAPPABLE) as program:
            window = MainWindow(server, program)
            window.wait_until_idle()
            before = window.shot()
            # By mouse first, then by keyboard: both reach the handler again after the box.
            for activate in (lambda: window.click(*BUTTON_CENTRE), lambda: window.key("Return")):
                activate()
                box = server.find_window(box_title)
                left, top, width, height = server.geometry(box)
                image = window.shot()
                self.assertGreater(len(set(image.region(left, top, left + width, top + height))), 2,
                                   "the box shows its message")
                # The part of the image area that the box hides, in screen coordinates.
                hidden = (max(left, window.left), max(top, window.top),
                          min(left + width, window.left + IMAGE[0]), min(top + height, window.top + IMAGE[1]))
                self.assertTrue(hidden[0] < hidden[2] and hidden[1] < hidden[3], "the box covers the window")
                self.assertNotEqual(image.region(*hidden), before.region(*hidden), "the box is drawn over it")

                server.run("xdotool", "windowfocus", "--sync", str(box))
                server.run("xdotool", "key", "Return")
                deadline = time.monotonic() + 10
                while self.box_is_up(server, box_title):
                    self.assertLess(time.monotonic(), deadline, "OK did not close the box")
                    time.sleep(0.1)
                window.wait_until_idle()
                after = window.shot()
                # The window painted itself again where the box was, as it was before the run:
                # the run ended at its first map, before any line or the caption was set.
                self.assertEqual(after.region(*hidden), before.region(*hidden))
                self.assertEqual(window.labels(after), window.labels(before))
                self.assertEqual(window.title(), "Form1")
                self.assertIsNone(program.process.poll(), "the program ended")

            server.run(XCLOSE, str(window.id))
            code, err = program.wait()
            self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main()
