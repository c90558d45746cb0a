"""Faults of the environment, end to end: a display that goes away, a window destroyed by another
client, a message box whose program is killed, a start-up short of memory, no fonts, and screens
of other depths. Every program and server started here is bounded in time and stopped."""
import os
import re
import signal
import tempfile
import time
import unittest

from tarrowby_test.display import XServer, blend, near, session_processes
from tarrowby_test.program import Program
from tarrowby_test.waiting import poll, wait_for
from tarrowby_test.window import BUTTON_CENTRE, FILL, IMAGE, RUN_CAPTION, MainWindow

PROGRAM = os.environ.get("TARROWBY", "")
UNMAPPABLE = os.environ.get("TARROWBY_UNMAPPABLE", "")
XCLOSE = os.environ.get("XCLOSE", "")
NO_BITMAP_STORAGE = os.environ.get("NO_BITMAP_STORAGE", "")
SANITIZED = os.environ.get("TARROWBY_SANITIZED", "").upper() in ("1", "ON", "TRUE", "YES")


class LostDisplayTest(unittest.TestCase):
    """The X server ends, or another client cuts the program's connection: the program ends at
    once with one line on standard error and a non-zero code, idle or in the middle of a run."""

    REPEATS = 5

    def check_lost(self, cut, during_run):
        for attempt in range(self.REPEATS):
            with self.subTest(attempt=attempt), XServer() as server, Program(server, PROGRAM, timeout=60) as program:
                window = MainWindow(server, program)
                window.wait_until_idle()
                if during_run:
                    # The run takes some tens of milliseconds from the click on: the display goes
                    # while it is under way or while its result is painted.
                    window.click(*BUTTON_CENTRE)
                cut(server, window)
                code, err = program.wait_gone(3)
                self.assertGreater(code, 0, err)  # an exit code, not a signal
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertIn("Lost the display", lines[0])

    @staticmethod
    def kill_server(server, window):
        os.killpg(server.process.pid, signal.SIGKILL)

    @staticmethod
    def kill_client(server, window):
        server.run("xdotool", "windowkill", window.id)

    def test_idle(self):
        for cut in (self.kill_server, self.kill_client):
            with self.subTest(cut=cut.__name__):
                self.check_lost(cut, during_run=False)

    def test_during_a_run(self):
        for cut in (self.kill_server, self.kill_client):
            with self.subTest(cut=cut.__name__):
                self.check_lost(cut, during_run=True)


class DestroyedWindowTest(unittest.TestCase):
    """Another client destroys the main window (xdotool windowclose): taken as a close, code 0,
    whether the window had the input focus or not."""

    def test_a_destroyed_window_closes_the_program(self):
        for focused in (True, False):
            with self.subTest(focused=focused), XServer() as server, Program(server, PROGRAM) as program:
                window = MainWindow(server, program)
                window.wait_until_idle()
                if focused:
                    server.run("xdotool", "windowfocus", "--sync", window.id)
                server.run("xdotool", "windowclose", window.id)
                code, err = program.wait_gone(5)
                self.assertEqual(code, 0, err)
                self.assertEqual(err, "")


class MessageBoxOfAKilledProgramTest(unittest.TestCase):
    """The box of an error raised in a handler goes when its program is killed, and no process of
    the program's session is left."""

    def test_the_box_goes_with_its_program(self):
        box_title = "^" + re.escape(os.path.basename(UNMAPPABLE)) + "$"
        for sig in (signal.SIGTERM, signal.SIGKILL, signal.SIGINT):
            with self.subTest(signal=sig.name), XServer() as server, Program(server, UNMAPPABLE) as program:
                window = MainWindow(server, program)
                window.wait_until_idle()
                window.click(*BUTTON_CENTRE)
                server.find_window(box_title)
                os.kill(window.pid, sig)
                code, err = program.wait_gone(5)
                if sig != signal.SIGKILL:
                    self.assertEqual(code, 0, err)
                # The box's windows and the session's processes.
                left = lambda: server.windows(box_title) + session_processes(program.process.pid)
                self.assertTrue(poll(lambda: not left(), 5), f"left behind: {left()}")


