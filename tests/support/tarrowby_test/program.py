"""The program under test, started on a display of a test's own and bounded in time."""
import os
import select
import subprocess
import time

from tarrowby_test.display import stop


class Program:
    """The program at `path`, started on `server` with the server's environment and `env` added
    to it, through the commands of `wrapper` (for example prlimit) and with the libraries
    `preload` loaded into it alone (not into `timeout`, which bounds it); killed at the end,
    with everything it started, if it is still running."""

    def __init__(self, server, path, timeout=120, env=None, preload=None, wrapper=()):
        self.server = server
        self.path = path
        command = ["timeout", str(timeout), *wrapper] + (["env", "LD_PRELOAD=" + preload] if preload else []) + [path]
        self.process = subprocess.Popen(command, env=dict(server.env, **(env or {})), start_new_session=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self._early_err = b""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop(self.process)

    def running(self):
        return self.process.poll() is None

    def signal_program(self, number):
        """Sends the signal `number` to the program alone, once, as a user's `kill` would: sent to
        `timeout`, it would reach the program twice (timeout passes a signal on to its child, and
        again to its whole process group)."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as listing:
                children = listing.read().split()
            if children:
                os.kill(int(children[0]), number)
                return
            time.sleep(0.05)
        raise AssertionError("the program did not start")

    def wait(self, timeout=20):
        """Exit code and standard error once the program has ended."""
        _, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, self._early_err.decode(errors="replace") + err

    def err_so_far(self, until="", timeout=10):
        """What the program has written on standard error up to now, read while it runs: once it
        holds `until`, or `timeout` seconds on. wait() still returns all of it."""
        deadline = time.monotonic() + timeout
        stream = self.process.stderr.fileno()
        while True:
            text = self._early_err.decode(errors="replace")
            left = deadline - time.monotonic()
            if (until and until in text) or left <= 0:
                return text
            if not select.select([stream], [], [], min(left, 0.1) if until else 0)[0]:
                if not until:
                    return text
                continue
            chunk = os.read(stream, 65536)
            if not chunk:
                return text
            self._early_err += chunk

    def wait_gone(self, seconds):
        """Exit code and standard error of the program, which must end within `seconds`."""
        try:
            return self.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program was still running {seconds} s later") from None
