"""Running Windows programs under Wine, through scripts/wine-run, which bounds each in time."""
import os
import re
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")


def run(args, limit):
    """Runs `args`, its output collected in a file: Wine's own processes may inherit a pipe and
    keep it open long after the program ended."""
    with tempfile.TemporaryFile("w+") as out:
        result = subprocess.run(args, stdout=out, stderr=subprocess.DEVNULL, text=True, timeout=limit)
        out.seek(0)
        result.stdout = out.read()
    return result


def wine(*args, limit=60):
    """Runs a Windows program under Wine, bounded by `limit` seconds."""
    return run([WINE_RUN, "--timeout=%d" % limit, *args], limit + 15)


def probe_exe(build):
    return os.path.join(build, "tests", "win", "WinProbe.exe")


def probe(build, *args):
    """Runs WinProbe.exe under Wine; returns the fields of the line it printed, or None."""
    result = run([WINE_RUN, "--timeout=60", probe_exe(build), *args], 70)
    line = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
    if result.returncode != 0 or not line.startswith("hwnd="):
        return None if args[0] != "close" else result.returncode
    match = re.match(r"hwnd=(\S+) class=(\S*) style=(\S+) client=(-?\d+),(-?\d+),(\d+),(\d+) title=(.*)$", line)
    if not match:
        return None
    hwnd, cls, style, x, y, w, h, title = match.groups()
    return {"hwnd": hwnd, "class": cls, "style": int(style, 16), "origin": (int(x), int(y)),
            "size": (int(w), int(h)), "title": title}
