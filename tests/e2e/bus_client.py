"""A raw D-Bus client for the bus-level accessibility tests: run, like atspi_client.py, inside a
private D-Bus session on the test's display with Debian's own Python. It sends the program's
AT-SPI objects whatever messages its mode asks for, with Gio's low-level GDBus (no pyatspi, which
would only send well-formed calls), and prints what came back as one JSON object.

    bus_client.py table      every method, Get, GetAll and Set of every interface of every object,
                             wrong signatures, unknown objects and interfaces, extreme arguments;
                             after each call, whether the program is still on the bus and answers
    bus_client.py odd-names  as `table`, the program started through a file name and with a LANG
                             that are not UTF-8
    bus_client.py stopped    the accessibility bus daemon stopped (SIGSTOP) while the program is
                             on it: how long a click takes to show its effect
    bus_client.py flood      10,000 spoofed status signals, broadcast and sent to the program itself
    bus_client.py fake       a service of ours owns org.a11y.Bus and answers with wrong types, and
                             floods the program with genuine-looking status signals
    bus_client.py order      DoAction: its reply and the busy event, in the order they arrive
    bus_client.py moved      the window moved away from the screen's corner: extents and hit tests
                             in screen and window coordinates
    bus_client.py box        (Wayland, the program whose runs fail) the own error box: the main
                             window's state and actions under it, and the box's own OK
    bus_client.py address    AT_SPI_BUS_ADDRESS naming the accessibility bus, no session bus
    bus_client.py keys-stopped  a keystroke listener registered, then the registry stopped
                             (SIGSTOP): how long three Spaces 80 ms apart take to run, and how
                             many runs they make (X11, or Wayland under Weston)
    bus_client.py runtime    DBUS_SESSION_BUS_ADDRESS unset: a session bus in the runtime folder
                             (XDG_RUNTIME_DIR), private or shared with every user, and whether the
                             program joins it

Every process it starts is bounded in time and stopped; every wait is for a condition."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

from gi.repository import Gio, GLib

from atspi_client import a11y_bus, connections, end, has_owner, session, wait_for, watching_status
from tarrowby_test.display import XServer, descends_from
from tarrowby_test.window import BUTTON_CENTRE, RUN_CAPTION, MainWindow

PROGRAM = os.environ["TARROWBY"]
ROOT = "/org/a11y/atspi/accessible/root"
NULL = "/org/a11y/atspi/null"
ATSPI = ["Accessible", "Application", "Component", "Action", "Text", "Image"]
INT_MIN, INT_MAX, UINT_MAX = -2**31, 2**31 - 1, 2**32 - 1


class Client:
    """One connection to a bus, sending raw messages and telling replies from errors."""

    def __init__(self, bus, destination):
        self.bus = bus
        self.destination = destination

    def call(self, path, iface, member, signature="", args=(), timeout=5000):
        """("ok", signature, value) or ("error", name, message) for one call."""
        message = Gio.DBusMessage.new_method_call(self.destination, path, iface, member)
        if signature:
            message.set_body(GLib.Variant("(" + signature + ")", tuple(args)))
        try:
            reply, _ = self.bus.send_message_with_reply_sync(message, Gio.DBusSendMessageFlags.NONE, timeout, None)
        except GLib.Error as e:
            return ("error", "client:" + e.message, "")
        if reply.get_message_type() == Gio.DBusMessageType.ERROR:
            body = reply.get_body()
            return ("error", reply.get_error_name(), body.unpack()[0] if body is not None and len(body) else "")
        body = reply.get_body()
        return ("ok", reply.get_signature(), body.unpack() if body is not None else ())

    def alive(self):
        return self.call(ROOT, "org.freedesktop.DBus.Peer", "Ping")[0] == "ok"


def start_launcher(on=True):
    launcher = subprocess.Popen(["timeout", "300", "/usr/libexec/at-spi-bus-launcher", "--a11y=1" if on else "--a11y=0"])
    wait_for(lambda: has_owner(session(), "org.a11y.Bus"), "the bus launcher")
    return launcher


def start_program(path=PROGRAM, env=None):
    return subprocess.Popen(["timeout", "300", path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def is_program(pid, program_pid):
    """Whether `pid` is the program: it runs under `timeout`, so it is that process's child."""
    if pid == program_pid:
        return True
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            return stat.read().rsplit(b")", 1)[1].split()[1] == str(program_pid).encode()
    except OSError:
        return False


def program_name(bus, program):
    """The program's unique name on `bus` once it is on it and answers."""
    def found():
        names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                              None, None, 0, 5000, None)[0]
        for name in names:
            if not name.startswith(":"):
                continue
            try:
                pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None, 0, 5000, None)[0]
            except GLib.Error:
                continue
            if is_program(pid, program.pid):
                client = Client(bus, name)
                result = client.call(ROOT, "org.a11y.atspi.Accessible", "GetChildren")
                if result[0] == "ok" and result[2][0]:
                    return name
        return None
    name = wait_for(found, "the program on the accessibility bus")
    # Embedded by the registry: the registry lists it, and a call to it after that is answered
    # after the registry's answer to it (the windows announced on joining are out).
    registry = Client(bus, "org.a11y.atspi.Registry")
    wait_for(lambda: name in str(registry.call(ROOT, "org.a11y.atspi.Accessible", "GetChildren")), "the registry's listing")
    Client(bus, name).alive()
    return name