def check_failing_paint(test, server, program, window):
    """The box of a paint error is up: it stands over the painted window, and after OK the
    repaints that fail again show no box, so that the window still closes, with code 0."""
    box = server.find_window("^Tarrowby$")
    image = window.shot()
    background = window.background(image)
    test.assertNotEqual(background, (0, 0, 0), "the window was not presented before its box")
    button = set(image.region(*window.at(16, 496), *window.at(96, 545)))
    test.assertGreater(len(button - {background}), 0, "no button under the box")

    server.run("xdotool", "windowfocus", "--sync", box)
    server.run("xdotool", "key", "Return")
    wait_for(lambda: not server.window_is_up("^Tarrowby$"), 10, "OK to close the box")
    # A box for the repaint after OK would block the close below.
    window.wait_until_idle()
    test.assertFalse(server.window_is_up("^Tarrowby$"), "a second box for the same failure")
    server.run(XCLOSE, window.id)
    code, err = program.wait_gone(10)
    test.assertEqual(code, 0, err)


@unittest.skipIf(SANITIZED, "the sanitizers' run-time must be the first library loaded")
class FailingPaintTest(unittest.TestCase):
    """Every paint of the image area fails (no memory for the bitmap's storage): the error's box
    stands over the painted window, once; after OK the repaints fail again without a box, and the
    window still closes with code 0."""

    def test_a_paint_that_keeps_failing_shows_one_box(self):
        with XServer() as server, Program(server, PROGRAM, preload=NO_BITMAP_STORAGE) as program:
            window = MainWindow(server, program)
            server.find_window("^Tarrowby$")
            check_failing_paint(self, server, program, window)


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than any of these limits")
class MemoryLimitTest(unittest.TestCase):
    """Started under a limit on its address space, the program either shows its window, drawn, or
    says it has too little memory (standard error, and a message box where one can be shown) and
    exits with code 1: never a signal, never a window left black, never another reason alone.

    The limits sweep start-up in steps of half a megabyte, from where the dynamic loader cannot map
    the program's libraries, through loading the X11 half, opening the display, loading the fonts
    (fontconfig once crashed here), the window and its first paint, to where it all fits: with the
    suite's fonts, and with the machine's own, whose larger set (a desktop's Noto and CJK fonts)
    moves every step of start-up to another limit."""

    LIMITS_MB = [26 + step / 2 for step in range(27)] + [40, 45, 50, 60, 70, 90]

    def test_every_start_shows_the_window_or_says_why(self):
        self.sweep({})

    def test_with_the_machines_own_fonts(self):
        self.sweep({"FONTCONFIG_FILE": None})

    def sweep(self, env):
        with XServer() as server:
            for name in (k for k, v in env.items() if v is None):
                server.env.pop(name, None)
            for megabytes in self.LIMITS_MB:
                with self.subTest(megabytes=megabytes):
                    with Program(server, PROGRAM, timeout=60,
                                 wrapper=["prlimit", f"--as={int(megabytes * 1024 * 1024)}"]) as program:
                        self.check_start(server, program)
                    # The next start finds the screen as this one did: nothing of this one is left.
                    wait_for(lambda: not server.windows("^(Form1|Tarrowby)$"), 10, "the program's windows going")

    def check_start(self, server, program):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if program.process.poll() is not None:
                code, err = program.wait()
                if code == 127 and "error while loading shared libraries" in err:
                    return  # the dynamic loader's, before any code of the program runs
                self.assertEqual(code, 1, err)
                self.assertRegex(err, r"(?m)^Tarrowby: Too little memory", err)
                return
            if server.window_is_up("^Form1$"):
                window = MainWindow(server, program)
                window.wait_until_idle()
                if server.window_is_up("^Tarrowby$"):
                    # Painting raised an error: under this limit the work bitmap's storage cannot
                    # always be had.
                    check_failing_paint(self, server, program, window)
                    return
                # The window's background, not black, fills the image area before a run. A busy
                # machine may hold the first paint back a little while the program waits for the
                # X server, idle: a window still black after a few seconds has none.
                paint_deadline = time.monotonic() + 5
                image = window.shot()
                while window.background(image) == (0, 0, 0) and time.monotonic() < paint_deadline:
                    time.sleep(0.2)
                    image = window.shot()
                background = window.background(image)
                self.assertNotEqual(background, (0, 0, 0))
                self.assertEqual(image.pixel(*window.at(320, 240)), background)
                return
            # The start-up error's box; a paint's error box comes up as soon as the window it
            # stands over, which is then seen on the next turn.
            if server.window_is_up("^Tarrowby$") and not server.window_is_up("^Form1$"):
                break
            time.sleep(0.1)
        # A start-up error with its box up, or with a box that could not be seen (short of memory
        # it may have no title). Told to end, the program gives the start-up error's code and
        # message, and its box goes with it.
        program.signal_program(signal.SIGTERM)
        code, err = program.wait_gone(10)
        self.assertEqual(code, 1, err)
        self.assertRegex(err, r"(?m)^Tarrowby: Too little memory")


