"""Errors end to end, in the framework's own message box on both Linux window systems: an error
raised in an event handler (the real window whose work bitmap is held mapped, so that every run
fails at its first map) shows the box over the window, OK and Enter close it, and the window
carries on; the box of the start-up error, after the error is printed; a display lost while a box
is up; the box as an assistive technology client finds it. The box is checked on screenshots at
scales 1 and 2 (saved in TARROWBY_SCREENSHOTS where that names a folder)."""
import os
import re
import signal
import tempfile
import unittest

from tarrowby_test import a11y
from tarrowby_test.display import XServer
from tarrowby_test.program import Program
from tarrowby_test.waiting import poll, wait_for
from tarrowby_test.weston import BACKGROUND, Weston
from tarrowby_test.window import BUTTON_CENTRE, CLIENT, IMAGE, MainWindow
from test_wayland import WaylandCase

UNMAPPABLE = os.environ.get("TARROWBY_UNMAPPABLE", "")
BROKEN = os.environ.get("TARROWBY_BROKEN", "")
XCLOSE = os.environ.get("XCLOSE", "")
SCREENSHOTS = os.environ.get("TARROWBY_SCREENSHOTS", "")
BOX_CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_box_client.py")

MESSAGE = "Cannot map the 640 x 480 work bitmap for writing"
# A paragraph that wraps, for the box's looks.
PARAGRAPH = ("The work bitmap could not be mapped for writing: its pixels are held by another mapping "
             "that has not been released yet. Release the first mapping (every Map needs its Unmap) "
             "and start the run again.")

# The box's measures in device-independent pixels, as its description sets them out: the margins
# around the message and OK, the gap between them, OK's size, and the range of the message's width.
MARGIN, GAP = 16, 16
OK_SIZE = (80, 30)
TEXT_WIDTHS = (240, 440)
FOCUS_RING = (0, 120, 215)  # the style's focus frame, which OK shows: it has the focus


def save(image, name):
    if SCREENSHOTS:
        os.makedirs(SCREENSHOTS, exist_ok=True)
        image.save(os.path.join(SCREENSHOTS, name + ".ppm"))


def components(image, box, colour, gap):
    """(left, top, right, bottom), inclusive, of each group of pixels of exactly `colour` within
    `box` (left, top, right, bottom, exclusive), pixels at most `gap` apart in both directions
    making one group (the straight sides of a frame with rounded corners)."""
    left, top, right, bottom = box
    found, pattern, start = set(), bytes(colour), 0
    while (start := image.data.find(pattern, start)) >= 0:
        if start % 3 == 0:
            x, y = start // 3 % image.width, start // 3 // image.width
            if left <= x < right and top <= y < bottom:
                found.add((x, y))
        start += 1
    groups = []
    while found:
        stack, xs, ys = [found.pop()], [], []
        while stack:
            x, y = stack.pop()
            xs.append(x)
            ys.append(y)
            for near_by in [(x + dx, y + dy) for dx in range(-gap, gap + 1) for dy in range(-gap, gap + 1)]:
                if near_by in found:
                    found.remove(near_by)
                    stack.append(near_by)
        groups.append((min(xs), min(ys), max(xs), max(ys)))
    return groups


def ok_button(image, box, scale):
    """OK's rectangle (inclusive) within `box`: the one focus frame of OK's size there."""
    frames = [g for g in components(image, box, FOCUS_RING, 3 * scale + 2)
              if abs(g[2] - g[0] + 1 - OK_SIZE[0] * scale) <= 1 and abs(g[3] - g[1] + 1 - OK_SIZE[1] * scale) <= 1]
    return frames[0] if len(frames) == 1 else None


