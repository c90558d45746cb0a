"""The program as a native Wayland client of Weston: on its x11 backend (one Xvfb window per
output), at output scales 1 and 2, across two outputs of different scales, closed by its title
bar's button, losing its compositor, and on the headless backend, which has no input seat. Clicks
and keys go in through the Xvfb; pictures come from Weston's own screenshots at device resolution
(or from the Xvfb, where the outputs' windows show them), and the requests the program made from
Weston's protocol log."""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from tarrowby_test.display import XServer, blend, near, session_processes, stop
from tarrowby_test.program import Program
from tarrowby_test.waiting import poll, wait_for
from tarrowby_test.weston import BACKGROUND, Weston, background_box
from tarrowby_test.window import BUTTON_CENTRE, CLIENT, FILL, IMAGE, LABEL1

PROGRAM = os.environ.get("TARROWBY", "")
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


def program_client(weston):
    """The client of the program (the one that made an xdg_surface), as the protocol log names it."""
    for _, client, kind, message in weston.protocol():
        if kind == "rq" and ".get_xdg_surface(" in message:
            return client
    raise AssertionError("the program made no xdg_surface")


def reattached_before_release(weston, surface):
    """The program's attaches, on its content surface, of a buffer that the compositor had not
    released since it was last attached: a picture drawn over one that is still being shown."""
    client = program_client(weston)
    held, faults = set(), []
    for _, who, kind, message in weston.protocol():
        if who != client:
            continue
        made = re.match(r"wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@(\d+),", message)
        attached = re.match(rf"wl_surface@{surface}\.attach\(wl_buffer@(\d+),", message)
        released = re.match(r"wl_buffer@(\d+)\.release\(\)", message)
        if made:  # an id the buffer of which went is taken again
            held.discard(made.group(1))
        elif attached and kind == "rq":
            if attached.group(1) in held:
                faults.append(message)
            held.add(attached.group(1))
        elif released and kind == "ev":
            held.discard(released.group(1))
    return faults


def content_buffer_sizes(weston, surface):
    """(width, height) of each buffer the program attached to its content surface, in order."""
    client = program_client(weston)
    sizes, attached = {}, []
    for _, who, kind, message in weston.protocol():
        if who != client or kind != "rq":
            continue
        made = re.match(r"wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@(\d+), \d+, (\d+), (\d+),", message)
        if made:
            sizes[made.group(1)] = (int(made.group(2)), int(made.group(3)))
        buffer = re.match(rf"wl_surface@{surface}\.attach\(wl_buffer@(\d+),", message)
        if buffer:
            attached.append(sizes[buffer.group(1)])
    return attached


def arrow_cursors(weston):
    """(width, height, buffer scale) of the program's own arrow each time it set it as the
    pointer's image (wl_pointer.set_cursor): the buffer then attached to the cursor's surface and
    that surface's scale. The arrow is 12 x 19 pixels a unit of scale; libdecor's cursors over its
    title bar, from a cursor theme, are left out."""
    client = program_client(weston)
    sizes, surfaces, shown = {}, {}, []
    for _, who, kind, message in weston.protocol():
        if who != client or kind != "rq":
            continue
        made = re.match(r"wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@(\d+), \d+, (\d+), (\d+),", message)
        attached = re.match(r"wl_surface@(\d+)\.attach\(wl_buffer@(\d+),", message)
        scaled = re.match(r"wl_surface@(\d+)\.set_buffer_scale\((\d+)\)", message)
        cursor = re.match(r"wl_pointer@\d+\.set_cursor\(\d+, wl_surface@(\d+),", message)
        if made:
            sizes[made.group(1)] = (int(made.group(2)), int(made.group(3)))
        elif attached:
            surfaces.setdefault(attached.group(1), {})["buffer"] = sizes.get(attached.group(2))
        elif scaled:
            surfaces.setdefault(scaled.group(1), {})["scale"] = int(scaled.group(2))
        elif cursor:
            state = surfaces.get(cursor.group(1), {})
            width, height = state.get("buffer") or (0, 0)
            if width and width % 12 == 0 and height % 19 == 0 and width // 12 == height // 19:
                shown.append((width, height, state.get("scale", 1)))
    return shown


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
                # Never smaller than the form, where the compositor lets the program say so.
                self.assertRegex("\n".join(requests), rf"xdg_toplevel@\d+\.set_min_size\({CLIENT[0]}, {CLIENT[1]}\)")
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
                # Each picture went into a buffer the compositor had let go of (weston's pixman
                # renderer holds one until the next arrives).
                surface = content_surface(weston)
                self.assertGreaterEqual(len(content_buffer_sizes(weston, surface)), 3)
                self.assertEqual(reattached_before_release(weston, surface), [])
                self.doCleanups()


