"""Orca, the screen reader, as Debian ships it, run for one test and heard through its debug log.

Everything Orca needs runs in a PID namespace of the test's own (Orca will not start while another
Orca of the same user runs, and it looks with pgrep): a private D-Bus session bus, from which the
accessibility bus launcher and speech-dispatcher are started as on a desktop, a PulseAudio null
sink for speech-dispatcher to play into, and Orca itself, with a private home, private XDG folders
and settings written for the test (speech on, the desktop keyboard layout, no braille or sounds).
Ending the namespace's first process ends every process in it, so nothing outlives the test.

Orca writes each utterance to its debug log as a `SPEECH OUTPUT: '…'` line. It opens that log with
Python's default buffering, which holds whole blocks back from a file or a pipe but passes each line
through at once to a terminal: the log is the slave side of a pseudo-terminal whose master a
thread here reads, stamping every line with the time it came.

    with Orca(folder, server.env) as orca:              # started and ready to listen
        start = orca.mark()
        program = Program(server, path, env=orca.client_env())
        frame = orca.wait_for(r"^Form1 frame", since=start)   # an Utterance: .text, .time, ...
        orca.wait_for(r"^btnStart", since=frame.next)         # said after that
        orca.utterances(start, orca.mark())                   # all of them between two marks
"""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import tty
from collections import namedtuple

from tarrowby_test.waiting import poll

# Orca's settings for the tests: speech through speech-dispatcher, the desktop keyboard layout (the
# keypad drives flat review, Insert and KP_Insert are the Orca keys), keys echoed as a user has
# them by default; braille and sounds off, as no display or sound card is there.
SETTINGS = {
    "enableSpeech": True,
    "speechServerFactory": "speechdispatcherfactory",
    "keyboardLayout": 1,
    "orcaModifierKeys": ["Insert", "KP_Insert"],
    "enableKeyEcho": True,
    "enableBraille": False,
    "enableSound": False,
    "enableTutorialMessages": False,
}

# An utterance: when it reached us (time.monotonic()), when Orca logged it (its own stamp, local
# time of day in seconds), what it said, and the mark just after it.
Utterance = namedtuple("Utterance", "time clock text next")
# "SPEECH OUTPUT: 'btnStart push button.'{'established': False}": the text, then the voice (or a
# list of voices, in flat review).
SPEECH = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*?)' ?(?:\[?\{'.*\}\]?)?$")
# A key event as Orca logs it: "KEYBOARD_EVENT:  type=ATSPI_KEY_PRESSED_EVENT", then its fields on
# lines of their own, "event_string=(KP_Enter)" among them.
KEY_NAME = re.compile(r"^\s+event_string=\((.*)\)$")
# The last line Orca logs before it starts handling events and keys: from then on it listens.
LISTENING = "ORCA: Starting registry"


