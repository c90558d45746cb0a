"""The program as a native Wayland client of Weston: on its x11 backend (one Xvfb window per
output), at output scales 1 and 2, across two outputs of different scales, closed by its title
bar's button, losing its compositor, and on the headless backend, which has no input seat. Clicks
and keys go in through the Xvfb; pictures come from Weston's own screenshots at device resolution
(or from the Xvfb, where the outputs' windows show them), and the requests the program made from
Weston's protocol log."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from tarrowby_test.display import XServer, blend, near
from tarrowby_test.program import Program
from tarrowby_test.waiting import wait_for
from tarrowby_test.weston import BACKGROUND, Weston, background_box
from tarrowby_test.window import BUTTON_CENTRE, CLIENT, FILL, IMAGE, LABEL1

PROGRAM = os.environ.get("TARROWBY", "")
UNMAPPABLE = os.environ.get("TARROWBY_UNMAPPABLE", "")
SANITIZED = os.environ.get("TARROWBY_SANITIZED", "").upper() in ("1", "ON", "TRUE", "YES")
# How soon a lost compositor must end the program.
LOST_WITHIN = 3.0 if SANITIZED else 1.0


def wait_gone(program, seconds):
    """Exit code and standard error of `program`, which must end within `seconds`."""
    try:
        return program.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"the program was still running {seconds} s later") from None


def content_surface(weston):
    """The id of the program's content surface (the one libdecor frames), from the protocol log."""
    for request in weston.requests():
        match = re.match(r"xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@\d+, wl_surface@(\d+)\)", request)
        if match:
            return match.group(1)
    raise AssertionError("the program made no xdg_surface")


def buffer_scales(weston, surface):
    return [int(s) for s in re.findall(rf"^wl_surface@{surface}\.set_buffer_scale\((\d+)\)$",
                                        "\n".join(weston.requests()), re.M)]


class WaylandCase(unittest.TestCase):
    def session(self, scales=(2,), screen="2560x2048x24", headless=False, program=PROGRAM):
        """An Xvfb (unless headless) with Weston on it and `program` started on Weston."""
        folder = tempfile.mkdtemp(prefix="tarrowby-wayland-")
        self.addCleanup(shutil.rmtree, folder, True)
        server = None
        if not headless:
            server = XServer(screen=screen).__enter__()
            self.addCleanup(server.__exit__, None, None, None)
        weston = Weston(folder, server, scales)
        self.addCleanup(weston.stop)
        program = weston.start(server, program, timeout=120)
        self.addCleanup(program.__exit__, None, None, None)
        return server, weston, program

    @staticmethod
    def point_into(server, x, y):
        # Weston tracks the pointer only from a move that starts outside its window.
        server.run("xdotool", "mousemove", "2540", "2030")
        server.run("xdotool", "mousemove", str(x), str(y))

    def wait_for_red(self, weston, left, top, scale):
        red = blend(FILL, BACKGROUND)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            image = weston.screenshot()
            if near(image.pixel(left + 10, top + 10), red):
                break
            time.sleep(0.2)
        width, height = IMAGE[0] * scale, IMAGE[1] * scale
        for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
            self.assertTrue(near(image.pixel(left + x, top + y), red), (x, y, image.pixel(left + x, top + y)))
        self.assertEqual(image.pixel(left + width, top + height - 1), BACKGROUND)
        self.assertEqual(image.pixel(left + width - 1, top + height), BACKGROUND)


