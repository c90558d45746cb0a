"""An assistive technology client for the accessibility tests: run inside a private D-Bus session
(dbus-run-session) on the test's X display, with Debian's own Python, which has pyatspi. It starts
the accessibility bus launcher and the program, does what its mode asks, and prints what it saw
as one JSON object; the test judges it.

    atspi_client.py on     the bus switched on before the program starts: the tree, a run
    atspi_client.py late   switched off at start, on once the window is up, off again
    atspi_client.py absent no bus launcher at start (nothing may start one); one started later
    atspi_client.py wayland as `on`, the program a client of the Wayland compositor in the
                           environment: no X window to find or to focus

Every process it starts is bounded in time and stopped; every wait is for a condition."""
import json
import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402
from tarrowby_test.display import x_windows  # noqa: E402

PROGRAM = os.environ["TARROWBY"]
TIMEOUT = 20


def wait_for(condition, what, timeout=TIMEOUT, pump=False, fail=True):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            if not fail:
                return value
            raise RuntimeError("timed out waiting for " + what)
        if pump:
            GLib.MainContext.default().iteration(False)
        time.sleep(0.02)


def session():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(bus, name, path, iface, method, args=None, reply=None):
    return bus.call_sync(name, path, iface, method, args, reply, Gio.DBusCallFlags.NO_AUTO_START, 5000, None)


def has_owner(bus, name):
    return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                GLib.Variant("(s)", (name,)))[0]


def connections(bus):
    """(unique name, process id) of every connection on `bus`."""
    names = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")[0]
    found = []
    for name in names:
        if name.startswith(":"):
            try:
                found.append((name, call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]))
            except GLib.Error:
                pass  # gone meanwhile
    return found


def pids_on(bus):
    return {pid for _, pid in connections(bus)}


def watching_status(program_pid):
    """Whether one of the program's session connections has added its match rules for the launcher and
    its switches (SDL's own connection has none)."""
    bus = session()
    for name, pid in connections(bus):
        if is_program(pid, program_pid):
            stats = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Debug.Stats",
                         "GetConnectionStats", GLib.Variant("(s)", (name,)))[0]
            if stats.get("MatchRules", 0) >= 2:
                return True
    return False


