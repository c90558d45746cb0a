"""What Orca, the screen reader as Debian ships it, says of the window: the window made in GTK 3
(gtk_form.py) and then the program go through the same steps a blind user takes, each under an
Orca of its own (tarrowby_test.orca), on Xvfb and as Wayland clients of weston, with real keys.
GTK 3 is the measure: the program must do at least as well at every step, and must also speak its
result lines, which GTK's plain labels leave unspoken.

The steps: launching the window speaks it and its button; an Orca key (KP_Enter, "where am I") is
answered by Orca and does not start a run; switching to another window and back speaks the window
and the focused button; Space has both result lines spoken within a second of the run's end;
flat review (the keypad of Orca's desktop layout) reads both lines; an Orca key pressed while a
run is under way (KP_Enter 100 ms after Space) is answered by Orca and starts no run of its own, the
window's input during the run being dropped only after Orca has heard it. Each step is judged on what
Orca said, with the times it said it; the table of both windows is printed, and a failed step
names what Orca said instead."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from collections import namedtuple
from types import SimpleNamespace

from tarrowby_test.display import XServer
from tarrowby_test.orca import Orca
from tarrowby_test.program import Program
from tarrowby_test.waiting import poll, wait_for
from tarrowby_test.weston import Weston
from tarrowby_test.window import CaptionLog

PROGRAM = os.environ.get("TARROWBY", "")
# The program's window with a work bitmap that cannot be mapped: every run fails with this error.
UNMAPPABLE = os.environ.get("TARROWBY_UNMAPPABLE", "")
MAP_ERROR = "Cannot map the 640 x 480 work bitmap for writing"
GTK_FORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_form.py")
LINE = re.compile(r"(\d\d):(\d\d):(\d\d) (\d\d\d)  (\d\d):(\d\d):(\d\d) (\d\d\d)")
RUN_CAPTION = "2560"
# The latest a result line may be spoken after the run's end, in seconds.
RESULT_LATENESS = 1.0
# A spot of the screen outside every window: the pointer rests there, so that no window has the
# keyboard by being under it.
AWAY = (1020, 760)

STEPS = ("launch", "Orca key", "switch back", "result", "flat review", "Orca key in a run")
# What GTK 3 does at each step: where it fails, the program need not do better, except where the
# issue asks it to (its result lines).
REQUIRED_OF_GTK = ("launch", "Orca key", "switch back", "flat review")

Outcome = namedtuple("Outcome", "passed heard detail")


def line_times(line):
    """The times of day, in seconds, that a result line gives for the start and the end of its half
    of the run."""
    v = [int(v) for v in LINE.search(line).groups()]
    return tuple(h * 3600 + m * 60 + s + ms / 1000 for h, m, s, ms in (v[:4], v[4:]))


def time_of_day():
    """Now, as a local time of day in seconds, as the result lines and Orca's log give times."""
    now = time.time()
    local = time.localtime(now)
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + now % 1


def lines_in(heard):
    """The distinct result lines among what was heard, in the order first heard."""
    found = []
    for _, said in heard:
        for match in LINE.finditer(said):
            if match[0] not in found:
                found.append(match[0])
    return found


def program_ticks(pid):
    """CPU time, in clock ticks, of a process and everything it started."""
    total = 0
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        total = int(fields[11]) + int(fields[12])
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as children:
                total += sum(program_ticks(int(child)) for child in children.read().split())
    except OSError:
        pass
    return total