class WindowTest(WaylandCase):
    def test_window_identity_and_a_run_by_click_and_by_enter(self):
        for scale in (1, 2):
            with self.subTest(scale=scale):
                server, weston, program = self.session(scales=(scale,))
                left, top, right, bottom = weston.wait_for_window(program, CLIENT[0] * scale)
                # The client area is the form's size times the output scale, in device pixels.
                self.assertEqual((right - left, bottom - top), (CLIENT[0] * scale, CLIENT[1] * scale))
                requests = weston.requests()
                self.assertIn('set_app_id("org.tarrowby.Tarrowby")', "\n".join(requests))
                self.assertIn('set_title("Form1")', "\n".join(requests))
                # Drawn in shared memory: no EGL, GL, gbm or Mesa driver is mapped, nor SDL2, which
                # comes with the X11 module only.
                with open(f"/proc/{child_pid(program)}/maps") as maps:
                    libraries = set(re.findall(r"\S+\.so[.\d]*$", maps.read(), re.M))
                for name in ("libEGL", "libGL", "libgbm", "/dri/", "libLLVM", "libglapi", "libSDL2", "tarrowby-x11"):
                    self.assertEqual([l for l in libraries if name in l], [], name)
                if scale == 2:
                    # Crisp text: drawn at device resolution, not a picture of half the size
                    # doubled, whose columns would come in equal pairs.
                    image = weston.screenshot()
                    columns = [[image.pixel(left + x, top + y) for y in range(LABEL1[1] * scale, LABEL1[3] * scale)]
                               for x in range(LABEL1[0] * scale, LABEL1[0] * scale + 120)]
                    self.assertGreater(len([c for c in columns if any(p != BACKGROUND for p in c)]), 40)
                    unequal_pairs = sum(columns[i] != columns[i + 1] for i in range(0, len(columns) - 1, 2))
                    self.assertGreater(unequal_pairs, 10, "the text's columns come in equal pairs: upscaled")

                # Weston's screenshots are of the compositor's space; on a single output it starts at
                # the top left of its Xvfb window, which is at the top left of the screen.
                self.point_into(server, left + BUTTON_CENTRE[0] * scale, top + BUTTON_CENTRE[1] * scale)
                labels = weston.screenshot().region(left, top + LABEL1[1] * scale, left + 300 * scale,
                                                    top + LABEL1[3] * scale)
                server.run("xdotool", "click", "1")
                self.wait_for_red(weston, left, top, scale)

                # Enter on the focused button runs it again: the first line's times change.
                first = weston.screenshot().region(left, top + LABEL1[1] * scale, left + 300 * scale,
                                                   top + LABEL1[3] * scale)
                self.assertNotEqual(first, labels, "the click's run wrote no line")
                server.run("xdotool", "key", "Return")
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    now = weston.screenshot().region(left, top + LABEL1[1] * scale, left + 300 * scale,
                                                     top + LABEL1[3] * scale)
                    if now != first:
                        break
                    time.sleep(0.2)
                self.assertNotEqual(now, first, "Enter did not run")
                self.assertIsNone(program.process.poll())
                self.doCleanups()


