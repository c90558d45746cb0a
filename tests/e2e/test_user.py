"""The program started by a user who is not root, as every user starts it: with a home and a runtime
folder of their own, the build tree and the X display belonging to root. Its window appears, a click
runs, and it ends with code 0 and nothing on standard error; whatever the program checks of owners
and permissions (where it loads code from) must let that user in."""
import os
import unittest

from tarrowby_test.display import XServer
from tarrowby_test.program import Program
from tarrowby_test.user import UnprivilegedUser
from tarrowby_test.window import LABEL1, RUN_CAPTION, MainWindow

PROGRAM = os.environ.get("TARROWBY", "")
XCLOSE = os.environ.get("XCLOSE", "")


class UnprivilegedStartTest(unittest.TestCase):
    def test_a_user_starts_the_program_runs_it_and_closes_it(self):
        with UnprivilegedUser() as user, XServer() as server:
            if not user.can_run(PROGRAM):
                self.skipTest(f"{user.name} may not run {PROGRAM}: the folders above it are closed to other users")
            with Program(server, PROGRAM, wrapper=user.wrapper, env=user.env) as program:
                window = MainWindow(server, program)
                with open(f"/proc/{window.pid}/status") as status:
                    uids = next(line for line in status if line.startswith("Uid:")).split()[1:]
                self.assertEqual({int(uid) for uid in uids}, {user.uid}, "the window is not the user's program")
                image = window.run_once()
                self.assertGreater(window.ink_width(image, LABEL1), 0)
                window.wait_for_title(RUN_CAPTION)
                server.run(XCLOSE, window.id)
                code, err = program.wait_gone(10)
                self.assertEqual((code, err), (0, ""))


if __name__ == "__main__":
    unittest.main()