def wait_until_idle(program, quiet=0.5, timeout=30):
    """Waits until `program` has used no CPU for `quiet` seconds: whatever a key started is over."""
    last, since = program_ticks(program.process.pid), time.monotonic()
    deadline = since + timeout
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = program_ticks(program.process.pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
    raise AssertionError("the program did not come to rest")


class Desk:
    def launch(self, path, title, env):
        """Starts the program at `path` and waits for its window titled `title`."""
        self.expect_window(title)
        program = Program(self.server, path, timeout=300, env=env)
        try:
            self.wait_for_window(title)
        except BaseException:
            program.__exit__(None, None, None)
            raise
        return program

    def expect_window(self, title):
        pass

    def key(self, name):
        """Types key `name` (an xdotool key name) into whatever has the keyboard."""
        self.server.run("xdotool", "key", name)

    def box_closed(self, title, owner):
        """Waits until the box titled `title` has gone and its owner window has the keyboard again."""


class X11Desk(Desk):
    """Windows on Xvfb with no window manager: the test gives a new window the input focus and
    raises a window it switches to, as a window manager would. The captions a window is given are
    logged by xprop."""

    name = "X11"
    # The X server tells of every caption set, the same one again among them.
    sees_every_caption = True

    def __init__(self, case, folder, server):
        self.case = case
        self.server = server
        self.windows = {}
        self.logs = {}
        case.addCleanup(self.close)
        server.run("xdotool", "mousemove", *AWAY)

    def program_env(self, gtk):
        return {}

    def close(self):
        """Stops watching the captions, once the programs have ended and their windows gone."""
        for log in self.logs.values():
            log.stop()
        self.logs = {}
        wait_for(lambda: not self.server.windows("^(Form1|Other|2560)$"), 30, "the windows to go")

    def wait_for_window(self, title):
        self.windows[title] = self.server.find_window(f"^{title}$", timeout=60)
        self.logs[title] = CaptionLog(SimpleNamespace(server=self.server, id=self.windows[title]))
        self.server.run("xdotool", "windowfocus", "--sync", self.windows[title])

    def switch_to(self, title):
        # Alt, as of Alt+Tab: the window manager takes the combination, the window has the Alt.
        self.key("Alt_L")
        self.server.run("xdotool", "windowraise", self.windows[title])
        self.server.run("xdotool", "windowfocus", "--sync", self.windows[title])

    def captions(self, title):
        """Every caption the window has been given, its first among them; a run gives it one."""
        return self.logs[title].entries()

    def box_closed(self, title, owner):
        # As a window manager would, the owner gets the keyboard back once the box is gone.
        wait_for(lambda: not self.server.windows(f"^{re.escape(title)}$"), 15, "the box to close")
        self.server.run("xdotool", "windowfocus", "--sync", self.windows[owner])


class WaylandDesk(Desk):
    """Wayland clients of weston on Xvfb (its x11 backend): weston activates a new window itself
    and switches windows on Super+Tab; keys typed into weston's X window reach the active client.
    Captions are read from weston's protocol log."""

    name = "Wayland"
    # libdecor sends a caption only when it differs from the one before.
    sees_every_caption = False

    def __init__(self, case, folder, server):
        self.server = server
        self.launched = {}  # where in weston's log each window's program was started
        self.weston = Weston(os.path.join(folder, "weston"), server, scales=(1,))
        case.addCleanup(self.close)
        server.run("xdotool", "mousemove", *AWAY)
        window = server.find_window("^Weston Compositor")
        server.run("xdotool", "windowfocus", "--sync", window)

    def program_env(self, gtk):
        return dict(self.weston.client_env(), **({"GDK_BACKEND": "wayland"} if gtk else {}))

    def close(self):
        self.weston.stop()

    def log(self, title):
        """Weston's log from the start of the program of the window titled `title`."""
        with open(self.weston.log, "rb") as log:
            log.seek(self.launched[title])
            return log.read().decode(errors="replace")

    def toplevel(self, title):
        """(client, toplevel) of the window titled `title`, once it has been given its title."""
        first = re.search(rf"client (\S+) rq (xdg_toplevel@\d+)\.set_title\(\"{re.escape(title)}\"\)", self.log(title))
        return first.groups() if first else None

    def expect_window(self, title):
        self.launched[title] = os.path.getsize(self.weston.log)

    def wait_for_window(self, title):
        wait_for(lambda: self.toplevel(title), 60, f"a window titled {title}")

    def switch_to(self, title):
        # Two windows: the switcher goes to the other one.
        self.key("super+Tab")

    def box_closed(self, title, owner):
        # Weston gives the keyboard back to the owner itself.
        pass

    def captions(self, title):
        client, toplevel = self.toplevel(title)
        return re.findall(rf"client {client} rq {toplevel}\.set_title\(\"(.*)\"\)$", self.log(title), re.M)


class Walk:
    """One window (the GTK 3 one or the program) taken through the steps under `orca` on `desk`."""

    def __init__(self, case, orca, desk, path, gtk):
        self.case = case
        self.orca = orca
        self.desk = desk
        self.path = path
        self.env = dict(desk.program_env(gtk), **orca.client_env())
        self.spoken_lines = []
        self.space_at = None  # when Space was pressed, as a time of day
        self.run_delay = None  # from then to the run's start, in seconds, once the lines are known

    def start(self, title, extra=None):
        program = self.desk.launch(self.path if title == "Form1" else GTK_FORM, title, dict(self.env, **(extra or {})))
        self.case.addCleanup(program.__exit__, None, None, None)
        return program

    def listen(self, action, patterns, timeout):
        """Does `action` and waits until Orca has said something matching each of `patterns` in
        turn, each after the one before (or `timeout` seconds have passed), then until it has been
        quiet for a while. Returns whether all were said, what was said (seconds from the action,
        text) and the mark taken before."""
        start = self.orca.mark()
        began = time.monotonic()
        action()
        deadline = began + timeout
        after = start
        for pattern in patterns:
            said = self.orca.wait_for(pattern, after, max(0.0, deadline - time.monotonic()))
            if not said:
                break
            after = said.next
        found = bool(said)
        heard = [(said.time - began, said.text) for said in self.orca.quiet(start, seconds=1.5)]
        return found, heard, start

    def launch(self):
        def start():
            self.program = self.start("Form1")
        found, heard, _ = self.listen(start, [r"^Form1 frame", r"^btnStart push button"], 30)
        return Outcome(found, heard, "expected 'Form1 frame', then 'btnStart push button'")

    def orca_key(self):
        before = self.desk.captions("Form1")
        found, heard, start = self.listen(lambda: self.desk.key("KP_Enter"), [r"^btnStart push button"], 15)
        wait_until_idle(self.program)
        runs = self.desk.captions("Form1")[len(before):]
        return Outcome(found and not runs, heard,
                       f"expected Orca's answer 'btnStart push button' and no run: the captions set since are "
                       f"{runs}, Orca was told of the keys {self.orca.keys(start)}")

    def switch_back(self):
        start = self.orca.mark()
        # The key a user would open another window with. Orca takes a window's activation that
        # follows a key it consumed itself (KP_Enter, a step before) for an effect of its own key
        # grab, and says nothing of it.
        self.desk.key("Alt_L")
        self.other = self.start("Other", {"FORM_TITLE": "Other"})
        other = self.orca.wait_for(r"^Other frame", start, 30)
        caption = self.desk.captions("Form1")[-1]
        found, heard, _ = self.listen(lambda: self.desk.switch_to("Form1"),
                                      [rf"^{re.escape(caption)} frame", r"^btnStart push button"], 15)
        return Outcome(bool(other) and found, heard,
                       f"expected {caption + ' frame'!r}, then 'btnStart push button', after the other window"
                       + ("" if other else " (which Orca never announced)"))

    def result(self):
        start = self.orca.mark()
        before = self.desk.captions("Form1")
        began = time.monotonic()
        self.space_at = time_of_day()
        self.desk.key("space")
        if self.desk.sees_every_caption or before[-1] != RUN_CAPTION:
            ran = poll(lambda: self.desk.captions("Form1")[len(before):] == [RUN_CAPTION], 30)
        else:  # the window has had a run already (from a step before), and a second shows nothing new
            ran = None
            wait_until_idle(self.program)
        # The lines, if they come, come within a second of the run's end: give them five.
        poll(lambda: len(lines_in((0, u.text) for u in self.orca.utterances(start))) >= 2, 5)
        said = self.orca.quiet(start, seconds=1.5)
        heard = [(u.time - began, u.text) for u in said]
        self.spoken_lines = lines_in(heard)
        late = {}
        if self.spoken_lines:
            end = max(line_times(line)[1] for line in self.spoken_lines)
            for line in self.spoken_lines:
                first = next(u for u in said if line in u.text)
                late[line] = round((first.clock - end) % 86400, 3)
        passed = ran is not False and len(self.spoken_lines) == 2 and all(v <= RESULT_LATENESS for v in late.values())
        return Outcome(passed, heard,
                       f"expected both result lines spoken within {RESULT_LATENESS} s of the run's end"
                       + {True: "", False: f" (the window was never given the caption {RUN_CAPTION!r}: no run)",
                          None: " (whether it ran cannot be seen: the window had the run's caption already)"}[ran]
                       + f"; spoken, seconds after the run's end: {late}")

    def flat_review(self):
        start = self.orca.mark()
        began = time.monotonic()
        silent = 0
        for turn, key in enumerate(["KP_Up"] + ["KP_Page_Up"] * 5):
            mark = self.orca.mark()
            self.desk.key(key)
            # Orca speaks each flat review key at once when it has something; a window with nothing
            # to review leaves it silent.
            answered = self.orca.wait_for(".", mark, 10 if turn == 0 else 5)
            self.orca.quiet(mark, seconds=0.5)
            silent = 0 if answered else silent + 1
            if len(lines_in((0, u.text) for u in self.orca.utterances(start))) >= 2 or silent == 2:
                break
        heard = [(u.time - began, u.text) for u in self.orca.utterances(start)]
        read = lines_in(heard)
        if read and self.space_at is not None:
            self.run_delay = (min(line_times(line)[0] for line in read) - self.space_at) % 86400
        agrees = not self.spoken_lines or sorted(read) == sorted(self.spoken_lines)
        return Outcome(len(read) == 2 and agrees, heard,
                       "expected both result lines read by KP_Up and KP_Page_Up"
                       + ("" if agrees else f", the lines spoken after Space ({self.spoken_lines})"))

    def orca_key_in_run(self):
        start = self.orca.mark()
        began = time.monotonic()
        pressed_at = time_of_day()
        # Space starts a run; KP_Enter ("where am I") comes while it is under way.
        self.desk.server.run("xdotool", "key", "--delay", "100", "space", "KP_Enter")
        answered = self.orca.wait_for(r"^btnStart push button", start, 15)
        wait_until_idle(self.program)
        said = self.orca.quiet(start, seconds=1.5)
        heard = [(u.time - began, u.text) for u in said]
        lines = lines_in(heard)
        # Whether KP_Enter came within the run, by the run's own lines (a fast machine may have ended
        # the run first: the step then shows only that the key was answered).
        during = bool(lines) and max(line_times(line)[1] for line in lines) > (pressed_at + 0.1) % 86400
        return Outcome(bool(answered) and len(lines) == 2, heard,
                       f"expected Orca's answer to KP_Enter ('btnStart push button') and one run's two lines; "
                       f"lines spoken: {lines}; KP_Enter {'came during' if during else 'may have come after'} "
                       f"the run; Orca was told of the keys {self.orca.keys(start)}")

    def walk(self):
        """The outcome of each step, up to one that could not be taken (the window never came up,
        a program ended), and the time from Space to the run's start."""
        self.program = None
        outcomes = {}
        for name, step in zip(STEPS, (self.launch, self.orca_key, self.switch_back, self.result, self.flat_review,
                                      self.orca_key_in_run)):
            start = self.orca.mark()
            try:
                outcomes[name] = step()
            except (AssertionError, OSError, subprocess.SubprocessError) as error:
                heard = [(0.0, said.text) for said in self.orca.utterances(start)]
                outcomes[name] = Outcome(False, heard, f"could not be taken: {error}")
                break
        for program in (getattr(self, "other", None), self.program):
            if program:
                program.__exit__(None, None, None)
        return outcomes, self.run_delay


def table(desk, seconds, walks, delays):
    rows = [f"Orca on {desk.name}: {seconds:.1f} s; from Space to the run's start (by xdotool and the result lines): "
            + ", ".join(f"{who} {'?' if d is None else f'{d * 1000:.0f} ms'}" for who, d in delays.items())]
    for step in STEPS:
        rows.append(f"  {step}")
        for who, outcomes in walks.items():
            outcome = outcomes.get(step)
            if outcome is None:
                rows.append(f"    {who:9} not reached")
                continue
            said = "  ".join(f"+{t:.2f} s {text!r}" for t, text in outcome.heard) or "(silence)"
            rows.append(f"    {who:9} {'pass' if outcome.passed else 'FAIL'}  {said}")
    return "\n".join(rows)


def failures(who, desk, outcomes, required):
    return [f"{who} on {desk.name}, step {step!r}: {outcomes[step].detail}; Orca said "
            f"{[(round(t, 2), text) for t, text in outcomes[step].heard]}"
            for step in required if step in outcomes and not outcomes[step].passed] + \
           [f"{who} on {desk.name}: step {step!r} not reached" for step in required if step not in outcomes]


class OrcaCase(unittest.TestCase):
    def setUp(self):
        missing = [tool for tool in ("orca", "speech-dispatcher", "pulseaudio") if not shutil.which(tool)]
        if missing:
            self.fail(f"{', '.join(missing)} not installed: scripts/setup linux installs them")
        self.folder = tempfile.mkdtemp(prefix="tarrowby-orca-")


@unittest.skipUnless(PROGRAM, "TARROWBY names the program")
class WithOrca(OrcaCase):

    def walk_both(self, desk_type):
        began = time.monotonic()
        walks, delays = {}, {}
        with XServer() as server:
            # An Orca for each window, and a desk: what Orca heard of one window (the last key it
            # consumed, among others) changes what it says of the next.
            for who, path in (("GTK 3", GTK_FORM), ("Tarrowby", PROGRAM)):
                folder = os.path.join(self.folder, who.split()[0].lower())
                desk = desk_type(self, folder, server)
                with Orca(folder, dict(server.env, **desk.program_env(False))) as orca:
                    walks[who], delays[who] = Walk(self, orca, desk, path, gtk=path == GTK_FORM).walk()
                desk.close()
            self.doCleanups()
            self.assertEqual(processes_of(self.folder), [], "processes of the test outlived it")
        print("\n" + table(desk, time.monotonic() - began, walks, delays), flush=True)
        broken = failures("GTK 3", desk, walks["GTK 3"], REQUIRED_OF_GTK)
        worse = failures("Tarrowby", desk, walks["Tarrowby"], STEPS)
        if broken or worse:
            print(f"Orca's debug log and weston's: {self.folder}", flush=True)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)
        if broken:
            self.fail("the GTK 3 window, the measure, failed: the set-up is wrong\n" + "\n".join(broken))
        if worse:
            self.fail("\n".join(worse))

    def test_x11(self):
        self.walk_both(X11Desk)

    def test_wayland(self):
        self.walk_both(WaylandDesk)