def cpu_ticks(pid):
    """The CPU time the process has used, in clock ticks."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class InputDuringARunTest(WaylandCase):
    """Clicks and keys made while a run holds the program are dropped when it ends: a burst of
    both starts no run of its own. Runs are counted by the CPU time they take, against a single
    run's in the same session. So that the burst lands inside the run on a machine of any speed,
    the program is held stopped (SIGSTOP) until the compositor has sent it the click and the whole
    burst behind it: it reads them together, and the click's run holds it while the rest wait. A
    burst counts only if the compositor sent all of it before the program, its run over, asked
    what was left (the round trip that drops it)."""

    # Four clicks and four keys, sent as fast as xdotool goes: 16 presses and releases.
    BURST = ["click", "--repeat", "4", "--delay", "1", "1", "key", "--delay", "1", "Return", "space", "Return", "space"]
    BURST_INPUTS = 16

    def settle(self, pid):
        last = [cpu_ticks(pid)]

        def resting():
            time.sleep(0.3)
            now = cpu_ticks(pid)
            rest, last[0] = now == last[0], now
            return rest
        wait_for(resting, 60, "the program to come to rest")
        return last[0]

    def test_a_burst_during_a_run_runs_once(self):
        server, weston, program = self.session(scales=(1,))
        left, top, right, bottom = weston.wait_for_window(program, CLIENT[0])
        pid = child_pid(program)
        self.point_into(server, left + BUTTON_CENTRE[0], top + BUTTON_CENTRE[1])
        server.run("xdotool", "click", "1")  # the first run makes the work bitmap's pages
        before = self.settle(pid)
        server.run("xdotool", "click", "1")
        one_run = self.settle(pid) - before
        client = program_client(weston)

        def since(start):
            log = [(kind, message) for _, who, kind, message in weston.protocol()[start:] if who == client]
            return log, [i for i, (kind, message) in enumerate(log)
                         if kind == "ev" and re.match(r"wl_(pointer|keyboard)@\d+\.(button|key)\(", message)]

        judged = []
        for _ in range(4):
            sent_from = len(weston.protocol())
            before = self.settle(pid)
            os.kill(pid, signal.SIGSTOP)
            try:
                server.run("xdotool", "click", "1", *self.BURST)
                wait_for(lambda: len(since(sent_from)[1]) >= 2 + self.BURST_INPUTS, 20, "the burst sent to the program")
            finally:
                os.kill(pid, signal.SIGCONT)
            runs = (self.settle(pid) - before) / max(one_run, 1)
            log, inputs = since(sent_from)
            asked = [i for i, (kind, message) in enumerate(log) if kind == "rq" and message.startswith("wl_display@1.sync(")]
            if len(inputs) < 2 + self.BURST_INPUTS or not asked or inputs[-1] > asked[0]:
                continue  # part of the burst came after the run (a busy machine): it tells nothing
            judged.append(runs)
            self.assertLess(runs, 1.6, f"{runs:.1f} runs' time for one click and a burst during its run "
                                       f"(one run: {one_run} ticks)")
            if len(judged) == 2:
                break
        self.assertGreaterEqual(len(judged), 1, "no burst landed inside a run")


class ResizeTest(WaylandCase):
    """Maximised by a double click on the title bar, the window draws its content at the size
    the compositor gives it; back, at the form's size."""

    def test_maximised_and_back(self):
        server, weston, program = self.session(scales=(1,))
        left, top, right, bottom = weston.wait_for_window(program, CLIENT[0])
        surface = content_surface(weston)
        for maximised in (True, False):
            with self.subTest(maximised=maximised):
                count = len(content_buffer_sizes(weston, surface))
                self.point_into(server, left + 200, top - 12)
                server.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
                expected = (lambda size: size[0] == 800 and size[1] > CLIENT[1]) if maximised else (
                    lambda size: size == CLIENT)
                wait_for(lambda: [s for s in content_buffer_sizes(weston, surface)[count:] if expected(s)], 20,
                                 "a picture at the new size")
                configured = [m for _, _, k, m in weston.protocol() if k == "ev" and re.match(r"xdg_toplevel@\d+\.configure\(", m)]
                if maximised:
                    self.assertIn("configure(800, 700,", configured[-1])
                    left, top = 0, 24
                self.assertEqual(reattached_before_release(weston, surface), [])
        self.assertIsNone(program.process.poll())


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

    def point_at_content(self, server, weston, x, y, scale):
        """Points into the client area at (x, y) on the Xvfb: the program shows its arrow, drawn
        at `scale` (the fault it catches: an arrow made once, shown at every scale)."""
        before = len(arrow_cursors(weston))
        self.point_into(server, x, y)
        wait_for(lambda: len(arrow_cursors(weston)) > before, 10, "the program's arrow as the pointer came in")
        self.assertEqual(arrow_cursors(weston)[-1], (12 * scale, 19 * scale, scale))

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
        self.point_at_content(server, weston, left + 100, top + 100, 2)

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
        # The pointer's arrow, drawn at scale 2 before, is drawn again at scale 1.
        self.point_at_content(server, weston, left + 100, top + 100, 1)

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
        # DISPLAY is set and no session bus is named: libdecor's Cairo plugin, asking for the cursor
        # theme as the pointer came in, started no bus of its own that outlives the program.
        self.assertEqual(session_processes(program.process.pid), [])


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

