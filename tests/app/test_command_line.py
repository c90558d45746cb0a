"""The program's command line, without a display: --version and --help answer on standard output
with code 0, anything else gives the usage on standard error and code 2. None of them opens a
window or needs a display."""
import os
import subprocess
import unittest

PROGRAM = os.environ.get("TARROWBY", "")
USAGE = "Usage: Tarrowby [--help | --version]\n"


class CommandLineTest(unittest.TestCase):
    def run_program(self, *args):
        env = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([PROGRAM, *args], env=env, capture_output=True, text=True, timeout=30)

    def test_answers(self):
        cases = [
            (["--version"], 0, "Tarrowby 1.0.0\n", ""),
            (["--help"], 0, USAGE, ""),
            (["-h"], 0, USAGE, ""),
            (["--version", "--help"], 0, USAGE, ""),
            (["--bogus"], 2, "", 'Tarrowby: unknown argument "--bogus"\n' + USAGE),
            (["--version", "file.txt"], 2, "", 'Tarrowby: unknown argument "file.txt"\n' + USAGE),
            (["-"], 2, "", 'Tarrowby: unknown argument "-"\n' + USAGE),
        ]
        for args, code, out, err in cases:
            with self.subTest(args=args):
                result = self.run_program(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                # The help goes on past its usage line; every other answer is exactly as given.
                if args[-1] in ("--help", "-h"):
                    self.assertTrue(result.stdout.startswith(out), result.stdout)
                    self.assertIn("--version", result.stdout)
                else:
                    self.assertEqual(result.stdout, out)
                self.assertEqual(result.stderr, err)

    def test_without_arguments_it_wants_a_display(self):
        result = self.run_program()
        self.assertEqual(result.returncode, 1)
        self.assertIn("No display", result.stderr)


if __name__ == "__main__":
    unittest.main()