@unittest.skipUnless(UNMAPPABLE, "TARROWBY_UNMAPPABLE names the program whose runs fail")
class ErrorBoxWithOrca(OrcaCase):
    """A run that fails opens the program's own error box: Orca speaks it, with the error's
    message and its OK button, as soon as it opens; Enter closes it, Orca speaks the window's
    button again and the program runs on."""

    def speak_box(self, desk_type):
        with XServer() as server:
            desk = desk_type(self, self.folder, server)
            with Orca(self.folder, dict(server.env, **desk.program_env(False))) as orca:
                program = desk.launch(UNMAPPABLE, "Form1", dict(desk.program_env(False), **orca.client_env()))
                self.addCleanup(program.__exit__, None, None, None)
                self.assertTrue(orca.wait_for(r"^btnStart push button", 0, 30), "the window was never spoken")
                orca.quiet(0, seconds=1.0)
                mark = orca.mark()
                began = time.monotonic()
                desk.key("space")
                message = orca.wait_for(re.escape(MAP_ERROR), mark, 15)
                ok = orca.wait_for(r"\bOK push button", mark, 15)
                heard = [(round(u.time - began, 2), u.text) for u in orca.quiet(mark, seconds=1.5)]
                self.assertTrue(message and ok, f"expected the box's message and its OK button; Orca said {heard}")
                self.assertLess(message.time - began, 2.0, f"the box was spoken late: {heard}")
                print(f"\n{desk.name}: the box: {heard}", flush=True)
                mark = orca.mark()
                desk.key("Return")
                desk.box_closed(os.path.basename(UNMAPPABLE), "Form1")
                back = orca.wait_for(r"^btnStart push button", mark, 15)
                heard = [(round(u.time - began, 2), u.text) for u in orca.quiet(mark, seconds=1.5)]
                self.assertTrue(back, f"Enter on the box: expected the window's button spoken again; Orca said {heard}")
                self.assertIsNone(program.process.poll(), "the program ended with the box")
                program.__exit__(None, None, None)
            desk.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_x11(self):
        self.speak_box(X11Desk)

    def test_wayland(self):
        self.speak_box(WaylandDesk)


def processes_of(folder):
    """Command lines of the live processes whose environment names `folder`: whatever the test
    started, in Orca's namespace or not."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if folder.encode() not in environ.read():
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                found.append(cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip())
        except OSError:
            continue
    return found


if __name__ == "__main__":
    unittest.main()
