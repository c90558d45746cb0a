"""The X11 half as an X client, seen from outside: what it tells the window manager on its window
and its box (a protocol log read back with xprop), pings answered, a settings daemon's live DPI
change, the shared-memory and plain paths drawing the same pixels (on 24-, 16- and 30-bit
screens), a session bus that never answers, life under a real window manager, and no library the
program does not use."""
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from tarrowby_test.display import XServer, stop
from tarrowby_test.program import Program
from tarrowby_test.waiting import wait_for
from tarrowby_test.window import BUTTON_CENTRE, CLIENT, MainWindow

PROGRAM = os.environ.get("TARROWBY", "")
UNMAPPABLE = os.environ.get("TARROWBY_UNMAPPABLE", "")
XCLOSE = os.environ.get("XCLOSE", "")
XPING = os.environ.get("XPING", "")
XKEYCODE = os.environ.get("XKEYCODE", "")


def xprop(server, window, *names):
    return server.run("xprop", "-id", str(window), *names)


class WindowPropertiesTest(unittest.TestCase):
    def test_what_the_window_tells_the_window_manager_at_scales_1_and_2(self):
        for scale in (1, 2):
            with self.subTest(scale=scale), \
                    XServer(screen="2048x1536x24" if scale == 2 else "1024x768x24",
                            resources=f"Xft.dpi: {96 * scale}\n") as server, \
                    Program(server, PROGRAM) as program:
                window = MainWindow(server, program, scale=scale)
                props = xprop(server, window.id, "WM_CLASS", "_NET_WM_NAME", "WM_NAME", "WM_PROTOCOLS", "_NET_WM_PID",
                              "WM_CLIENT_MACHINE", "WM_NORMAL_HINTS", "_NET_WM_WINDOW_TYPE", "WM_HINTS",
                              "WM_TRANSIENT_FOR")
                name = os.path.basename(PROGRAM)
                expected = [
                    f'WM_CLASS(STRING) = "{name}", "{name}"',
                    '_NET_WM_NAME(UTF8_STRING) = "Form1"',
                    'WM_NAME(STRING) = "Form1"',
                    "WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW, _NET_WM_PING",
                    f"_NET_WM_PID(CARDINAL) = {window.pid}",
                    f'WM_CLIENT_MACHINE(STRING) = "{socket.gethostname()}"',
                    f"program specified minimum size: {CLIENT[0] * scale} by {CLIENT[1] * scale}",
                    "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL",
                    "Client accepts input or input focus: True",
                    "WM_TRANSIENT_FOR:  not found.",
                ]
                for line in expected:
                    self.assertIn(line, props)
                self.assertNotIn("maximum size", props, "the main window can grow")
                self.assertEqual(tuple(window.size), (CLIENT[0] * scale, CLIENT[1] * scale))
                server.run(XCLOSE, window.id)
                self.assertEqual(program.wait(), (0, ""))

    def test_what_the_box_tells_the_window_manager(self):
        with XServer() as server, Program(server, UNMAPPABLE) as program:
            window = MainWindow(server, program)
            window.painted_shot()
            window.click(*BUTTON_CENTRE)
            box = server.find_window("^" + re.escape(os.path.basename(UNMAPPABLE)) + "$")
            _, _, width, height = server.geometry(box)
            props = xprop(server, box, "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "WM_NORMAL_HINTS",
                          "WM_PROTOCOLS", "_NET_WM_PID")
            for line in (f"WM_TRANSIENT_FOR(WINDOW): window id # {hex(window.id)}",
                         "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_STATE(ATOM) = _NET_WM_STATE_MODAL",
                         f"program specified minimum size: {width} by {height}",
                         f"program specified maximum size: {width} by {height}",
                         "WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW, _NET_WM_PING",
                         f"_NET_WM_PID(CARDINAL) = {window.pid}"):
                self.assertIn(line, props)
            # The box answers pings too while its nested loop runs, and closes as a window does.
            self.assertEqual(server.run(XPING, box).strip(), "pong")
            server.run(XCLOSE, box)
            wait_for(lambda: not server.window_is_up("^" + re.escape(os.path.basename(UNMAPPABLE)) + "$"), 10,
                     "the box closing")
            self.assertEqual(server.run(XPING, window.id).strip(), "pong")

    def test_a_ping_is_answered_idle_and_after_a_run(self):
        with XServer() as server, Program(server, PROGRAM) as program:
            window = MainWindow(server, program)
            self.assertEqual(server.run(XPING, window.id).strip(), "pong")
            window.run_once()
            self.assertEqual(server.run(XPING, window.id).strip(), "pong")