def a11y_bus():
    address = call(session(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def switch(on):
    call(session(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
         GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", on))))


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Tarrowby":
            return app
    return None


def window_id():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Form1$"], capture_output=True,
                         text=True, timeout=10).stdout.split()
    return out[0] if out else None


def describe(node):
    return {"role": node.getRoleName(), "name": node.name, "id": node.get_accessible_id(),
            "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates())}


def extents(node, coords):
    e = node.queryComponent().getExtents(coords)
    return [e.x, e.y, e.width, e.height]


def listen(events, *kinds):
    """Registers for events of `kinds`, each noted in `events` as a dict."""
    def listener(event):
        source = event.source
        events.append({"type": event.type, "id": source.get_accessible_id() if source else None,
                       "detail1": event.detail1, "data": event.any_data if isinstance(event.any_data, str) else None,
                       "time": time.monotonic()})
    pyatspi.Registry.registerEventListener(listener, *kinds)


def texts_by_unit(label):
    """What a result line gives by each unit at a few offsets: (text, start, end)."""
    text = label.queryText()
    units = {}
    for name, granularity in (("char", 0), ("word", 1), ("sentence", 2), ("line", 3)):
        units[name] = [list(text.getStringAtOffset(offset, granularity)) for offset in (0, 10, 14)]
    for name, boundary in (("word start", pyatspi.TEXT_BOUNDARY_WORD_START), ("line start", pyatspi.TEXT_BOUNDARY_LINE_START)):
        units[name] = [list(text.getTextAtOffset(offset, boundary)) for offset in (0, 10)]
    units["after word"] = list(text.getTextAfterOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START))
    units["before word"] = list(text.getTextBeforeOffset(10, pyatspi.TEXT_BOUNDARY_WORD_START))
    return units


def tree_and_run(report, window, joined):
    app = wait_for(find_app, "the program on the accessibility bus", pump=True)
    # What a screen reader that was there before the program came heard of its window and focus.
    wait_for(lambda: any(e["type"].startswith("object:state-changed:focused") for e in joined), "the focus on joining",
             pump=True)
    report["join"] = [(e["type"], e["id"], e["detail1"]) for e in joined]
    report["app"] = {"role": app.getRoleName(), "children": app.childCount}
    frame = app.getChildAtIndex(0)
    report["frame"] = describe(frame)
    children = [frame.getChildAtIndex(i) for i in range(frame.childCount)]
    report["children"] = [describe(child) for child in children]
    by_id = {child.get_accessible_id(): child for child in children}
    button, label1, label2 = by_id["btnStart"], by_id["Label1"], by_id["Label2"]
    report["button_screen"] = extents(button, pyatspi.DESKTOP_COORDS)
    report["button_window"] = extents(button, pyatspi.WINDOW_COORDS)
    point = report["button_screen"]
    hit = frame.queryComponent().getAccessibleAtPoint(point[0] + 2, point[1] + 2, pyatspi.DESKTOP_COORDS)
    report["hit"] = hit.get_accessible_id() if hit is not None else None
    action = button.queryAction()
    report["actions"] = [action.getName(i) for i in range(action.nActions)]
    report["label_attributes"] = label1.getAttributes()

    events = []
    listen(events, "object:text-changed", "object:property-change:accessible-name",
           "object:property-change:accessible-description", "object:state-changed", "window:activate",
           "window:deactivate")

    def seen(kind, ident, data=None, detail1=None):
        return any(e["type"] == kind and e["id"] == ident and (data is None or e["data"] == data)
                   and (detail1 is None or e["detail1"] == detail1) for e in events)

    report["do_action"] = action.doAction(0)
    wait_for(lambda: seen("object:state-changed:busy", "Form1", detail1=0), "the end of the run", timeout=120,
             pump=True)
    # Changes sent before the end of the run may still be on their way through the bus.
    wait_for(lambda: seen("object:text-changed:insert", "Label2") and seen("object:property-change:accessible-name",
                                                                          "Label2"), "Label2's events", pump=True)
    report["texts"] = [label.queryText().getText(0, -1) for label in (label1, label2)]
    report["names"] = [label1.name, label2.name]
    report["character_counts"] = [label.queryText().characterCount for label in (label1, label2)]
    report["frame_after"] = describe(frame)
    # The result told as an announcement where a listener takes AT-SPI's event, else in the focused
    # button's description.
    wait_for(lambda: joined_announcement(joined) or seen("object:property-change:accessible-description", "btnStart"),
             "the result told", pump=True)
    report["announced"] = joined_announcement(joined)
    # The image area, named by what it shows, once the run's picture is painted.
    image = by_id["Image1"]
    wait_for(lambda: seen("object:property-change:accessible-name", "Image1"), "the image's new name", pump=True)
    report["image_after"] = image.name
    report["button_description"] = button.description
    report["units"] = texts_by_unit(label1)
    report["events"] = events
    if window is None:
        return

    # The window loses the keyboard focus of the display and gains it again.
    root = re.search(r"Window id: (0x[0-9a-f]+)", subprocess.run(["xwininfo", "-root"], capture_output=True,
                                                                   text=True, timeout=10).stdout).group(1)
    subprocess.run(["xdotool", "windowfocus", str(int(root, 16))], timeout=10, check=True)
    wait_for(lambda: seen("window:deactivate", "Form1"), "window:deactivate", pump=True)
    subprocess.run(["xdotool", "windowfocus", window], timeout=10, check=True)
    wait_for(lambda: seen("window:activate", "Form1"), "window:activate", pump=True)


KP_ENTER = 0xFF8D


def keycode_of(keysym_name):
    """The X keycode the display's keymap gives `keysym_name`."""
    table = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True, timeout=10).stdout
    return int(re.search(r"keycode\s+(\d+) = " + keysym_name + r"\b", table).group(1))


def keys(report, wayland):
    """A screen reader's keystroke listener that takes KP_Enter for itself, as Orca does: the keys
    typed into the window reach it first, with the X keycodes it matches its bindings by, and
    KP_Enter never reaches the window, while Space does, in order."""
    heard = []

    def listener(event):
        heard.append({"pressed": event.type == pyatspi.KEY_PRESSED_EVENT, "keysym": event.id,
                      "keycode": event.hw_code, "text": event.event_string, "time": time.monotonic()})
        return event.id == KP_ENTER
    pyatspi.Registry.registerKeystrokeListener(listener, mask=pyatspi.allModifiers(),
                                               kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                               synchronous=True, preemptive=True)
    events = []
    listen(events, "object:state-changed:busy")
    app = wait_for(find_app, "the program on the accessibility bus", pump=True)
    # Keys go to the window that has the keyboard. On Wayland weston's X window has had the X
    # focus since before the program started (see main), and weston gives the keyboard to the
    # window it maps; on bare X the test gives it, as a window manager would.
    if not wayland:
        subprocess.run(["xdotool", "windowfocus", "--sync", wait_for(window_id, "the window")], timeout=10, check=True)
    wait_for(lambda: app.childCount and app.getChildAtIndex(0).getState().contains(pyatspi.STATE_ACTIVE),
             "the window active", pump=True)

    # The program asks the registry whether anyone listens for keys once it has joined: a key it
    # offers is heard.
    def offered():
        subprocess.run(["xdotool", "key", "a"], timeout=10, check=True)
        return wait_for(lambda: any(k["keysym"] == ord("a") for k in heard), "a", timeout=1, pump=True, fail=False)
    wait_for(offered, "the first key offered to the listener")
    heard.clear()

    def runs():
        return sum(1 for e in events if e["type"] == "object:state-changed:busy" and e["detail1"] == 1)
    subprocess.run(["xdotool", "key", "KP_Enter"], timeout=10, check=True)
    wait_for(lambda: any(k["keysym"] == KP_ENTER and not k["pressed"] for k in heard), "KP_Enter's release", pump=True)
    # A question after the key's answer is answered after anything the key started: a run would be
    # on its way by now.
    report["name_after_kp_enter"] = app.getChildAtIndex(0).name
    wait_for(lambda: False, "nothing", timeout=0.3, pump=True, fail=False)
    report["runs_after_kp_enter"] = runs()
    subprocess.run(["xdotool", "key", "space"], timeout=10, check=True)
    sent = time.monotonic()
    wait_for(lambda: any(e["type"] == "object:state-changed:busy" and e["detail1"] == 0 for e in events), "the run's end",
             timeout=120, pump=True)
    started = next(e for e in events if e["type"] == "object:state-changed:busy")
    report["heard"] = [(k["pressed"], k["keysym"], k["keycode"], k["text"]) for k in heard]
    report["runs"] = runs()
    report["keycodes"] = {"KP_Enter": keycode_of("KP_Enter"), "space": keycode_of("space")}
    # From the key's release by xdotool to the run's start, the listener answering in between.
    report["space_to_run"] = started["time"] - sent
    report["app"] = app.name


def joined_announcement(joined):
    return [(e["id"], e["detail1"], e["data"]) for e in joined if e["type"] == "object:announcement"]


def main():
    mode = sys.argv[1]
    report = {}
    start_launcher = lambda on: subprocess.Popen(["timeout", "300", "/usr/libexec/at-spi-bus-launcher",  # noqa: E731
                                                  "--a11y=1" if on else "--a11y=0"])
    launcher = None if mode == "absent" else start_launcher(mode != "late")
    program = None
    try:
        if launcher is not None:
            wait_for(lambda: has_owner(session(), "org.a11y.Bus"), "the bus launcher")
        joined = []
        if mode in ("on", "wayland", "announce"):
            kinds = ["window:activate", "object:state-changed:focused", "object:state-changed:active", "focus:"]
            listen(joined, *kinds + (["object:announcement"] if mode == "announce" else []))
        if mode == "keys-wayland":
            # Weston's X window takes the X focus before the program starts: taken while weston's
            # keyboard is on the window, weston now and then drops the keyboard and never gives
            # it back (seen with xdotool's windowfocus under load).
            weston = wait_for(lambda: x_windows("^Weston Compositor"), "weston's window")[0]
            subprocess.run(["xdotool", "windowfocus", "--sync", str(weston)], timeout=10, check=True)
        program = subprocess.Popen(["timeout", "300", PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mode in ("keys", "keys-wayland"):
            keys(report, mode == "keys-wayland")
            window = None
        else:
            window = None if mode == "wayland" else wait_for(window_id, "the window")
        if mode in ("on", "wayland", "announce"):
            tree_and_run(report, window, joined)
        elif mode == "absent":
            wait_for(lambda: watching_status(program.pid), "the program watching the switches")
            report["launcher_started"] = has_owner(session(), "org.a11y.Bus")
            launcher = start_launcher(True)
            # The client itself would otherwise have the session bus start a launcher of its own.
            wait_for(lambda: has_owner(session(), "org.a11y.Bus"), "the bus launcher")
            app = wait_for(find_app, "the program once a launcher is there", pump=True)
            report["after_launcher"] = describe(app.getChildAtIndex(0))
        elif mode == "late":
            # The program watches org.a11y.Status once its connection has its two match rules.
            wait_for(lambda: watching_status(program.pid), "the program watching the switches")
            on_bus = lambda: any(is_program(pid, program.pid) for pid in pids_on(a11y_bus()))  # noqa: E731
            report["on_bus_while_off"] = on_bus() or find_app() is not None
            switch(True)
            app = wait_for(find_app, "the program after the switch", pump=True)
            report["after_switch"] = describe(app.getChildAtIndex(0))
            report["button_after_switch"] = describe(app.getChildAtIndex(0).getChildAtIndex(1))
            switch(False)
            wait_for(lambda: not on_bus(), "the program to leave the bus")
            report["left"] = True
    finally:
        end(program, launcher)
    print(json.dumps(report))


def end(*processes):
    """Stops the processes started here (None stands for one not started)."""
    for process in processes:
        if process is not None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


def is_program(pid, program_pid):
    """Whether `pid` is the program: it runs under `timeout`, so it is that process's child."""
    if pid == program_pid:
        return True
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return re.sub(r"^.*\) ", "", stat.read()).split()[1] == str(program_pid)
    except OSError:
        return False


if __name__ == "__main__":
    main()