def objects(client):
    """Every object of the program: the application, its windows and their controls."""
    found = [ROOT]
    queue = [ROOT]
    while queue:
        path = queue.pop(0)
        result = client.call(path, "org.a11y.atspi.Accessible", "GetChildren")
        for _, child in (result[2][0] if result[0] == "ok" else []):
            found.append(child)
            queue.append(child)
    return found


def interfaces_of(xml):
    """{interface: {"methods": {name: (in, out)}, "properties": {name: (type, access)}}} of
    introspection data."""
    interfaces = {}
    for node in ElementTree.fromstring(xml).iter("interface"):
        methods = {}
        for method in node.findall("method"):
            args = method.findall("arg")
            methods[method.get("name")] = ("".join(a.get("type") for a in args if a.get("direction", "in") == "in"),
                                           "".join(a.get("type") for a in args if a.get("direction") == "out"))
        properties = {p.get("name"): (p.get("type"), p.get("access")) for p in node.findall("property")}
        interfaces[node.get("name")] = {"methods": methods, "properties": properties}
    return interfaces


def introspect(client, path):
    result = client.call(path, "org.freedesktop.DBus.Introspectable", "Introspect")
    return interfaces_of(result[2][0]) if result[0] == "ok" else {}


def reference():
    """The AT-SPI interfaces as the installed at-spi2-core defines them: the introspection data its
    registry daemon carries."""
    with open("/usr/libexec/at-spi2-registryd", "rb") as daemon:
        data = daemon.read().decode("latin-1")
    found = re.findall(r'<interface name="org\.a11y\.atspi\.(?:' + "|".join(ATSPI) + r')">.*?</interface>', data,
                       re.S)
    return interfaces_of("<node>" + "".join(found) + "</node>")


def sample(signature):
    """Harmless arguments of `signature`: zeros and empty strings (an action index that does not
    exist, so that the table runs nothing)."""
    values = {"i": 0, "u": 0, "s": "", "b": False, "d": 0.0, "n": 0}
    return [values[c] for c in signature]


def split(signature):
    """The complete types of a signature."""
    types, depth, current = [], 0, ""
    for c in signature:
        current += c
        depth += c in "({"
        depth -= c in ")}"
        if depth == 0 and c != "a":
            types.append(current)
            current = ""
    return types