class KeymapTest(unittest.TestCase):
    def test_a_keymap_changed_while_the_program_runs_is_followed(self):
        with XServer() as server, Program(server, PROGRAM) as program:
            window = MainWindow(server, program)
            window.painted_shot()
            server.run("xdotool", "windowfocus", "--sync", window.id)
            keymap = server.run("xmodmap", "-pke")
            space = int(re.search(r"^keycode\s+(\d+) = space\b", keymap, re.M).group(1))
            letter = int(re.search(r"^keycode\s+(\d+) = a A\b", keymap, re.M).group(1))
            before = window.labels(window.shot())
            server.run(XKEYCODE, space)
            window.wait_for_labels_to_change(before)
            # The space bar types a letter now, and the letter's key is the space bar.
            server.run("xmodmap", "-e", f"keycode {space} = a", "-e", f"keycode {letter} = space")
            before = window.labels(window.settled_shot())
            handled = window.after_input(lambda: server.run(XKEYCODE, space))
            self.assertEqual(window.labels(handled), before, "the old space bar started a run")
            server.run(XKEYCODE, letter)
            window.wait_for_labels_to_change(before)
            server.run(XCLOSE, window.id)
            self.assertEqual(program.wait(), (0, ""))


class SettingsDaemon:
    """xsettingsd on `server`, serving Xft/DPI; `dpi(value)` changes it live (SIGHUP reloads)."""

    def __init__(self, server, dpi):
        self.folder = tempfile.TemporaryDirectory()
        self.config = os.path.join(self.folder.name, "xsettingsd.conf")
        self.write(dpi)
        self.process = subprocess.Popen(["timeout", "300", "xsettingsd", "-c", self.config], env=server.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for(lambda: self.find_owner(server), 10, "xsettingsd owning the settings")

    @staticmethod
    def find_owner(server):
        tree = server.run("xwininfo", "-root", "-children", check=False)
        for wid in re.findall(r"(0x[0-9a-f]+)", tree):
            if "_XSETTINGS_SETTINGS" in server.run("xprop", "-id", wid, check=False):
                return wid
        return None

    def write(self, dpi):
        with open(self.config, "w") as config:
            config.write(f"Xft/DPI {dpi * 1024}\n")

    def dpi(self, value):
        self.write(value)
        os.killpg(self.process.pid, signal.SIGHUP)

    def close(self):
        stop(self.process)
        self.folder.cleanup()


class LiveScaleTest(unittest.TestCase):
    def test_a_settings_daemons_dpi_change_lays_the_window_out_again_crisply(self):
        with XServer(screen="2048x1536x24") as server:
            daemon = SettingsDaemon(server, 96)
            try:
                with Program(server, PROGRAM) as program:
                    window = MainWindow(server, program)
                    window.painted_shot()
                    daemon.dpi(192)
                    wait_for(lambda: tuple(server.geometry(window.id)[2:]) == (CLIENT[0] * 2, CLIENT[1] * 2), 20,
                             "the window growing to scale 2")
                    self.assertIn(f"program specified minimum size: {CLIENT[0] * 2} by {CLIENT[1] * 2}",
                                  xprop(server, window.id, "WM_NORMAL_HINTS"))
                    live = MainWindow(server, program, scale=2).painted_shot()
                    server.run(XCLOSE, window.id)
                    self.assertEqual(program.wait(), (0, ""))
                # Pixel for pixel what a program started at scale 2 draws: laid out again, not stretched.
                with Program(server, PROGRAM) as program:
                    fresh = MainWindow(server, program, scale=2).painted_shot()
                    rect = (0, 0, CLIENT[0] * 2, CLIENT[1] * 2)
                    self.assertEqual(live.region(*rect), fresh.region(*rect))
                    server.run(XCLOSE, MainWindow(server, program, scale=2).id)
                    self.assertEqual(program.wait(), (0, ""))
            finally:
                daemon.close()


class PutPathsTest(unittest.TestCase):
    def test_shared_memory_and_plain_requests_draw_the_same_pixels(self):
        for screen in ("1024x768x24", "1024x768x16", "1024x768x30"):
            shots = []
            for args in ((), ("-extension", "MIT-SHM")):
                with self.subTest(screen=screen, args=args), XServer(screen=screen, args=args) as server, \
                        Program(server, PROGRAM) as program:
                    window = MainWindow(server, program)
                    image = window.painted_shot()
                    shots.append(image.region(0, 0, *CLIENT))
                    # The run's red over the whole image area, through the same path.
                    window.run_once()
                    server.run(XCLOSE, window.id)
                    self.assertEqual(program.wait(), (0, ""))
            self.assertEqual(shots[0], shots[1], screen)


class SilentBusTest(unittest.TestCase):
    def test_a_session_bus_that_never_answers_keeps_no_window_away_and_is_given_up(self):
        with tempfile.TemporaryDirectory() as folder, XServer() as server:
            path = os.path.join(folder, "bus")
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(path)
            listener.listen(8)
            held = []
            done = threading.Event()

            def accept():
                listener.settimeout(0.2)
                while not done.is_set():
                    try:
                        held.append(listener.accept()[0])
                    except OSError:
                        pass
            thread = threading.Thread(target=accept, daemon=True)
            thread.start()
            try:
                started = time.monotonic()
                with Program(server, PROGRAM, env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={path}"}) as program:
                    window = MainWindow(server, program)
                    shown = time.monotonic() - started
                    # A bound far above a second on a loaded machine, far below the minute it took.
                    self.assertLess(shown, 5)
                    # The bus was tried (after the first frame) and the window still runs.
                    wait_for(lambda: held, 10, "the program trying the session bus")
                    window.run_once()
                    # The bus is given up with one line, and the window runs on.
                    line = "does not answer: screen readers cannot find the program.\n"
                    err = program.err_so_far(until=line, timeout=20)
                    self.assertIn(line, err)
                    self.assertEqual(len(err.splitlines()), 1, err)
                    window.run_once()
                    server.run(XCLOSE, window.id)
                    self.assertEqual(program.wait(), (0, err))
            finally:
                done.set()
                thread.join()
                for connection in held:
                    connection.close()
                listener.close()


class WindowManager:
    """A window manager as Debian ships it, managing `server`'s screen with its default
    configuration: `command` starts it."""

    def __init__(self, server, name, command):
        self.home = tempfile.TemporaryDirectory()
        # No session bus of the machine's, and none autolaunched that would outlive the test: a
        # manager that needs one (xfwm4 reads its settings through xfconf) runs in a bus of its own.
        env = dict(server.env, HOME=self.home.name, XDG_CONFIG_HOME=self.home.name,
                   DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.process = subprocess.Popen(["timeout", "300", *command], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in server.run("xprop", "-root", check=False), 20,
                 f"{name} managing the screen")

    def close(self):
        stop(self.process)
        self.home.cleanup()


class WindowManagerTest(unittest.TestCase):
    """Under a stacking window manager and a compositing one: framed, kept to its minimum size,
    shown again after it was minimised, its box centred over it and above it, closed with code 0."""

    MANAGERS = [
        ("openbox", ["openbox", "--sm-disable"]),
        ("xfwm4, compositing",
         ["dbus-run-session", "--", "xfwm4", "--compositor=on", "--vblank=off", "--sm-client-disable"]),
    ]

    def test_decorated_kept_to_its_size_closed_and_its_box_over_it(self):
        for name, command in self.MANAGERS:
            with self.subTest(name):
                self.check_under(name, command)

    def check_under(self, name, command):
        with XServer() as server:
            wm = WindowManager(server, name, command)
            try:
                with Program(server, UNMAPPABLE) as program:
                    window = MainWindow(server, program)
                    window.painted_shot()
                    # Framed: the window manager puts a title bar above it.
                    extents = wait_for(lambda: re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)",
                                                         xprop(server, window.id, "_NET_FRAME_EXTENTS")), 10,
                                       "the frame's extents")
                    self.assertGreater(int(extents.group(3)), 0, "a title bar")
                    window = MainWindow(server, program)  # where the window manager placed it
                    # Asked to shrink, it keeps the form's size.
                    server.run("xdotool", "windowsize", window.id, 200, 150)
                    server.run("xdotool", "sync", check=False)
                    wait_for(lambda: tuple(server.geometry(window.id)[2:]) == CLIENT, 10, "the window at its minimum")
                    # Minimised and brought back, it shows itself again.
                    server.run("xdotool", "windowminimize", "--sync", window.id)
                    server.run("xdotool", "windowactivate", "--sync", window.id)
                    window.painted_shot()
                    # Its box stands over it, centred on it, and stays above it when it is raised.
                    window.click(*BUTTON_CENTRE)
                    title = "^" + re.escape(os.path.basename(UNMAPPABLE)) + "$"
                    box = server.find_window(title)
                    left, top, width, height = server.geometry(box)
                    wl, wt, ww, wh = server.geometry(window.id)
                    self.assertLessEqual(abs(left + width / 2 - (wl + ww / 2)), 2)
                    self.assertLessEqual(abs(top + height / 2 - (wt + wh / 2)), 2)
                    server.run("xdotool", "windowactivate", window.id, check=False)

                    def stacking():
                        ids = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", server.run(
                            "xprop", "-root", "_NET_CLIENT_LIST_STACKING"))]
                        return ids if window.id in ids and int(box) in ids else None
                    order = wait_for(stacking, 10, "both windows in the stacking order")
                    self.assertGreater(order.index(int(box)), order.index(window.id), "the box above its window")
                    server.run(XCLOSE, box)
                    wait_for(lambda: not server.window_is_up(title), 10, "the box closing")
                    # Closed through the window manager's request, with code 0.
                    server.run(XCLOSE, window.id)
                    self.assertEqual(program.wait(), (0, ""))
            finally:
                wm.close()


class MappedLibrariesTest(unittest.TestCase):
    UNUSED = re.compile(r"/lib(pulse|asound|sndfile|FLAC|vorbis|opus|mpg123|mp3lame|GL|GLX|EGL|gbm|drm|SDL2|"
                        r"wayland-egl|Xcursor|Xi|Xrandr|Xss|Xfixes|Xinerama|dbus-1)[-.]")

    def test_an_x11_process_maps_no_audio_gl_or_sdl_library(self):
        with XServer() as server, Program(server, PROGRAM) as program:
            window = MainWindow(server, program)
            window.run_once()
            with open(f"/proc/{window.pid}/maps") as maps:
                libraries = sorted({line.split()[-1] for line in maps if ".so" in line})
            self.assertEqual([lib for lib in libraries if self.UNUSED.search(lib)], [], libraries)
            self.assertTrue(any("libxcb.so" in lib for lib in libraries), libraries)


if __name__ == "__main__":
    unittest.main()
