"""The real program's life under the sanitizers: it starts, makes ten runs, repaints and closes.
LeakSanitizer finds no leak of ours at exit (it would change the exit code and report), and a
debugger counts that the work bitmap is made once and freed once.

Run with the sanitized program in TARROWBY, xclose in XCLOSE and LSAN_OPTIONS naming the
suppressions for third-party libraries."""
import os
import re
import tempfile
import unittest

from tarrowby_test.display import XServer
from tarrowby_test.program import Program
from tarrowby_test.window import CLIENT, MainWindow

PROGRAM = os.environ.get("TARROWBY", "")
XCLOSE = os.environ.get("XCLOSE", "")
RUNS = 10

# Functions whose calls the debugger counts, and how often each is called in a program's life.
COUNTED = {
    "frmMain::TForm1::FormCreate": 1,
    "frmMain::TForm1::FormDestroy": 1,
    "Fw::TBitmap::TBitmap(int, int)": 1,
    "Fw::TBitmap::~TBitmap": 1,
}


class ProgramLifeTest(unittest.TestCase):
    def live(self, server, program):
        """Ten runs, each waited for on the labels; a repaint after a resize and after hiding and
        showing; then the window is closed as a window manager would."""
        window = MainWindow(server, program)
        for _ in range(RUNS):
            window.run_once()
        server.run("xdotool", "windowsize", window.id, 400, 300, "windowunmap", "--sync", window.id,
                   "windowmap", "--sync", window.id, "windowsize", window.id, *CLIENT)
        window.run_once()  # the window still paints its lines after the repaints
        server.run(XCLOSE, window.id)

    def test_ten_runs_leak_nothing_of_ours(self):
        with XServer() as server, Program(server, PROGRAM) as program:
            self.live(server, program)
            code, err = program.wait(timeout=60)
        self.assertNotIn("LeakSanitizer", err)
        self.assertNotIn("AddressSanitizer", err)
        self.assertNotIn("runtime error", err)
        self.assertEqual(code, 0, err)

    def test_the_work_bitmap_is_made_once_and_freed_once(self):
        script = ["set pagination off", "set breakpoint pending on"]
        for function in COUNTED:
            script += [f"break {function}", "commands", "silent", "continue", "end"]
        script += ["run", "info breakpoints"]
        with tempfile.NamedTemporaryFile("w", suffix=".gdb") as commands:
            commands.write("\n".join(script) + "\n")
            commands.flush()
            # LeakSanitizer cannot work under a debugger; the other test looks for leaks.
            env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
            with XServer() as server, Program(server, PROGRAM, timeout=300, env=env,
                                              wrapper=["gdb", "-batch", "-nx", "-x", commands.name]) as debugged:
                # The window finder takes the program's own process, which made the window, not
                # the debugger that started it.
                self.live(server, debugged)
                out, err = debugged.process.communicate(timeout=120)
        out += err
        self.assertIn("exited normally", out)
        # "info breakpoints" lists each breakpoint with "breakpoint already hit N time(s)".
        listing = out[out.rindex("Num "):]
        for number, function in enumerate(COUNTED, start=1):
            with self.subTest(function):
                entry = re.search(rf"^{number}\s+breakpoint.*?(?=^\d+\s+breakpoint|\Z)", listing, re.M | re.S)
                self.assertIsNotNone(entry, listing)
                hits = re.search(r"already hit (\d+) time", entry.group(0))
                self.assertEqual(int(hits.group(1)) if hits else 0, COUNTED[function], entry.group(0))


if __name__ == "__main__":
    unittest.main()