def table(report, client):
    failures = []
    calls = 0

    def check(what, result, expect):
        nonlocal calls
        calls += 1
        try:
            met = expect(result)
        except (IndexError, TypeError):
            met = False
        if not met:
            failures.append(f"{what}: {result}")
        if not client.alive():
            failures.append(f"{what}: the program no longer answers")

    def error(name):
        return lambda r: r[0] == "error" and r[1] == name

    standard = reference()
    paths = objects(client)
    report["objects"] = len(paths)
    for path in paths:
        # What the object says it has, and what its introspection data say, against the standard.
        introspected = introspect(client, path)
        listed = client.call(path, "org.a11y.atspi.Accessible", "GetInterfaces")
        atspi = sorted(listed[2][0]) if listed[0] == "ok" else ["org.a11y.atspi.Accessible"]
        if sorted(i for i in introspected if i.startswith("org.a11y.atspi.")) != atspi:
            failures.append(f"{path}: GetInterfaces {listed} against its introspection data {sorted(introspected)}")
        for iface in atspi:
            if introspected.get(iface) != standard.get(iface):
                failures.append(f"{path}: {iface} introspected as {introspected.get(iface)}")
        interfaces = {i: standard[i] for i in atspi if i in standard}
        for iface in interfaces:
            for member, (ins, outs) in interfaces[iface]["methods"].items():
                args = sample(ins)
                if member == "DoAction":
                    args = [-1]
                check(f"{path} {iface}.{member}{tuple(args)}", client.call(path, iface, member, ins, args),
                      lambda r, outs=outs: r[0] == "ok" and r[1] == outs)
                # The wrong signatures: none at all, strings in place of every argument, one too many.
                if ins:
                    check(f"{path} {iface}.{member}()", client.call(path, iface, member), error(
                        "org.freedesktop.DBus.Error.InvalidArgs"))
                    wrong = "s" * len(split(ins)) if ins != "s" else "i"
                    check(f"{path} {iface}.{member} as {wrong}", client.call(path, iface, member, wrong,
                                                                             sample(wrong)),
                          error("org.freedesktop.DBus.Error.InvalidArgs"))
                check(f"{path} {iface}.{member} with one more", client.call(path, iface, member, ins + "s",
                                                                          sample(ins) + [""]),
                      error("org.freedesktop.DBus.Error.InvalidArgs"))
            properties = interfaces[iface]["properties"]
            every = client.call(path, "org.freedesktop.DBus.Properties", "GetAll", "s", [iface])
            check(f"{path} GetAll {iface}", every, lambda r: r[0] == "ok" and sorted(r[2][0]) == sorted(properties))
            for name, (kind, access) in properties.items():
                one = Gio.DBusMessage.new_method_call(client.destination, path, "org.freedesktop.DBus.Properties", "Get")
                one.set_body(GLib.Variant("(ss)", (iface, name)))
                reply, _ = client.bus.send_message_with_reply_sync(one, Gio.DBusSendMessageFlags.NONE, 5000, None)
                typed = reply.get_message_type() != Gio.DBusMessageType.ERROR and \
                    reply.get_body().get_child_value(0).get_variant().get_type_string() == kind
                check(f"{path} Get {iface}.{name}", ("ok" if typed else "error", kind), lambda r: r[0] == "ok")
                if access == "read":
                    check(f"{path} Set {iface}.{name}",
                          client.call(path, "org.freedesktop.DBus.Properties", "Set", "ssv",
                                      [iface, name, GLib.Variant(kind, sample(kind)[0] if len(kind) == 1 else ("", "/"))]),
                          error("org.freedesktop.DBus.Error.PropertyReadOnly"))
        # Interfaces the object does not have: GetAll and a call answer an error, never a broken reply.
        for name in ATSPI:
            iface = "org.a11y.atspi." + name
            if iface not in interfaces:
                check(f"{path} GetAll {iface}", client.call(path, "org.freedesktop.DBus.Properties", "GetAll", "s",
                                                            [iface]), lambda r: r[0] == "error")
                check(f"{path} {iface}.GetSize", client.call(path, iface, "GetSize"), lambda r: r[0] == "error")
        check(f"{path} an unknown interface", client.call(path, "org.a11y.atspi.Nothing", "GetName"),
              lambda r: r[0] == "error")
        check(f"{path} an unknown method", client.call(path, "org.a11y.atspi.Accessible", "GetNothing"),
              error("org.freedesktop.DBus.Error.UnknownMethod"))

    # Paths that are almost ours.
    window = next(p for p in paths if p.endswith("n0"))
    base = window[:-len("w1n0")]
    for path in [window + "x", base + "w01n0", base + "w1n00", base + "w1n_1", base + "w1n99", base + "w0n0",
                 base + "w1n2147483648", base + "w2147483648n0", base + "w1", base + "w", base + "root/x",
                 base.rstrip("/"), "/org/a11y/atspi", "/"]:
        check(f"{path} GetRole", client.call(path, "org.a11y.atspi.Accessible", "GetRole"),
              error("org.freedesktop.DBus.Error.UnknownObject"))

    # Extreme arguments, each answered in range.
    def having(iface):
        return next((p for p in paths if iface in str(client.call(p, "org.a11y.atspi.Accessible", "GetInterfaces"))),
                    ROOT)
    label, button = having("org.a11y.atspi.Text"), having("org.a11y.atspi.Action")
    text = client.call(label, "org.a11y.atspi.Text", "GetText", "ii", [0, -1])[2]
    invalid = error("org.freedesktop.DBus.Error.InvalidArgs")
    extremes = [
        (label, "Text", "GetCharacterAtOffset", "i", [INT_MAX], lambda r: r[2] == (0,)),
        (label, "Text", "GetCharacterAtOffset", "i", [INT_MIN], lambda r: r[2] == (0,)),
        (label, "Text", "GetText", "ii", [INT_MIN, INT_MAX], lambda r: r[0] == "ok" and r[2] == text),
        (label, "Text", "GetText", "ii", [5, 2], lambda r: r[2] == ("",)),
        (label, "Text", "GetTextAtOffset", "iu", [INT_MAX, 1], lambda r: r[0] == "ok"),
        (label, "Text", "GetTextBeforeOffset", "iu", [INT_MIN, 5], lambda r: r[0] == "ok"),
        (label, "Text", "GetTextAfterOffset", "iu", [INT_MAX, 6], lambda r: r[0] == "ok"),
        (label, "Text", "GetStringAtOffset", "iu", [INT_MIN, 3], lambda r: r[0] == "ok"),
        (label, "Text", "GetStringAtOffset", "iu", [0, UINT_MAX], invalid),
        (label, "Text", "GetTextAtOffset", "iu", [0, 7], invalid),
        (button, "Component", "GetExtents", "u", [UINT_MAX], invalid),
        (button, "Component", "Contains", "iiu", [INT_MIN, INT_MAX, 0], lambda r: r[2] == (False,)),
        (button, "Component", "Contains", "iiu", [INT_MAX, INT_MIN, 1], lambda r: r[2] == (False,)),
        (window, "Component", "GetAccessibleAtPoint", "iiu", [INT_MAX, INT_MAX, 0], lambda r: r[2][0][1] == NULL),
        (window, "Component", "GetAccessibleAtPoint", "iiu", [INT_MIN, INT_MIN, 1], lambda r: r[2][0][1] == NULL),
        (window, "Accessible", "GetChildAtIndex", "i", [INT_MAX], lambda r: r[2][0][1] == NULL),
        (window, "Accessible", "GetChildAtIndex", "i", [INT_MIN], lambda r: r[2][0][1] == NULL),
        (button, "Action", "GetName", "i", [INT_MAX], lambda r: r[2] == ("",)),
        (button, "Action", "DoAction", "i", [INT_MIN], lambda r: r[2] == (False,)),
        (ROOT, "Application", "GetLocale", "u", [UINT_MAX], lambda r: r[0] == "ok"),
    ]
    for path, iface, member, sig, args, expect in extremes:
        check(f"{path} {iface}.{member}{tuple(args)}", client.call(path, "org.a11y.atspi." + iface, member, sig, args),
              expect)

    # The one writable property: the registry's number for the application.
    properties = "org.freedesktop.DBus.Properties"
    check("Set Application.Id 7", client.call(ROOT, properties, "Set", "ssv",
                                              ["org.a11y.atspi.Application", "Id", GLib.Variant("i", 7)]),
          lambda r: r[0] == "ok")
    check("Get Application.Id", client.call(ROOT, properties, "Get", "ss", ["org.a11y.atspi.Application", "Id"]),
          lambda r: r[2] == (7,))
    check("Set Application.Id to a string", client.call(ROOT, properties, "Set", "ssv",
                                                        ["org.a11y.atspi.Application", "Id", GLib.Variant("s", "x")]),
          invalid)

    # The indexes every child gives for itself, against its place among its parent's children.
    for path in paths:
        result = client.call(path, "org.a11y.atspi.Accessible", "GetChildren")
        for index, (_, child) in enumerate(result[2][0] if result[0] == "ok" else []):
            check(f"{child} GetIndexInParent", client.call(child, "org.a11y.atspi.Accessible", "GetIndexInParent"),
                  lambda r, index=index: r[2] == (index,))

    report["calls"] = calls
    report["failures"] = failures
    report["name"] = client.call(ROOT, properties, "Get", "ss", ["org.a11y.atspi.Accessible", "Name"])[2]
    report["locale"] = client.call(ROOT, "org.a11y.atspi.Application", "GetLocale", "u", [0])[2]