def framed_box(image, scale):
    """The box's client area (left, top, right, bottom, exclusive) on a Wayland screenshot: found
    from OK, the box's background reaching from it to the frame that the compositor's decorations
    (title bar, border, shadow) draw around it."""
    ok = ok_button(image, (0, 0, image.width, image.height), scale)
    if ok is None:
        return None
    def run(x, y, dx, dy):
        while 0 <= x + dx < image.width and 0 <= y + dy < image.height and image.pixel(x + dx, y + dy) == BACKGROUND:
            x, y = x + dx, y + dy
        return x, y
    middle, below = (ok[1] + ok[3]) // 2, ok[3] + MARGIN * scale // 2
    right = run(ok[2] + 1, middle, 1, 0)[0] + 1
    bottom = run((ok[0] + ok[2]) // 2, ok[3] + 1, 0, 1)[1] + 1
    left = run(ok[0] - 1, below, -1, 0)[0]
    top = run(right - 1 - MARGIN * scale // 2, below, 0, -1)[1]
    return left, top, right, bottom


def settled_box(weston, scale):
    """(the box's client area, the screenshot) once two screenshots in a row find the box in the
    same place: the compositor has shown it whole."""
    last = [None]

    def again():
        image = weston.screenshot()
        box = framed_box(image, scale)
        found = (box, image) if box is not None and box == last[0] else None
        last[0] = box
        return found

    return wait_for(again, 30, "the message box")


def check_layout(test, image, box, scale):
    """The box on a screenshot, its client area `box` (left, top, right, bottom, exclusive), as a
    desktop's message box looks: the message in dark ink within the margins, OK below it at the
    bottom right, a width within the box's range. Returns OK's centre."""
    left, top, right, bottom = box
    width = right - left
    test.assertGreaterEqual(width, (TEXT_WIDTHS[0] + 2 * MARGIN) * scale - 1, box)
    test.assertLessEqual(width, (TEXT_WIDTHS[1] + 2 * MARGIN) * scale + 1, box)
    ok = ok_button(image, box, scale)
    test.assertIsNotNone(ok, f"no OK with the focus in the box {box}")
    test.assertLessEqual(abs(right - MARGIN * scale - (ok[2] + 1)), 1, (box, ok))
    test.assertLessEqual(abs(bottom - MARGIN * scale - (ok[3] + 1)), 1, (box, ok))
    ink = [(x, y) for y in range(top, bottom) for x in range(left, right)
           if not (ok[0] <= x <= ok[2] and ok[1] <= y <= ok[3]) and sum(image.pixel(x, y)) < 3 * 128]
    test.assertGreater(len(ink), 50 * scale * scale, "the box shows no message")
    xs, ys = [x for x, _ in ink], [y for _, y in ink]
    test.assertGreaterEqual(min(xs), left + MARGIN * scale)
    test.assertLess(min(xs), left + (MARGIN + 4) * scale, "the message starts at the margin")
    test.assertLess(max(xs), right - MARGIN * scale)
    test.assertGreaterEqual(min(ys), top + MARGIN * scale)
    test.assertLessEqual(max(ys), ok[1] - GAP * scale, "the message runs into OK's row")
    return (ok[0] + ok[2]) // 2, (ok[1] + ok[3]) // 2


def xprop(server, window, *names):
    return server.run("xprop", "-id", window, *names)


class X11BoxTest(unittest.TestCase):
    """The box on X11: a window of the program's own (not a process of SDL's), a dialog modal to
    the main window and centred over it."""

    def check_box(self, server, program, window, scale, name):
        title = "^" + re.escape(os.path.basename(UNMAPPABLE)) + "$"
        box = server.find_window(title)
        props = xprop(server, box, "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_PID")
        self.assertIn(f"window id # {hex(window.id)}", props)
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", props)
        self.assertIn("_NET_WM_STATE_MODAL", props)
        self.assertIn(f"_NET_WM_PID(CARDINAL) = {window.pid}", props)
        left, top, width, height = server.geometry(box)
        # Centred over the main window, or at the screen's top where it is taller.
        self.assertLessEqual(abs(left + width / 2 - (window.left + window.size[0] / 2)), 1)
        if top > 0:
            self.assertLessEqual(abs(top + height / 2 - (window.top + window.size[1] / 2)), 1)
        image = window.settled_shot()
        save(image, name)
        return box, check_layout(self, image, (left, top, left + width, top + height), scale)

    def test_a_failing_handler_shows_the_box_and_ok_or_enter_close_it_at_scales_1_and_2(self):
        for scale in (1, 2):
            with self.subTest(scale=scale), \
                    XServer(screen="2048x1536x24" if scale == 2 else "1024x768x24",
                            resources=f"Xft.dpi: {96 * scale}\n") as server, \
                    Program(server, UNMAPPABLE) as program:
                window = MainWindow(server, program, scale=scale)
                before = window.painted_shot()
                # By mouse, then by keyboard: both reach the handler again after the box.
                window.click(*BUTTON_CENTRE)
                box, ok = self.check_box(server, program, window, scale, f"x11-box-scale{scale}")
                server.run("xdotool", "mousemove", *ok, "click", 1)
                wait_for(lambda: not server.window_is_up(f"^{os.path.basename(UNMAPPABLE)}$"), 10, "OK closing the box")
                window.key("Return")
                box, ok = self.check_box(server, program, window, scale, f"x11-box-scale{scale}-again")
                # The box took the keyboard from the window it stands over: Enter reaches it.
                server.run("xdotool", "key", "Return")
                wait_for(lambda: not server.window_is_up(f"^{os.path.basename(UNMAPPABLE)}$"), 10, "Enter closing the box")
                # The window paints itself again where the box was, as it was before the runs, which
                # ended at their first map.
                after = wait_for(lambda: (lambda image: image if window.area(image, (0, 0, *IMAGE)) ==
                                          window.area(before, (0, 0, *IMAGE)) else None)(window.settled_shot()),
                                 20, "the window painting itself again where the box was")
                self.assertEqual(window.labels(after), window.labels(before))
                self.assertEqual(window.title(), "Form1")
                server.run(XCLOSE, window.id)
                code, err = program.wait()
                self.assertEqual((code, err), (0, ""))

    def test_long_messages(self):
        """A paragraph wraps in a box of the widest measure; a message of short lines taller than the
        screen is cut in a box of the narrowest measure and the screen's height, and printed whole
        while the box is up."""
        cut = "\n".join(f"Line {n} of the error" for n in range(1, 2001))
        for name, message, text_width in (("paragraph", PARAGRAPH, TEXT_WIDTHS[1]), ("cut", cut, TEXT_WIDTHS[0])):
            with self.subTest(name), XServer() as server, \
                    Program(server, UNMAPPABLE, env={"TARROWBY_TEST_ERROR": message}) as program:
                window = MainWindow(server, program)
                window.painted_shot()
                window.click(*BUTTON_CENTRE)
                box, _ = self.check_box(server, program, window, 1, f"x11-box-{name}")
                _, _, width, height = server.geometry(box)
                self.assertEqual(width, text_width + 2 * MARGIN)
                # Three lines or more above OK; no taller than the screen.
                self.assertGreater(height, MARGIN + 3 * 14 + GAP + OK_SIZE[1] + MARGIN)
                self.assertLessEqual(height, 768)
                printed = f"{os.path.basename(UNMAPPABLE)}: {message}\n" if message == cut else ""
                self.assertEqual(program.err_so_far(until=printed), printed)
                os.kill(window.pid, signal.SIGTERM)
                code, err = program.wait_gone(10)
                self.assertEqual((code, err), (0, printed))

    def test_on_a_small_screen_the_box_and_its_ok_stay_on_it(self):
        """On a 200 x 150 screen (the main window reaching far beyond it) the box fits the screen
        and OK, on it, answers a click; the message that the box cuts is printed whole, the escape
        sequence in it escaped rather than sent to the terminal."""
        message = PARAGRAPH + " \x1b[2J\x1b[31mEnd."
        with XServer(screen="200x150x24") as server, \
                Program(server, UNMAPPABLE, env={"TARROWBY_TEST_ERROR": message}) as program:
            window = MainWindow(server, program)
            window.key("Return")  # the button, which has the focus, is off the screen
            box = server.find_window(f"^{re.escape(os.path.basename(UNMAPPABLE))}$")
            left, top, width, height = server.geometry(box)
            self.assertGreaterEqual(min(left, top), 0, (left, top, width, height))
            self.assertLessEqual(left + width, 200, (left, top, width, height))
            self.assertLessEqual(top + height, 150, (left, top, width, height))
            image = window.settled_shot()
            save(image, "x11-box-small-screen")
            ok = ok_button(image, (left, top, left + width, top + height), 1)
            self.assertIsNotNone(ok, "no OK with the focus in the box")
            printed = program.err_so_far(until="End.")
            self.assertIn(PARAGRAPH + " \\x1b[2J\\x1b[31mEnd.\n", printed)
            self.assertNotIn("\x1b", printed)
            server.run("xdotool", "mousemove", (ok[0] + ok[2]) // 2, (ok[1] + ok[3]) // 2, "click", 1)
            wait_for(lambda: not server.window_is_up(f"^{os.path.basename(UNMAPPABLE)}$"), 10, "OK closing the box")
            server.run(XCLOSE, window.id)
            code, err = program.wait()
            self.assertEqual(code, 0, err)

    def test_the_start_up_error_is_printed_before_its_box_shows(self):
        with XServer() as server, Program(server, BROKEN) as program:
            box = server.find_window(f"^{os.path.basename(BROKEN)}$")
            # Read while the box is up.
            self.assertIn("Form1.Label1.Font.Sise", program.err_so_far())
            self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", xprop(server, box, "_NET_WM_WINDOW_TYPE"))
            left, top, width, height = server.geometry(box)
            self.assertLessEqual(abs(left + width / 2 - 512), 1, "centred on the screen")
            self.assertLessEqual(abs(top + height / 2 - 384), 1, "centred on the screen")
            image = server.screenshot()
            save(image, "x11-box-start-up")
            check_layout(self, image, (left, top, left + width, top + height), 1)
            server.run("xdotool", "key", "Return")
            code, err = program.wait()
            self.assertEqual(code, 1)
            self.assertEqual(err.count("Form1.Label1.Font.Sise"), 1, err)

    def test_a_display_lost_while_the_box_is_up_ends_the_program(self):
        with XServer() as server, Program(server, UNMAPPABLE) as program:
            window = MainWindow(server, program)
            window.painted_shot()
            window.click(*BUTTON_CENTRE)
            server.find_window(f"^{os.path.basename(UNMAPPABLE)}$")
            os.killpg(server.process.pid, signal.SIGKILL)
            code, err = program.wait_gone(3)
            self.assertEqual(code, 1, err)
            self.assertIn("Lost the display", err.splitlines()[-1])


class WaylandBoxTest(WaylandCase):
    """The box as a client of Weston: a second toplevel whose parent is the main window, titled as
    the application, at the output's scale."""

    def test_the_box_shows_the_error_and_ok_or_enter_close_it_at_scales_1_and_2(self):
        for scale in (1, 2):
            with self.subTest(scale=scale):
                server, weston, program = self.session(scales=(scale,), program=UNMAPPABLE)
                left, top, right, bottom = weston.wait_for_window(program, CLIENT[0] * scale)
                for close in ("OK", "Enter"):
                    self.point_into(server, left + BUTTON_CENTRE[0] * scale, top + BUTTON_CENTRE[1] * scale)
                    server.run("xdotool", "click", "1")
                    box, image = settled_box(weston, scale)
                    save(image, f"wayland-box-scale{scale}")
                    ok = check_layout(self, image, box, scale)
                    if close == "OK" and scale == 1:
                        # The main window's close button while the box is up closes nothing: the
                        # box stays, and the request is not kept for later.
                        self.point_into(server, right - 16, top - 12)
                        server.run("xdotool", "click", "1")
                        self.assertFalse(poll(lambda: program.process.poll() is not None
                                              or framed_box(weston.screenshot(), scale) is None, 3),
                                         "the main window's close closed the program or the box")
                    if close == "OK":
                        self.point_into(server, *ok)
                        server.run("xdotool", "click", "1")
                    else:
                        server.run("xdotool", "key", "Return")
                    wait_for(lambda: framed_box(weston.screenshot(), scale) is None, 20, "the message box closing")
                # A second toplevel, titled as the application, whose parent is the main window's.
                requests = "\n".join(weston.requests())
                toplevels = re.findall(r"get_toplevel\(new id xdg_toplevel@(\d+)\)", requests)
                self.assertEqual(len(toplevels), 3, requests)
                for box in toplevels[1:]:
                    self.assertIn(f"xdg_toplevel@{box}.set_parent(xdg_toplevel@{toplevels[0]})", requests)
                    self.assertIn(f'xdg_toplevel@{box}.set_title("{os.path.basename(UNMAPPABLE)}")', requests)
                self.assertIsNone(program.process.poll())
                # And it closes as ever: its title bar's close button, code 0, nothing printed.
                self.point_into(server, right - 16 * scale, top - 12 * scale)
                server.run("xdotool", "click", "1")
                code, err = program.wait_gone(10)
                self.assertEqual((code, err), (0, ""))


class AccessibleBoxTest(unittest.TestCase):
    """An AT-SPI client (atspi_box_client.py) in a D-Bus session of its own finds the box as an
    alert named by the application's title, with the message and OK, OK focused; OK's action
    closes it and the program runs on."""

    def run_client(self, mode):
        return a11y.run_client(BOX_CLIENT, mode, wayland=mode == "wayland", env={"TARROWBY": UNMAPPABLE})

    def test_the_box_is_an_alert_with_its_message_and_ok_on_x11_and_wayland(self):
        shown = ["enabled", "sensitive", "showing", "visible"]
        for mode in ("x11", "wayland"):
            with self.subTest(mode=mode):
                report = self.run_client(mode)
                self.assertEqual(report["windows"], ["frame", "alert"])
                self.assertEqual(report["alert"]["role"], "alert")
                self.assertEqual(report["alert"]["name"], os.path.basename(UNMAPPABLE))
                self.assertEqual([(c["role"], c["name"]) for c in report["children"]],
                                 [("label", MESSAGE), ("push button", "OK")])
                self.assertEqual(report["children"][1]["states"], sorted(shown + ["focusable", "focused"]))
                self.assertEqual(report["texts"], [MESSAGE])
                self.assertEqual(report["ok_actions"], ["click"])
                self.assertTrue(report["ok_pressed"])
                self.assertEqual(report["windows_after"], ["frame"])
                self.assertTrue(report["running_after"])


if __name__ == "__main__":
    unittest.main()
