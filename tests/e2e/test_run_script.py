"""scripts/run without a display: it starts its own Xvfb on a display that is free, even when the
display numbers a script might guess are taken, runs the program there and saves a screenshot of
the window after a run. Every display number from 90 to 189 is marked as in use (a lock file of a
live process, which is how an X server claims its number) while it runs."""
import os
import subprocess
import unittest

from tarrowby_test.display import Image

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SHOT = os.path.join(ROOT, "build", "tarrowby-screenshot.png")
TAKEN = range(90, 190)


class RunScriptTest(unittest.TestCase):
    def test_it_runs_on_a_display_of_its_own(self):
        made = []
        try:
            for number in TAKEN:
                path = f"/tmp/.X{number}-lock"
                try:
                    with open(path, "x") as lock:
                        lock.write(f"{os.getpid():10d}\n")
                    made.append(path)
                except FileExistsError:
                    pass  # a server of someone else's holds it: taken all the same
            if os.path.exists(SHOT):
                os.remove(SHOT)
            env = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
            result = subprocess.run([os.path.join(ROOT, "scripts", "run")], env=env, capture_output=True,
                                    text=True, timeout=600)
        finally:
            for path in made:
                os.remove(path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The screenshot is of the program's window after its run: the image area is red.
        ppm = subprocess.run(["convert", SHOT, "-depth", "8", "ppm:-"], capture_output=True, timeout=30,
                             check=True).stdout
        red, green, blue = Image(ppm).pixel(320, 240)
        self.assertTrue(red > 200 and green < 160 and blue < 160, (red, green, blue))


if __name__ == "__main__":
    unittest.main()