class Orca:
    """Orca with its own D-Bus session, audio sink and speech-dispatcher, in a PID namespace of its
    own, on the display (X11 and, for a Wayland compositor, WAYLAND_DISPLAY) of `display_env`;
    its files in `folder`. Ended after `timeout` seconds at the latest."""

    def __init__(self, folder, display_env, timeout=300):
        self.folder = folder
        self.timeout = timeout
        self.lines = []  # (time, line) of the debug log, as they came
        self.lock = threading.Condition()
        self.process = None
        self.namespace = None
        home = os.path.join(folder, "home")
        runtime = os.path.join(folder, "run")
        self.bus = os.path.join(runtime, "bus")
        self.env = {k: v for k, v in display_env.items()
                    if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "SESSION_MANAGER",
                                 "PULSE_SERVER", "GSETTINGS_BACKEND")}
        wayland = display_env.get("WAYLAND_DISPLAY")
        if wayland and not os.path.isabs(wayland):
            # Orca keeps its own runtime folder: the compositor's socket is named by its full path.
            self.env["WAYLAND_DISPLAY"] = os.path.join(display_env["XDG_RUNTIME_DIR"], wayland)
        self.env.update(
            HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + self.bus, PULSE_SERVER="unix:" + os.path.join(runtime, "pulse-sink"),
            # Settings in a file of the private home, which every process of the session reads and
            # watches (the screen-reader switch among them), with no settings daemon.
            GSETTINGS_BACKEND="keyfile", LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def client_env(self):
        """What a program Orca is to read needs in its environment: the session bus, through which
        it finds the accessibility bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"]}

    def start(self, ready_within=90):
        """Starts Orca and waits until it listens for events and keys."""
        for key in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        self._write_settings()
        self._forget_bus()
        # The slave side stays open here until the end: a terminal with no slave open reads as
        # ended, and would be gone before Orca opened it.
        master, self.slave = os.openpty()
        tty.setraw(self.slave)  # no "\r\n" for "\n", no echo
        self.terminal = os.ttyname(self.slave)
        self.log = open(os.path.join(self.folder, "orca-debug.log"), "w")
        # `timeout` bounds the namespace, and --kill-child ends its first process (and with that
        # every process in it) when unshare itself is ended.
        unshare = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
        if os.geteuid() != 0:
            unshare.insert(1, "--map-current-user")
        self.process = subprocess.Popen(
            ["timeout", "-s", "KILL", str(self.timeout), *unshare, sys.executable, os.path.abspath(__file__),
             self.terminal],
            env=dict(self.env, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.reader = threading.Thread(target=self._read, args=(master,), daemon=True)
        self.reader.start()
        self.namespace = poll(self._namespace, 20)
        if not poll(lambda: self._logged(LISTENING) or self.process.poll() is not None, ready_within) \
                or not self._logged(LISTENING):
            self.stop()
            raise AssertionError(f"Orca did not start listening within {ready_within} s: see {self.log.name}")

    def _write_settings(self):
        prefs = os.path.join(self.env["XDG_DATA_HOME"], "orca")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as out:
            json.dump({"general": dict(SETTINGS, startingProfile=["Default", "default"]),
                       "profiles": {"default": {"profile": ["Default", "default"]}},
                       "pronunciations": {}, "keybindings": {}}, out, indent=1)
        keyfile = os.path.join(self.env["XDG_CONFIG_HOME"], "glib-2.0", "settings", "keyfile")
        os.makedirs(os.path.dirname(keyfile), exist_ok=True)
        with open(keyfile, "w") as out:
            out.write("[org/gnome/desktop/a11y/applications]\nscreen-reader-enabled=true\n")

    def _forget_bus(self):
        """Takes the accessibility bus's address off the X display. The bus launcher leaves it on
        the root window for X11 clients to find, and clients of a later session would find there
        the bus of one that has ended."""
        if self.env.get("DISPLAY"):
            subprocess.run(["timeout", "10", "xprop", "-root", "-remove", "AT_SPI_BUS"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _namespace(self):
        """The PID namespace of the session's first process, once unshare has started it."""
        try:
            for child in read(f"/proc/{self.process.pid}/task/{self.process.pid}/children").split():
                for grandchild in read(f"/proc/{child}/task/{child}/children").split():
                    return os.readlink(f"/proc/{grandchild}/ns/pid")
        except OSError:
            return None
        return None

    def _read(self, master):
        pending = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # every writer has gone
                chunk = b""
            if not chunk:
                break
            now = time.monotonic()
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                for line in complete:
                    text = line.decode("utf-8", "replace")
                    self.lines.append((now, text))
                    self.log.write(f"{now:.3f} {text}\n")
                self.lock.notify_all()
        os.close(master)

    def _logged(self, text):
        with self.lock:
            return any(text in line for _, line in self.lines)

    def mark(self):
        """A point in what Orca has logged: where utterances from now on begin."""
        with self.lock:
            return len(self.lines)

    def utterances(self, since=0, until=None):
        """What Orca said between two marks (to now without `until`), each with its time."""
        with self.lock:
            lines = self.lines[since:until]
        return [Utterance(t, int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3]), m[4].strip(), since + i + 1)
                for i, (t, line) in enumerate(lines) for m in [SPEECH.match(line)] if m]

    def keys(self, since=0, until=None):
        """The keys Orca was told of as pressed between two marks, by name ("KP_Enter")."""
        with self.lock:
            lines = self.lines[since:until]
        pressed, names = False, []
        for _, line in lines:
            if line.startswith("KEYBOARD_EVENT:"):
                pressed = "KEY_PRESSED" in line
            elif pressed and (name := KEY_NAME.match(line)):
                names.append(name[1])
                pressed = False
        return names

    def wait_for(self, pattern, since=0, timeout=30):
        """The first utterance after mark `since` matching `pattern` (a regular expression), once
        Orca has said it; None if it has not within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for said in self.utterances(since):
                    if re.search(pattern, said.text):
                        return said
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    return None
                self.lock.wait(min(left, 0.5))

    def quiet(self, since, seconds=2.0, timeout=30):
        """Waits until Orca has said nothing for `seconds` from now or its last utterance (at most
        `timeout` seconds in all) and returns what it said after mark `since`."""
        start = time.monotonic()
        deadline = start + timeout
        while time.monotonic() < deadline:
            said = self.utterances(since)
            last = max(start, said[-1].time) if said else start
            if time.monotonic() - last >= seconds:
                break
            time.sleep(0.1)
        return self.utterances(since)

    def stop(self):
        """Ends Orca and every process of its session; fails if any is left."""
        if self.process is None:
            return
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=30)
        left = poll(lambda: not self.leftovers(), 10) or self.leftovers()
        self._forget_bus()
        os.close(self.slave)
        self.reader.join(timeout=10)
        self.log.close()
        self.process = None
        if left is not True:
            raise AssertionError(f"processes of Orca's session outlived it: {left}")

    def leftovers(self):
        """Command lines of the processes still in the session's PID namespace."""
        found = []
        if not self.namespace:
            return found
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{entry}/ns/pid") == self.namespace:
                    found.append(read(f"/proc/{entry}/cmdline").replace("\0", " ").strip() or entry)
            except OSError:
                continue
        return found


def read(path):
    with open(path) as file:
        return file.read()


def session(terminal):
    """The first process of the namespace: the session bus, the audio sink, then Orca, logging to
    `terminal`; ends when Orca does, which ends the namespace."""
    env = os.environ
    runtime = env["XDG_RUNTIME_DIR"]

    def started(command, socket):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
        if not poll(lambda: os.path.exists(socket) or process.poll() is not None, 30) or not os.path.exists(socket):
            sys.exit(f"{command[0]} did not start")
        return process

    started(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + env["DBUS_SESSION_BUS_ADDRESS"]],
            env["DBUS_SESSION_BUS_ADDRESS"][len("unix:path="):])
    started(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr",
             "--load=module-null-sink", f"--load=module-native-protocol-unix auth-anonymous=1 socket={runtime}/pulse-sink"],
            os.path.join(runtime, "pulse-sink"))
    orca = subprocess.Popen(["orca", "--debug-file", terminal], stdin=subprocess.DEVNULL)
    sys.exit(orca.wait())


if __name__ == "__main__":
    session(sys.argv[1])
