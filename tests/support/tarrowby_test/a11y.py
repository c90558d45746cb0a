"""Accessibility sessions for the AT-SPI tests: a client script run inside a D-Bus session of its
own (dbus-run-session) on a private Xvfb and a private runtime directory, optionally with the
program a client of Weston on that Xvfb. The client prints one JSON object as its last line."""
import json
import os
import subprocess
import tempfile

from tarrowby_test.display import XServer
from tarrowby_test.weston import Weston


def run_client(client, mode, screen="1024x768x24", resources="", wayland=False, env=None):
    """What `client` (a Python script) reported in mode `mode`. TARROWBY must name the program."""
    with XServer(screen=screen, resources=resources) as server, tempfile.TemporaryDirectory() as runtime:
        os.chmod(runtime, 0o700)
        environment = dict(server.env, XDG_RUNTIME_DIR=runtime, **(env or {}))
        environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if not wayland:
            return _run_in_session(client, mode, environment)
        # The program finds Weston by WAYLAND_DISPLAY in Weston's runtime directory.
        with Weston(runtime, server, scales=(1,)) as weston:
            return _run_in_session(client, mode, dict(environment, **weston.client_env()))


def _run_in_session(client, mode, env):
    result = subprocess.run(["timeout", "240", "dbus-run-session", "--", "/usr/bin/python3", client, mode],
                            env=env, capture_output=True, text=True, timeout=300)
    lines = result.stdout.strip().splitlines()
    if result.returncode != 0 or not lines:
        raise AssertionError(f"client failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return json.loads(lines[-1])