class NoFontsTest(unittest.TestCase):
    """A font configuration without a single font: the program says so in one line and runs."""

    def test_no_fonts_gives_one_warning_and_the_program_runs(self):
        with tempfile.TemporaryDirectory() as scratch:
            config = os.path.join(scratch, "fonts.conf")
            with open(config, "w") as file:
                file.write(f'<?xml version="1.0"?>\n<fontconfig><cachedir>{scratch}</cachedir></fontconfig>\n')
            with XServer() as server, Program(server, PROGRAM, env={"FONTCONFIG_FILE": config}) as program:
                window = MainWindow(server, program)
                window.wait_until_idle()
                # A run still works; told by the caption, since the lines are drawn without glyphs.
                window.click(*BUTTON_CENTRE)
                window.wait_for_title(RUN_CAPTION)
                wait_for(lambda: (lambda image: near(image.pixel(*window.at(320, 240)),
                                                     blend(FILL, window.background(image))))(window.shot()), 20,
                         "the image area showing the run's red")
                server.run(XCLOSE, window.id)
                code, err = program.wait()
                self.assertEqual(code, 0, err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertRegex(lines[0], r"^Tarrowby: warning: no fonts.*" + re.escape(config))


class ScreenDepthTest(unittest.TestCase):
    """Screens of 16 and 24 bits show the run's red; a screen of 8 bits with a palette is refused
    at start-up with a message and code 1, not shown blank."""

    def test_depths(self):
        for depth in (24, 16):
            with self.subTest(depth=depth), XServer(f"1024x768x{depth}") as server, \
                    Program(server, PROGRAM) as program:
                window = MainWindow(server, program)
                window.wait_until_idle()
                image = window.run_once()
                background = window.background(image)
                red = blend(FILL, background)
                for x, y in [(0, 0), (320, 240), (IMAGE[0] - 1, IMAGE[1] - 1)]:
                    self.assertTrue(near(image.pixel(*window.at(x, y)), red, tolerance=8),
                                    (x, y, image.pixel(*window.at(x, y)), red))

        with self.subTest(depth=8), XServer("1024x768x8") as server, Program(server, PROGRAM) as program:
            deadline = time.monotonic() + 20
            while program.process.poll() is None and not server.window_is_up("^Tarrowby$"):
                self.assertFalse(server.window_is_up("^Form1$"), "a window on the 8-bit screen")
                self.assertLess(time.monotonic(), deadline, "neither a window nor an error")
                time.sleep(0.1)
            if program.process.poll() is None:
                box = server.find_window("^Tarrowby$")
                server.run("xdotool", "windowfocus", "--sync", box)
                server.run("xdotool", "key", "Return")
            code, err = program.wait_gone(10)
            self.assertEqual(code, 1, err)
            self.assertIn("8 bits a pixel", err)


if __name__ == "__main__":
    unittest.main()