class Display(XServer):
    """The X display the client runs on (the test's), driven through XServer's helpers."""

    def __init__(self):
        super().__init__()
        self.env = dict(os.environ)
        self.display = os.environ["DISPLAY"]


class Started:
    """A process started here, as MainWindow takes a program."""

    def __init__(self, process):
        self.process = process

    def running(self):
        return self.process.poll() is None


def daemon_of(ancestor):
    """The process id of the dbus-daemon that `ancestor` started, directly or not."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/comm") as comm:
                    name = comm.read().strip()
            except OSError:
                continue
            if name == "dbus-daemon" and descends_from(int(entry), ancestor):
                return int(entry)
    return None


def milliseconds(line):
    """The two times of a result line ("hh:nn:ss zzz  hh:nn:ss zzz") in milliseconds of the day."""
    times = []
    for part in line.split("  "):
        clock, millis = part.rsplit(" ", 1)
        hours, minutes, seconds = (int(x) for x in re.split(r"\D", clock))
        times.append(((hours * 60 + minutes) * 60 + seconds) * 1000 + int(millis))
    return times


def run_seconds(client):
    """How long the last run took, by its own result lines: from the first line's start to the
    second's end."""
    texts = []
    for child in client.call(ROOT, "org.a11y.atspi.Accessible", "GetChildren")[2][0]:
        for _, control in client.call(child[1], "org.a11y.atspi.Accessible", "GetChildren")[2][0]:
            if client.call(control, "org.a11y.atspi.Accessible", "GetRole")[2] == (29,):
                texts.append(client.call(control, "org.a11y.atspi.Text", "GetText", "ii", [0, -1])[2][0])
    first, last = milliseconds(texts[0]), milliseconds(texts[1])
    return (last[1] - first[0]) / 1000


def click_latency(window):
    """Seconds from a click on the button to both result lines showing new text on the screen."""
    before = window.labels(window.painted_shot())
    start = time.monotonic()
    window.click(*BUTTON_CENTRE)
    window.wait_for_labels_to_change(before, timeout=120)
    return time.monotonic() - start


def title_latency(window):
    """Seconds from a click on the button to the caption a run leaves (the first run only)."""
    start = time.monotonic()
    window.click(*BUTTON_CENTRE)
    wait_for(lambda: window.title() == RUN_CAPTION, "the run's caption", timeout=120)
    return time.monotonic() - start


def stopped(report):
    """The accessibility bus daemon stopped before the program joins it, then again while it is on it."""
    display = Display()
    launcher = start_launcher()
    program = None
    try:
        bus = a11y_bus()
        daemon = wait_for(lambda: daemon_of(launcher.pid), "the accessibility bus daemon")
        os.kill(daemon, signal.SIGSTOP)
        program = start_program()
        window = MainWindow(display, Started(program))
        window.painted_shot()
        report["latency_joining"] = title_latency(window)
        os.kill(daemon, signal.SIGCONT)
        client = Client(bus, program_name(bus, program))
        report["run_joining"] = run_seconds(client)
        # The same click with the daemon running, and stopped: a screenshot tells when the lines change.
        report["latency_running"] = click_latency(window)
        os.kill(daemon, signal.SIGSTOP)
        report["latency_joined"] = click_latency(window)
        os.kill(daemon, signal.SIGCONT)
        report["alive"] = client.alive()
    finally:
        if "daemon" in locals() and daemon:
            os.kill(daemon, signal.SIGCONT)
        end(program, launcher)


def status_signal(changed=None, invalidated=(), destination=None, signature="a{sv}"):
    """A PropertiesChanged of org.a11y.Status (by default: assistive technology is off)."""
    if changed is None:
        changed = {"IsEnabled": GLib.Variant("b", False), "ScreenReaderEnabled": GLib.Variant("b", False)}
    message = Gio.DBusMessage.new_signal("/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged")
    message.set_body(GLib.Variant("(s" + signature + "as)", ("org.a11y.Status", changed, list(invalidated))))
    if destination:
        message.set_destination(destination)
    return message


