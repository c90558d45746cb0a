"""Running Windows programs under Wine, through scripts/wine-run, which bounds each in time."""
import os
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