class SilentSessionBusTest(WaylandCase):
    """A session bus that accepts connections and never answers: the window is drawn within a
    second all the same (libdecor asks the bus for the desktop's cursor settings, without a
    limit), and one line says the bus was given up."""

    def test_the_window_is_drawn_within_a_second(self):
        folder = tempfile.mkdtemp(prefix="tarrowby-silent-bus-")
        self.addCleanup(shutil.rmtree, folder, True)
        silent = socket.socket(socket.AF_UNIX)
        silent.bind(os.path.join(folder, "bus"))
        silent.listen(64)
        self.addCleanup(silent.close)
        accepted = []
        stop_accepting = threading.Event()

        def accept_and_stay_silent():
            silent.settimeout(0.1)
            while not stop_accepting.is_set():
                try:
                    accepted.append(silent.accept()[0])
                except (socket.timeout, OSError):
                    pass
        acceptor = threading.Thread(target=accept_and_stay_silent)
        acceptor.start()
        self.addCleanup(lambda: [connection.close() for connection in accepted])
        self.addCleanup(acceptor.join)
        self.addCleanup(stop_accepting.set)

        server = XServer(screen="1600x1200x24").__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        weston = Weston(os.path.join(folder, "weston"), server, scales=(1,))
        self.addCleanup(weston.stop)
        # The pointer rests where the window comes, so that libdecor looks for its cursor at once.
        server.run("xdotool", "mousemove", "400", "300")
        started = time.monotonic()
        program = weston.start(server, PROGRAM, env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={folder}/bus"})
        self.addCleanup(program.__exit__, None, None, None)

        def drawn():
            try:
                return content_buffer_sizes(weston, content_surface(weston))
            except AssertionError:
                return []
        wait_for(drawn, 20, "a picture of the program's window")
        took = time.monotonic() - started
        self.assertLess(took, 3 if SANITIZED else 1, "seconds before the window was drawn")
        self.assertGreaterEqual(len(accepted), 1, "the program never tried the bus")
        # Pointed into the window (libdecor's cursor for its frame), the program runs on.
        left, top, right, bottom = weston.wait_for_window(program, CLIENT[0])
        self.point_into(server, left + 20, top + 20)
        self.point_into(server, left + 20, top - 12)
        self.assertFalse(poll(lambda: not program.running(), 1), program.wait() if not program.running() else "")
        program.process.terminate()
        _, err = program.wait_gone(10)
        self.assertEqual(len([line for line in err.splitlines() if "session bus" in line]), 1, err)


@unittest.skipIf(SANITIZED, "the sanitizers' run-time reserves more address space than any limit here")
class MemoryLimitTest(unittest.TestCase):
    """Started on weston under a limit on its address space, the program shows its window or
    says it has too little memory and ends with code 1 (or shows the error's box, which ends it
    with code 1 when closed): never a signal, never GLib's abort in the libraries under libdecor's
    title bar."""

    LIMITS_MB = (30, 34, 37, 40, 43, 46, 50, 55, 60, 70, 90)

    def test_every_start_shows_the_window_or_says_why(self):
        folder = tempfile.mkdtemp(prefix="tarrowby-wayland-memory-")
        self.addCleanup(shutil.rmtree, folder, True)
        outcomes = set()
        with Weston(folder, scales=(1,)) as weston:
            class Session:
                env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            for megabytes in self.LIMITS_MB:
                with self.subTest(megabytes=megabytes), Program(
                        Session(), PROGRAM, timeout=60, env=weston.client_env(DISPLAY=""),
                        wrapper=["prlimit", f"--as={megabytes << 20}"]) as program:
                    attaches = len([r for r in weston.requests() if re.match(r"wl_surface@\d+\.attach\(wl_buffer", r)])

                    def drawn():
                        return len([r for r in weston.requests()
                                    if re.match(r"wl_surface@\d+\.attach\(wl_buffer", r)]) > attaches
                    poll(lambda: not program.running() or "Tarrowby: " in program.err_so_far() or drawn(), 15)
                    # A window drawn may still find too little room a moment later (when
                    # accessibility starts): that too is said, not crashed on.
                    poll(lambda: not program.running() or "Tarrowby: " in program.err_so_far(), 2)
                    if program.running():
                        err = program.err_so_far()
                        if "Tarrowby: " in err:
                            # The error's box is up, waiting for its OK (exit code 1 after it).
                            self.assertNotIn("GLib", err)
                            outcomes.add("too little memory" if "Too little memory" in err else "other error")
                        else:
                            self.assertTrue(drawn(), "neither a window nor a word")
                            outcomes.add("window")
                        continue
                    code, err = program.wait_gone(10)
                    self.assertEqual(code, 1, err)
                    self.assertRegex(err, r"(?m)^Tarrowby: ")
                    self.assertNotIn("GLib", err)
                    if "Too little memory" in err:
                        outcomes.add("too little memory")
        self.assertLessEqual({"window", "too little memory"}, outcomes)


HOSTILE_COMPOSITOR = os.environ.get("HOSTILE_COMPOSITOR", "")
# The largest picture the program makes, whatever a compositor says: 16384 pixels a side, 256 MiB.
MAX_SIDE = 16384
MAX_PICTURE = 256 << 20


class HostileCompositorTest(unittest.TestCase):
    """A compositor of the tests' own (tests/wayland/HostileCompositor.cpp) that sends absurd
    sizes and scales, or a storm of configures, to the program, which runs under a limit on the
    size of its files (shared memory included: a picture of 40 GB would end it by SIGXFSZ) and on
    its address space, so that a fault cannot fill the machine's memory."""

    def play(self, scenario, address_space=2 << 30):
        """A reader of the compositor's log, once `scenario` is over with the program still
        running."""
        folder = tempfile.mkdtemp(prefix="tarrowby-hostile-")
        self.addCleanup(shutil.rmtree, folder, True)
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        log = os.path.join(folder, "log")
        compositor = subprocess.Popen(["timeout", "120", HOSTILE_COMPOSITOR, "hostile", log, scenario],
                                      env=dict(os.environ, XDG_RUNTIME_DIR=runtime), start_new_session=True,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(stop, compositor)
        wait_for(lambda: os.path.exists(os.path.join(runtime, "hostile")), 20, "the compositor's socket")

        class Session:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        limits = ["prlimit", f"--fsize={300 << 20}"] + ([] if SANITIZED else [f"--as={address_space}"])
        program = Program(Session(), PROGRAM, timeout=120, wrapper=limits,
                          env={"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "hostile", "DISPLAY": ""})
        self.addCleanup(program.__exit__, None, None, None)

        def lines():
            with open(log) as text:
                return text.read().splitlines()
        wait_for(lambda: "done" in lines() or not program.running(), 60, f"the end of the scenario {scenario}")
        self.assertTrue(program.running(), program.wait() if not program.running() else "")
        return lines

    def buffers(self, lines):
        return [tuple(map(int, line.split()[1:])) for line in lines if line.startswith("buffer ")]

    def test_absurd_sizes_and_scales_are_clamped(self):
        """Configures of 100000 x 100000, INT_MAX x INT_MAX and 4294967295, floating, maximised
        and fullscreen, a preferred scale of 4294967295 and 120000, and an output of 100000 x
        100000 at scale 120000: the window takes the output's size, 1600 x 1400, and at most the
        scale 8 within 256 MiB a picture; nothing crashes."""
        lines = self.play("sizes")()
        buffers = self.buffers(lines)
        self.assertEqual([line for line in lines if line.startswith("step")], [f"step {n}" for n in range(9)])
        for width, height in buffers:
            self.assertLessEqual(width, MAX_SIDE)
            self.assertLessEqual(height, MAX_SIDE)
            self.assertLessEqual(width * height * 4, MAX_PICTURE, (width, height))
        self.assertIn((1600, 1400), buffers, "clamped to the output")
        self.assertEqual(max(buffers, key=lambda size: size[0] * size[1]), (8184, 8184), "scale 8 within 256 MiB")

    @unittest.skipIf(SANITIZED, "the sanitizers' run-time reserves more address space than any limit here")
    def test_a_picture_that_cannot_be_had_is_reported_once(self):
        """With 200 MB of address space, the picture at scale 8 (8184 x 8184, 256 MiB) cannot be
        had: one box says so, the hostile steps after it (each asking for the picture again) show
        no other, and the program runs on."""
        lines = self.play("sizes", address_space=200 << 20)()
        self.assertEqual([line for line in lines if line.startswith("step")], [f"step {n}" for n in range(9)])
        self.assertNotIn((8184, 8184), self.buffers(lines))
        self.assertEqual(lines.count("toplevel"), 2, "the window and one box")
        self.assertIn("title Tarrowby", lines)

    def test_a_storm_of_configures_leaves_pings_answered(self):
        """2000 configures, each of another size and activated state, sent at 25000 a second and a
        ping behind them: the ping is answered within a second of the last, the configures are
        acknowledged a few at a time, and the last size is drawn."""
        bound = 3000 if SANITIZED else 1000
        for scenario in ("storm", "storm-states"):
            with self.subTest(scenario=scenario):
                read = self.play(scenario)
                lines = read()
                pong = [int(line.split()[1]) for line in lines if line.startswith("pong ")]
                acks = [int(line.split()[1]) for line in lines if line.startswith("acks ")]
                self.assertEqual(len(pong), 1, lines)
                self.assertLess(pong[0], bound, "ms before the ping behind the storm was answered")
                self.assertLess(acks[0], 500, "configures acknowledged one by one")
                if scenario == "storm":
                    wait_for(lambda: (899, 775) in self.buffers(read()), 10, "a picture at the last size")
                self.doCleanups()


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

    def test_odd_compositors_fall_back_to_x11_or_say_why(self):
        """A compositor without xdg_wm_base (weston's fullscreen shell), a socket that accepts and
        closes at once, and one that never answers: where DISPLAY is set, the window opens on X11
        and the program says why; else one line naming the cause, and code 1."""
        folder = tempfile.mkdtemp(prefix="tarrowby-odd-")
        self.addCleanup(shutil.rmtree, folder, True)
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        # Never accepted: the connection waits in the listening queue, and no answer comes.
        mute = socket.socket(socket.AF_UNIX)
        mute.bind(os.path.join(runtime, "mute"))
        mute.listen(16)
        self.addCleanup(mute.close)
        closing = socket.socket(socket.AF_UNIX)
        closing.bind(os.path.join(runtime, "closing"))
        closing.listen(16)
        closing.settimeout(0.2)
        stop = threading.Event()

        def close_each():
            while not stop.is_set():
                try:
                    closing.accept()[0].close()
                except (socket.timeout, OSError):
                    pass
        closer = threading.Thread(target=close_each)
        closer.start()
        self.addCleanup(closing.close)
        self.addCleanup(closer.join)
        self.addCleanup(stop.set)
        fullscreen = Weston(os.path.join(folder, "fs"), shell="fullscreen-shell.so", scales=(1,))
        self.addCleanup(fullscreen.stop)
        cases = (({"WAYLAND_DISPLAY": Weston.SOCKET, "XDG_RUNTIME_DIR": fullscreen.env["XDG_RUNTIME_DIR"]},
                  'The Wayland compositor "tarrowby-test" offers no xdg-shell (xdg_wm_base) for ordinary windows: '
                  "it cannot show the program's window."),
                 ({"WAYLAND_DISPLAY": "closing", "XDG_RUNTIME_DIR": runtime},
                  'The Wayland compositor "closing" closed the connection at start-up.'),
                 ({"WAYLAND_DISPLAY": "mute", "XDG_RUNTIME_DIR": runtime},
                  'The Wayland compositor "mute" did not answer within 5 s.'))
        with XServer() as server:
            for env, expected in cases:
                with self.subTest(compositor=env["WAYLAND_DISPLAY"], display=False), \
                        Program(server, PROGRAM, timeout=60, env=dict(env, DISPLAY="")) as program:
                    code, err = wait_gone(program, 20)
                    self.assertEqual(code, 1, err)
                    self.assertEqual(err.splitlines(), [f"Tarrowby: {expected}"])
                with self.subTest(compositor=env["WAYLAND_DISPLAY"], display=True), \
                        Program(server, PROGRAM, timeout=60, env=env) as program:
                    server.find_window("^Form1$")
                    self.assertIsNone(program.process.poll())
                    program.process.terminate()
                    _, err = wait_gone(program, 20)
                    self.assertIn(f"Tarrowby: {expected} Opening on X11 (DISPLAY \"{server.display}\") instead.", err)

    def test_start_up_errors_name_their_cause(self):
        """A socket handed over that is no number, and running short of descriptors on Wayland and
        on X11 (ulimit -n), each said as it is, not as "Success" or a compositor that went."""
        folder = tempfile.mkdtemp(prefix="tarrowby-limits-")
        self.addCleanup(shutil.rmtree, folder, True)
        with XServer() as server, Weston(folder, scales=(1,)) as weston:
            cases = (({"WAYLAND_SOCKET": "garbage", "DISPLAY": ""}, (), 'WAYLAND_SOCKET ("garbage"): it is not a number'),
                     (dict(weston.client_env(), DISPLAY=""), ["prlimit", "--nofile=6"],
                      "Too many open files (the program may have no more than 6 files open at once, ulimit -n"),
                     ({"TARROWBY_PLATFORM": "x11"}, ["prlimit", "--nofile=4"],
                      f'cannot open the X display "{server.display}" (DISPLAY): cannot connect: Too many open files '
                      "(the program may have no more than 4 files open at once, ulimit -n"))
            for env, wrapper, expected in cases:
                if wrapper and SANITIZED:
                    continue  # the sanitizers' run-time opens files of its own before the program
                with self.subTest(expected=expected), \
                        Program(server, PROGRAM, timeout=60, env=env, wrapper=wrapper) as program:
                    code, err = wait_gone(program, 20)
                    self.assertEqual(code, 1, err)
                    self.assertIn(expected, err.splitlines()[0])


# sway refuses to run as root: it and its clients run as a user with no name of their own, one for
# each test process, whose processes are theirs alone.
SWAY_USER = 61000 + os.getpid() % 4000


def as_nobody(*command):
    return ["setpriv", f"--reuid={SWAY_USER}", f"--regid={SWAY_USER}", "--clear-groups", *command]


def user_processes(uid, names):
    """(pid, name) of the live processes of user `uid` whose command is one of `names`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/status") as status:
                fields = dict(line.split(":", 1) for line in status.read().splitlines() if ":" in line)
        except (OSError, ValueError):
            continue
        if int(fields["Uid"].split()[0]) == uid and fields["Name"].strip() in names and \
                not fields["State"].strip().startswith("Z"):
            found.append((int(entry), fields["Name"].strip()))
    return found


@unittest.skipIf(os.geteuid() != 0, "starts sway and the program as another user, which needs root")
class SwayTest(unittest.TestCase):
    """Debian's sway (1.7), headless, as a user of its own: the window floats at the form's size,
    keeps it when sway is told to make it smaller, and no session bus is started for it, though
    DISPLAY is set (an X server for an X11 fallback) and no session bus is named."""

    CONFIG = """xwayland disable
output HEADLESS-1 resolution 1280x1024 scale 1
for_window [app_id="org.tarrowby.Tarrowby"] floating enable
"""

    def swaymsg(self, *args):
        return subprocess.run(as_nobody("swaymsg", "-s", self.ipc, *args), capture_output=True, text=True,
                              timeout=20, check=True).stdout

    def window(self):
        """The program's floating container in sway's tree, or None."""
        def walk(node):
            if node.get("app_id") == "org.tarrowby.Tarrowby":
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(json.loads(self.swaymsg("-t", "get_tree")))

    def test_a_floating_window_keeps_its_size_and_no_bus_is_started(self):
        folder = tempfile.mkdtemp(prefix="tarrowby-sway-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, SWAY_USER, SWAY_USER)
        config = os.path.join(folder, "config")
        with open(config, "w") as out:
            out.write(self.CONFIG)
        os.chmod(config, 0o644)
        self.assertEqual(user_processes(SWAY_USER, ("dbus-launch", "dbus-daemon")), [], "a bus of that user before")
        env = {"PATH": os.environ["PATH"], "HOME": folder, "XDG_RUNTIME_DIR": runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        sway = subprocess.Popen(["timeout", "120", *as_nobody("sway", "-c", config)], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(stop, sway)
        wait_for(lambda: os.path.exists(os.path.join(runtime, "wayland-1")), 20, "sway's socket")
        self.ipc = wait_for(lambda: ([os.path.join(runtime, n) for n in os.listdir(runtime) if n.startswith("sway-ipc")]
                                     or [None])[0], 20, "sway's IPC socket")
        with XServer() as server:
            program = subprocess.Popen(
                ["timeout", "60", *as_nobody("env", "-i", f"PATH={os.environ['PATH']}", f"HOME={folder}",
                                             f"XDG_RUNTIME_DIR={runtime}", "WAYLAND_DISPLAY=wayland-1",
                                             f"DISPLAY={server.display}", "WAYLAND_DEBUG=1", PROGRAM)],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
            self.addCleanup(stop, program)
            window = wait_for(lambda: (lambda w: w if w and w["geometry"]["width"] > 0 else None)(self.window()), 30,
                              "the window in sway's tree")
            self.assertEqual(window["type"], "floating_con")
            self.assertEqual((window["geometry"]["width"], window["geometry"]["height"]), CLIENT)
            # Told to make it smaller than the form, sway asks the program, which keeps its size: the
            # pictures it draws, in its protocol log, are all of the form's size.
            self.swaymsg("[app_id=org.tarrowby.Tarrowby]", "resize", "set", "300", "200")
            wait_for(lambda: self.window()["window_rect"]["width"] < CLIENT[0], 20, "sway resizing the window")
            self.assertFalse(poll(lambda: program.poll() is not None, 3), "the program ended")
            self.assertEqual(user_processes(SWAY_USER, ("dbus-launch", "dbus-daemon")), [], "a session bus started")
            program.terminate()
            _, err = program.communicate(timeout=20)
        surface = re.search(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@\d+, wl_surface@(\d+)\)", err).group(1)
        sizes, drawn = {}, set()
        for made, size, attached in re.findall(r"-> wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@(\d+), 0, (\d+, \d+),"
                                               rf"|-> wl_surface@{surface}\.attach\(wl_buffer@(\d+),", err):
            if made:
                sizes[made] = size
            else:
                drawn.add(sizes[attached])
        self.assertEqual(drawn, {f"{CLIENT[0]}, {CLIENT[1]}"})
        self.assertEqual(user_processes(SWAY_USER, ("dbus-launch", "dbus-daemon")), [], "a session bus left behind")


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