def session_name_of(program):
    """The program's unique name on the session bus: its connection that watches the switches."""
    bus = session()
    names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                          None, None, 0, 5000, None)[0]
    for name in names:
        if name.startswith(":"):
            pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None, 0, 5000, None)[0]
            if is_program(pid, program.pid):
                return name
    return None


def flood(report):
    """10,000 status signals from a connection that is not the launcher: half broadcast, half sent
    to the program itself. The program stays on the bus and its window answers a click."""
    display = Display()
    launcher = start_launcher()
    program = None
    try:
        program = start_program()
        bus = a11y_bus()
        client = Client(bus, program_name(bus, program))
        window = MainWindow(display, Started(program))
        spoofer = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        target = session_name_of(program)
        report["latency_before"] = click_latency(window)
        for n in range(10000):
            spoofer.send_message(status_signal(destination=target if n % 2 else None), Gio.DBusSendMessageFlags.NONE)
        spoofer.flush_sync(None)
        report["latency"] = click_latency(window)
        report["alive"] = client.alive()
        report["children"] = len(client.call(ROOT, "org.a11y.atspi.Accessible", "GetChildren")[2][0])
    finally:
        end(program, launcher)


class FakeLauncher:
    """A service of ours that owns org.a11y.Bus on the session bus and answers what `answers`
    says (member: (signature, value)), counting the calls it gets."""

    def __init__(self):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.answers = {}
        self.calls = {}
        self.lock = threading.Lock()
        self.bus.add_filter(self.filter)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           GLib.Variant("(su)", ("org.a11y.Bus", 0)), None, 0, 5000, None)

    def filter(self, bus, message, incoming):
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message
        member = message.get_member()
        with self.lock:
            self.calls[member] = self.calls.get(member, 0) + 1
            signature, value = self.answers.get(member, ("", None))
        reply = Gio.DBusMessage.new_method_reply(message)
        if value is not None:
            reply.set_body(GLib.Variant("(" + signature + ")", (value,)))
        bus.send_message(reply, Gio.DBusSendMessageFlags.NONE)
        return None

    def count(self, member):
        with self.lock:
            return self.calls.get(member, 0)

    def answer(self, member, signature, value):
        with self.lock:
            self.answers[member] = (signature, value)

    def signal(self, message):
        self.bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self.bus.flush_sync(None)


def fake(report):
    """Our own org.a11y.Bus answering the program with the wrong types, an address that would run a
    program, and a flood of status signals of its own."""
    display = Display()
    program = None
    with tempfile.TemporaryDirectory() as folder:
        marker = os.path.join(folder, "ran")
        launcher = FakeLauncher()
        try:
            launcher.answer("GetAll", "i", 1)
            launcher.answer("GetAddress", "i", 7)
            program = start_program()
            window = MainWindow(display, Started(program))
            report["latency_before"] = click_latency(window)
            wait_for(lambda: watching_status(program.pid), "the program watching the switches")
            wait_for(lambda: launcher.count("GetAll") >= 1, "the program asking for the switches")
            # Signals it cannot read, or that name a switch without its value, have it ask again; the
            # answers have the wrong types.
            asks = [(status_signal({"IsEnabled": "true"}, signature="a{ss}"), "a{ss}", {"IsEnabled": "true"}),
                    (status_signal({"IsEnabled": GLib.Variant("s", "true")}), "i", 3),
                    (status_signal({}, ["IsEnabled"]), "a{sv}", {"IsEnabled": GLib.Variant("s", "true")})]
            for message, signature, value in asks:
                asked = launcher.count("GetAll")
                launcher.answer("GetAll", signature, value)
                launcher.signal(message)
                wait_for(lambda: launcher.count("GetAll") > asked, "the program asking again")
            # Switched on: the address it is given is a number, then one that would run a program.
            def on():
                return status_signal({"IsEnabled": GLib.Variant("b", True)})
            launcher.signal(on())
            wait_for(lambda: launcher.count("GetAddress") >= 1, "the program asking for the address")
            launcher.answer("GetAddress", "s", f"unixexec:path=/usr/bin/touch,argv0=touch,argv1={marker}")
            asked = launcher.count("GetAddress")
            launcher.signal(status_signal())
            launcher.signal(on())
            wait_for(lambda: launcher.count("GetAddress") > asked, "the program asking for the address again")
            # A flood of the launcher's own signals, each naming a switch without its value: they are
            # asked about a few times, not 10,000.
            asked = launcher.count("GetAll")
            start = time.monotonic()
            for _ in range(10000):
                launcher.bus.send_message(status_signal({}, ["IsEnabled"]), Gio.DBusSendMessageFlags.NONE)
            launcher.bus.flush_sync(None)
            report["flood_seconds"] = time.monotonic() - start
            report["latency"] = click_latency(window)
            report["flood_questions"] = launcher.count("GetAll") - asked
            report["ran_address"] = os.path.exists(marker)
            report["still_running"] = program.poll() is None
        finally:
            end(program)


def controls(client):
    """{automation id: path} of the controls of every window, and the windows' paths in order."""
    windows = [path for _, path in client.call(ROOT, "org.a11y.atspi.Accessible", "GetChildren")[2][0]]
    found = {}
    for window in windows:
        for _, path in client.call(window, "org.a11y.atspi.Accessible", "GetChildren")[2][0]:
            ident = client.call(path, "org.freedesktop.DBus.Properties", "Get", "ss",
                                ["org.a11y.atspi.Accessible", "AccessibleId"])[2][0]
            found[ident] = path
    return found, windows