class TwoOutputsTest(WaylandCase):
    """Outputs X1 at scale 1 and X2 at scale 2, side by side: the window opens on X2 at scale 2 and
    is dragged by its title bar onto X1, where it is drawn again at scale 1. The outputs' Xvfb
    windows are placed apart so that each shows its own pixels."""

    def drag(self, server, start, end):
        server.run("xdotool", "mousemove", "2990", "1490")
        server.run("xdotool", "mousemove", *map(str, start))
        # Paced like a hand, so that weston sees the press on the title bar and each move after it.
        time.sleep(0.2)
        server.run("xdotool", "mousedown", "1")
        for step in range(1, 11):
            time.sleep(0.05)
            server.run("xdotool", "mousemove", *(str(a + (b - a) * step // 10) for a, b in zip(start, end)))
        time.sleep(0.2)
        server.run("xdotool", "mouseup", "1")

    def test_the_window_follows_the_scale_of_its_output(self):
        server, weston, program = self.session(scales=(1, 2), screen="3000x1500x24")
        tree = server.run("xwininfo", "-root", "-tree")
        outputs = {n: int(i, 16) for i, n in re.findall(r'(0x[0-9a-f]+) "Weston Compositor - (X\d)"', tree)}
        server.run("xdotool", "windowmove", str(outputs["X2"]), "1300", "0")
        x2 = 1300
        weston.wait_for_window(program, CLIENT[0] * 2)
        surface = content_surface(weston)

        def window_on_screen():
            """The client area on the Xvfb, in X1's window (left of x 800) or X2's."""
            image = server.screenshot()
            return background_box(image)

        left, top, right, bottom = window_on_screen()
        self.assertGreaterEqual(left, x2, "the window opens on X2")
        self.assertEqual((right - left, bottom - top), (CLIENT[0] * 2, CLIENT[1] * 2))
        self.assertEqual(buffer_scales(weston, surface)[-1], 2)

        # The Xvfb window of X2 takes the pointer only as far as its edge: the title bar is dragged
        # there first, then on from the part of it that shows on X1.
        self.drag(server, (left + 200, top - 24), (x2 + 5, top - 24))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            box = window_on_screen()
            if box and box[0] < 800:
                break
            time.sleep(0.1)
        left, top, right, bottom = box
        self.assertLess(left, 800, "the window did not reach X1")
        # On both outputs at once it keeps the larger scale.
        self.assertEqual(buffer_scales(weston, surface)[-1], 2)
        self.drag(server, (left + 50, top - 12), (left + 50 - 700, top - 12))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            box = window_on_screen()
            if box and box[2] - box[0] == CLIENT[0]:
                break
            time.sleep(0.1)
        left, top, right, bottom = box
        self.assertLess(right, 800)
        self.assertEqual((right - left, bottom - top), CLIENT)
        self.assertEqual(buffer_scales(weston, surface)[-1], 1)

class CloseButtonTest(WaylandCase):
    def test_the_title_bars_close_button_ends_the_program_with_code_0(self):
        server, weston, program = self.session(scales=(2,))
        left, top, right, bottom = weston.wait_for_window(program, CLIENT[0] * 2)
        # libdecor's close button: the rightmost of the title bar above the client area.
        self.point_into(server, right - 16 * 2, top - 12 * 2)
        server.run("xdotool", "click", "1")
        code, err = wait_gone(program, 10)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")


class LostCompositorTest(WaylandCase):
    """Weston is killed: the program ends within a second, with code 1 and one line naming the
    compositor, idle or right after a click (while the run or its repaint is under way)."""

    def test_killed_idle_and_during_a_run(self):
        for during_run in (False, True):
            with self.subTest(during_run=during_run):
                server, weston, program = self.session(scales=(1,))
                left, top, right, bottom = weston.wait_for_window(program, CLIENT[0])
                if during_run:
                    self.point_into(server, left + BUTTON_CENTRE[0], top + BUTTON_CENTRE[1])
                    server.run("xdotool", "click", "1")
                killed = time.monotonic()
                os.killpg(weston.process.pid, signal.SIGKILL)
                code, err = wait_gone(program, 10)
                took = time.monotonic() - killed
                self.assertEqual(code, 1, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn('Lost the Wayland compositor "tarrowby-test"', err)
                self.assertLess(took, LOST_WITHIN)
                self.doCleanups()


class HeadlessTest(WaylandCase):
    def test_a_compositor_without_a_seat_shows_the_window(self):
        _, weston, program = self.session(scales=(1,), headless=True)
        self.assertNotIn("wl_seat", "\n".join(weston.requests()))
        left, top, right, bottom = weston.wait_for_window(program, CLIENT[0])
        self.assertEqual((right - left, bottom - top), CLIENT)
        # It runs on until its compositor goes, and then ends as a lost one, not by a crash.
        self.assertIsNone(program.process.poll())
        os.killpg(weston.process.pid, signal.SIGKILL)
        code, err = wait_gone(program, 10)
        self.assertEqual(code, 1, err)
        self.assertIn("Lost the Wayland compositor", err)

def framed_box(image, width, height):
    """(left, top, right, bottom), exclusive, of a client area of exactly `width` x `height` pixels
    of the window background's colour along its edges, framed by other colours all round (a
    title bar above, a border or shadow on the other sides), or None."""
    def bg(x, y):
        return 0 <= x < image.width and 0 <= y < image.height and image.pixel(x, y) == BACKGROUND
    for top in range(1, image.height - height):
        x = 1
        while x < image.width - width:
            if not bg(x, top):
                x += 1
                continue
            start = x
            while bg(x, top):
                x += 1
            if x - start != width or bg(start - 1, top):
                continue
            left, right, bottom = start, start + width, top + height
            if (all(bg(left, y) and bg(right - 1, y) and not bg(left - 1, y) and not bg(right, y)
                    for y in range(top, bottom))
                    and all(bg(x2, bottom - 1) and not bg(x2, bottom) and not bg(x2, top - 1)
                            for x2 in range(left, right))):
                return left, top, right, bottom
    return None


class MessageBoxTest(WaylandCase):
    """A handler that fails (the work bitmap is held mapped, so every run fails at its first map):
    Wayland has no message box of its own, so the program shows one of its own, a second window
    over the main one, closed by OK or Enter; the main window carries on and closes as ever."""

    BOX = (400, 150)      # the box's client area at scale 1
    OK_CENTRE = (344, 123)
    MESSAGE = (16, 16, 384, 40)  # the first line of the message

    def wait_for_box(self, weston):
        return wait_for(lambda: framed_box(weston.screenshot(), *self.BOX), 20, "the message box")

    def wait_box_gone(self, weston):
        wait_for(lambda: framed_box(weston.screenshot(), *self.BOX) is None, 20, "the message box closing")

    def test_the_box_shows_the_error_and_ok_or_enter_close_it(self):
        server, weston, program = self.session(scales=(1,), program=UNMAPPABLE)
        left, top, right, bottom = weston.wait_for_window(program, CLIENT[0])
        self.point_into(server, left + BUTTON_CENTRE[0], top + BUTTON_CENTRE[1])
        server.run("xdotool", "click", "1")

        box_left, box_top, _, _ = self.wait_for_box(weston)
        image = weston.screenshot()
        message = image.region(box_left + self.MESSAGE[0], box_top + self.MESSAGE[1],
                               box_left + self.MESSAGE[2], box_top + self.MESSAGE[3])
        self.assertGreater(sum(1 for p in message if max(p) < 128), 50, "the box shows no message")
        ok = image.region(box_left + self.OK_CENTRE[0] - 40, box_top + self.OK_CENTRE[1] - 15,
                          box_left + self.OK_CENTRE[0] + 40, box_top + self.OK_CENTRE[1] + 15)
        self.assertGreater(len(set(ok)), 3, "the box shows no OK button")
        # A second toplevel, titled as the application, whose parent is the main window's.
        requests = "\n".join(weston.requests())
        toplevels = re.findall(r"get_toplevel\(new id xdg_toplevel@(\d+)\)", requests)
        self.assertEqual(len(toplevels), 2, requests)
        self.assertIn(f"xdg_toplevel@{toplevels[1]}.set_parent(xdg_toplevel@{toplevels[0]})", requests)
        self.assertIn(f'xdg_toplevel@{toplevels[1]}.set_title("{os.path.basename(UNMAPPABLE)}")', requests)

        self.point_into(server, box_left + self.OK_CENTRE[0], box_top + self.OK_CENTRE[1])
        server.run("xdotool", "click", "1")
        self.wait_box_gone(weston)

        # The main window still runs its handler, and Enter closes the box that follows.
        self.point_into(server, left + BUTTON_CENTRE[0], top + BUTTON_CENTRE[1])
        server.run("xdotool", "click", "1")
        self.wait_for_box(weston)
        server.run("xdotool", "key", "Return")
        self.wait_box_gone(weston)
        self.assertIsNone(program.process.poll())

        # And it closes as ever: its title bar's close button, code 0, nothing printed.
        self.point_into(server, right - 16, top - 12)
        server.run("xdotool", "click", "1")
        code, err = wait_gone(program, 10)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")


class ChoiceTest(unittest.TestCase):
    """Which window system the program takes, without a compositor to talk to."""

    def test_a_silent_compositor_and_a_wrong_choice(self):
        with XServer() as server:
            # A Wayland session whose compositor does not answer, but with an X server: X11.
            with Program(server, PROGRAM, timeout=60, env={"WAYLAND_DISPLAY": "tarrowby-nowhere"}) as program:
                server.find_window("^Form1$")
                self.assertIsNone(program.process.poll())
            for env, expected in (
                    ({"WAYLAND_DISPLAY": "tarrowby-nowhere", "DISPLAY": ""},
                     'cannot connect to the Wayland compositor "tarrowby-nowhere"'),
                    ({"TARROWBY_PLATFORM": "mir"}, 'TARROWBY_PLATFORM is "mir"')):
                with self.subTest(env=env), Program(server, PROGRAM, timeout=60, env=env) as program:
                    code, err = wait_gone(program, 20)
                    self.assertEqual(code, 1, err)
                    self.assertIn(expected, err)


def child_pid(program):
    """The program's own process id (Program starts it under `timeout`)."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        with open(f"/proc/{program.process.pid}/task/{program.process.pid}/children") as listing:
            children = listing.read().split()
        if children:
            return int(children[0])
        time.sleep(0.05)
    raise AssertionError("the program did not start")


if __name__ == "__main__":
    unittest.main()