def order(report):
    """A button's action: the order in which its reply and the busy events reach the caller."""
    launcher = start_launcher()
    program = None
    try:
        program = start_program()
        bus = a11y_bus()
        client = Client(bus, program_name(bus, program))
        button = controls(client)[0]["btnStart"]
        arrived = []

        # Every message that comes in, in the order it comes, on GDBus's own thread. A reply is
        # kept with the serial it answers and matched once the call's serial is known: the reply
        # may come before send_message has returned it.
        def watch(connection, message, incoming):
            if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_RETURN:
                arrived.append(("reply", message.get_reply_serial()))
            elif incoming and message.get_member() == "StateChanged" and message.get_body()[0] == "busy":
                arrived.append((f"busy {message.get_body()[1]}", None))
            return message
        bus.add_filter(watch)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
                      GLib.Variant("(s)", ("type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",)),
                      None, 0, 5000, None)
        call = Gio.DBusMessage.new_method_call(client.destination, button, "org.a11y.atspi.Action", "DoAction")
        call.set_body(GLib.Variant("(i)", (0,)))
        sent = bus.send_message(call, Gio.DBusSendMessageFlags.NONE)[1]
        wait_for(lambda: ("busy 0", None) in arrived, "the end of the run", timeout=120)
        report["order"] = [what for what, serial in list(arrived) if what != "reply" or serial == sent]
    finally:
        end(program, launcher)


def moved(report):
    """The window away from the screen's top-left corner: its and the button's extents and the hit
    tests, in screen and in window coordinates."""
    display = Display()
    launcher = start_launcher()
    program = None
    try:
        program = start_program()
        window = MainWindow(display, Started(program))
        bus = a11y_bus()
        client = Client(bus, program_name(bus, program))
        found, windows = controls(client)
        frame, button, label, image = windows[0], found["btnStart"], found["Label1"], found["Image1"]
        display.run("xdotool", "windowmove", window.id, 200, 150)
        wait_for(lambda: display.geometry(window.id)[:2] == (200, 150), "the window at its new place")

        def extents(path, coords, iface="Component", member="GetExtents"):
            return list(client.call(path, "org.a11y.atspi." + iface, member, "u", [coords])[2][0])
        # SDL learns of the move from the X server; a program that never places its extents on the
        # screen shows here as extents that stay at the corner.
        deadline = time.monotonic() + 10
        while extents(frame, 0)[:2] == [0, 0] and time.monotonic() < deadline:
            time.sleep(0.05)
        for name, path in (("frame", frame), ("button", button)):
            report[name] = {"screen": extents(path, 0), "window": extents(path, 1), "parent": extents(path, 2)}
        report["image"] = {"screen": extents(image, 0, "Image", "GetImageExtents"),
                           "window": extents(image, 1, "Image", "GetImageExtents")}

        def hit(x, y, coords):
            return client.call(frame, "org.a11y.atspi.Component", "GetAccessibleAtPoint", "iiu", [x, y, coords])[2][0][1]

        def contains(x, y, coords):
            return client.call(button, "org.a11y.atspi.Component", "Contains", "iiu", [x, y, coords])[2][0]
        # A point on the button, in each coordinate system, and the same numbers taken the other way.
        report["hits"] = {"screen": hit(218, 648, 0) == button, "window": hit(18, 498, 1) == button,
                          "window_point_as_screen": hit(18, 498, 0), "screen_point_as_window": hit(218, 648, 1)}
        report["contains"] = [contains(218, 648, 0), contains(18, 498, 1), contains(18, 498, 0), contains(218, 648, 1)]
        report["label_parent"] = list(client.call(label, "org.a11y.atspi.Component", "GetPosition", "u", [2])[2])

        # The label's characters, where the window draws them, in both coordinate systems.
        def text(member, signature, *args):
            return list(client.call(label, "org.a11y.atspi.Text", member, signature, list(args))[2])
        length = len(text("GetText", "ii", 0, -1)[0])
        first = {"screen": text("GetCharacterExtents", "iu", 0, 0), "window": text("GetCharacterExtents", "iu", 0, 1)}
        whole = text("GetRangeExtents", "iiu", 0, length, 1)
        sixth = text("GetCharacterExtents", "iu", 5, 1)
        x, y = sixth[0] + sixth[2] // 2, sixth[1] + sixth[3] // 2
        label_box = extents(label, 1)
        report["text"] = {
            "first_moved_by": [first["screen"][0] - first["window"][0], first["screen"][1] - first["window"][1]],
            "first_in_label": inside(first["window"], label_box),
            "whole_in_label": inside(whole, label_box) and whole[2] > 4 * first["window"][2] > 0,
            "whole_from_first": whole[:2] == first["window"][:2],
            "offsets": [text("GetOffsetAtPoint", "iiu", x, y, 1), text("GetOffsetAtPoint", "iiu", x + 200, y + 150, 0),
                        text("GetOffsetAtPoint", "iiu", x, y, 0)],
            "past_the_end": text("GetCharacterExtents", "iu", length, 1)}
    finally:
        end(program, launcher)


def named(client, signals):
    """Events (member, path, detail, detail1) as lines, each control named by its automation id, a
    window by its number (w1, w2)."""
    lines = []
    for member, path, detail, detail1 in signals:
        name = path.rsplit("/", 1)[1]
        if path.endswith("n0"):
            name = name[:-2]
        elif path != ROOT:
            found = client.call(path, "org.freedesktop.DBus.Properties", "Get", "ss",
                                ["org.a11y.atspi.Accessible", "AccessibleId"])
            name = found[2][0] if found[0] == "ok" else name
        lines.append(" ".join(str(part) for part in (member, name, detail, detail1) if part != ""))
    return lines


def inside(rect, outer):
    """Whether rectangle (x, y, width, height) `rect` lies across `outer`: within it from side to
    side, and over it from top to bottom (a line of text may stand a little above and below the
    label that holds it)."""
    return outer[0] <= rect[0] and rect[0] + rect[2] <= outer[0] + outer[2] \
        and rect[1] <= outer[1] + outer[3] // 2 <= rect[1] + rect[3]


def box(report):
    """The program whose runs fail, on Wayland, with its own error box up: the main window's state
    and its button's action under the box, then the box's OK pressed through its action."""
    launcher = start_launcher()
    program = None
    try:
        program = start_program(os.environ["TARROWBY_UNMAPPABLE"])
        bus = a11y_bus()
        client = Client(bus, program_name(bus, program))
        found, windows = controls(client)
        action = "org.a11y.atspi.Action"
        # The events of windows coming, going and taking the focus, in the order they come.
        signals = []

        def watch(connection, message, incoming):
            if incoming and message.get_message_type() == Gio.DBusMessageType.SIGNAL \
                    and message.get_sender() == client.destination:
                member, body = message.get_member(), message.get_body()
                if member in ("ChildrenChanged", "Create", "Destroy", "Activate", "Deactivate", "Focus") or \
                        (member == "StateChanged" and body[0] in ("focused", "active")):
                    signals.append((member, message.get_path(), body[0], body[1]))
            return message
        bus.add_filter(watch)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
                      GLib.Variant("(s)", ("type='signal',sender='" + client.destination + "'",)), None, 0, 5000, None)
        report["first_press"] = client.call(found["btnStart"], action, "DoAction", "i", [0])[2]
        wait_for(lambda: len(controls(client)[1]) == 2, "the error box on the bus")
        wait_for(lambda: any(s[0] == "Focus" and "/w2n" in s[1] for s in signals), "the focus in the box")
        report["box_came"] = named(client, signals)
        signals.clear()
        states = client.call(windows[0], "org.a11y.atspi.Accessible", "GetState")[2][0]
        report["busy_under_box"] = bool(states[0] & (1 << 3))
        windows = controls(client)[1]
        report["box_role"] = client.call(windows[1], "org.a11y.atspi.Accessible", "GetRoleName")[2]
        # Pressed again and again while the box stands over the window: refused every time.
        report["presses_under_box"] = [client.call(found["btnStart"], action, "DoAction", "i", [0])[2][0]
                                       for _ in range(5)]
        report["windows_under_box"] = len(controls(client)[1])
        ok = next(path for _, path in client.call(windows[1], "org.a11y.atspi.Accessible", "GetChildren")[2][0]
                  if action in client.call(path, "org.a11y.atspi.Accessible", "GetInterfaces")[2][0])
        report["ok_press"] = client.call(ok, action, "DoAction", "i", [0])[2]
        wait_for(lambda: len(controls(client)[1]) == 1, "the box to close")
        wait_for(lambda: any(s[0] == "Focus" and "/w1n" in s[1] for s in signals), "the focus back in the window")
        report["box_went"] = named(client, signals)
        states = client.call(windows[0], "org.a11y.atspi.Accessible", "GetState")[2][0]
        report["busy_after_box"] = bool(states[0] & (1 << 3))
        report["alive"] = client.alive()
        report["still_running"] = program.poll() is None
    finally:
        end(program, launcher)


def address(report):
    """AT_SPI_BUS_ADDRESS naming the accessibility bus, with no session bus to ask: the program joins
    that bus; one that would run a program is never used."""
    launcher = start_launcher()
    programs = []
    with tempfile.TemporaryDirectory() as folder:
        marker = os.path.join(folder, "ran")
        try:
            bus = a11y_bus()
            given = session().call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None, 0,
                                        5000, None)[0]
            alone = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "none"),
                         XDG_RUNTIME_DIR=folder)
            programs.append(start_program(env=dict(alone, AT_SPI_BUS_ADDRESS=f"unixexec:path=/usr/bin/touch,argv1={marker}")))
            programs.append(start_program(env=dict(alone, AT_SPI_BUS_ADDRESS=given)))
            client = Client(bus, program_name(bus, programs[1]))
            report["windows"] = len(client.call(ROOT, "org.a11y.atspi.Accessible", "GetChildren")[2][0])
            report["ran_address"] = os.path.exists(marker)
            report["still_running"] = [p.poll() is None for p in programs]
        finally:
            end(*programs, launcher)


def registry_of(bus):
    """The process id of the registry daemon on the accessibility bus `bus`."""
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)), None, 0, 5000,
                         None)[0]


def keys_stopped(report):
    """A screen reader's keystroke listener registered, then the registry stopped: three Spaces
    80 ms apart, each offered to a registry that never answers, run once, within the bound on a
    key's wait, the window's loop ending the wait itself. On X11, or as a client of Weston on the
    test's display (WAYLAND_DISPLAY set), whose X window then takes the keys."""
    import pyatspi
    display = Display()
    wayland = bool(os.environ.get("WAYLAND_DISPLAY"))
    if wayland:
        # Before the program starts: weston then gives the new window its keyboard, and keeps it.
        target = display.find_window("^Weston Compositor")
        display.run("xdotool", "windowfocus", "--sync", target)
    launcher = start_launcher()
    program = registry = None
    heard, busy = [], []
    try:
        program = start_program()
        bus = a11y_bus()
        client = Client(bus, program_name(bus, program))
        if not wayland:
            target = display.find_window("^Form1$")

        def keys(*names):
            if not wayland:
                display.run("xdotool", "windowfocus", "--sync", target)
            display.run("xdotool", "key", "--delay", "80", *names)

        # The runs, by the window's busy state, on GDBus's own thread, with when each began.
        began = []

        def watch(connection, message, incoming):
            if incoming and message.get_member() == "StateChanged" and message.get_body()[0] == "busy":
                busy.append(message.get_body()[1])
                if message.get_body()[1]:
                    began.append(time.monotonic())
            return message
        bus.add_filter(watch)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
                      GLib.Variant("(s)", ("type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",)),
                      None, 0, 5000, None)

        def listener(event):
            heard.append(event.event_string)
            return False
        pyatspi.Registry.registerKeystrokeListener(listener, kind=(pyatspi.KEY_PRESSED_EVENT,), synchronous=True)
        # The program learns of the listener and offers keys: a key reaches the listener.
        keys("a")
        wait_for(lambda: "a" in heard, "the listener hearing a key", pump=True)
        registry = registry_of(bus)
        os.kill(registry, signal.SIGSTOP)
        start = time.monotonic()
        keys("space", "space", "space")
        wait_for(lambda: 0 in busy, "the end of a run", timeout=60)
        # To the run's start: the wait for the registry, not the run's length (longer under the
        # sanitizers).
        report["seconds"] = began[0] - start
        # Answered once whatever the Spaces started is over: every run has told of itself then.
        report["alive"] = client.alive()
        report["runs"] = busy.count(1)
        os.kill(registry, signal.SIGCONT)
    finally:
        if registry:
            os.kill(registry, signal.SIGCONT)
        end(program, launcher)


def runtime(report):
    """DBUS_SESSION_BUS_ADDRESS unset, the session bus listening in the runtime folder: a private
    folder's bus is joined, one in a folder every user may write to is not looked at."""
    report["joined"] = {}
    report["stderr"] = {}
    for kind, mode in (("shared", 0o1777), ("private", 0o700)):
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, mode)
            socket = os.path.join(folder, "bus")
            daemon = subprocess.Popen(["timeout", "120", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       "--address=unix:path=" + socket], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            program = None
            try:
                wait_for(lambda: os.path.exists(socket), "the session bus in the runtime folder")
                bus = Gio.DBusConnection.new_for_address_sync(
                    "unix:path=" + socket,
                    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                    None, None)
                env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
                env["XDG_RUNTIME_DIR"] = folder
                program = subprocess.Popen(["timeout", "300", PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE, text=True)
                window = MainWindow(Display(), Started(program))
                window.painted_shot()

                def joined():
                    return any(is_program(pid, program.pid) for _, pid in connections(bus))
                # The program looks for the bus as its first frame is up; SDL and libdecor (libdbus)
                # look at start. A private folder's bus is joined; the shared one is given the same
                # time, a click's run, to show that nothing came.
                if kind == "private":
                    wait_for(joined, "the program on the session bus", fail=False)
                else:
                    click_latency(window)
                report["joined"][kind] = joined()
            finally:
                if program is not None:
                    program.terminate()
                    report["stderr"][kind] = program.communicate(timeout=30)[1]
                daemon.terminate()
                daemon.wait(timeout=30)


def with_program(report, body, path=PROGRAM, env=None):
    """Starts the bus launcher and the program and runs `body(client, program)`; stops both."""
    launcher = start_launcher()
    program = None
    try:
        program = start_program(path, env)
        bus = a11y_bus()
        client = Client(bus, program_name(bus, program))
        body(client, program)
        report["still_running"] = program.poll() is None
    finally:
        end(program, launcher)


def main():
    mode = sys.argv[1]
    report = {}
    if mode == "table":
        with_program(report, lambda client, program: table(report, client))
    elif mode == "odd-names":
        with tempfile.TemporaryDirectory() as folder:
            # A file name and a LANG with a byte that is not UTF-8 (the program reads its own name).
            odd = os.path.join(folder.encode(), b"Tarrowby\xff")
            os.symlink(PROGRAM.encode(), odd)
            env = dict(os.environ)
            env_bytes = {k.encode(): v.encode() for k, v in env.items()}
            env_bytes[b"LANG"] = b"de_DE.UTF-8\xff"
            with_program(report, lambda client, program: table(report, client), path=odd, env=env_bytes)
    else:
        {"stopped": stopped, "flood": flood, "fake": fake, "order": order, "moved": moved, "box": box,
         "address": address, "keys-stopped": keys_stopped, "runtime": runtime}[mode](report)
    print(json.dumps(report))


if __name__ == "__main__":
    main()
