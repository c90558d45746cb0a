"""Which X11 module the real program loads: a copy of the program outside the build tree takes the
installed module and nothing else, a module planted by another user beside such a copy never
runs, Wayland needs no module, and the installed module is where the program looks for it."""
import glob
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from tarrowby_test.display import XServer
from tarrowby_test.program import Program
from tarrowby_test.weston import Weston
from tarrowby_test.window import CLIENT

PROGRAM = os.environ.get("TARROWBY", "")
PLANTED = os.environ.get("PLANTED_MODULE", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
BUILD = os.environ.get("TARROWBY_BUILD_DIR", "")
# Where the build installs the module (only to skip where one is installed on this machine: the
# tests take the place a program looks in from the program itself).
INSTALLED = os.environ.get("TARROWBY_INSTALLED_MODULE", "")
# The folders the program once took its module from, relative to its own folder: the library
# folder beside it, and its own folder.
OLD_PLACES = ("../lib/x86_64-linux-gnu/tarrowby", ".")
MISSING = re.compile(r"the X11 module is missing: (/\S+/tarrowby-x11\.so) does not exist")


def skip_where_installed(test):
    """Skips the test on a machine where a module is installed where the build's programs look."""
    if os.path.exists(INSTALLED):
        test.skipTest(f"a module is installed where the program looks for it: {INSTALLED}")


def installed_module_of(test, program):
    """The installed module that `program` (no copy of the build tree's) looks for, from its error
    on X11 when there is none."""
    skip_where_installed(test)
    env = dict(os.environ, TARROWBY_PLATFORM="x11")
    env.pop("DISPLAY", None)
    result = subprocess.run([program], env=env, capture_output=True, text=True, timeout=60)
    test.assertEqual(result.returncode, 1, result.stderr)
    match = MISSING.search(result.stderr)
    test.assertIsNotNone(match, result.stderr)
    return match.group(1)


class ModuleChoiceTest(unittest.TestCase):
    def scratch(self):
        folder = tempfile.mkdtemp(prefix="tarrowby-module-")
        os.chmod(folder, 0o755)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def test_a_copy_of_the_program_takes_the_installed_module_and_wayland_needs_none(self):
        folder = self.scratch()
        program = os.path.join(folder, "bin", "Tarrowby")
        os.mkdir(os.path.dirname(program))
        shutil.copy(PROGRAM, program)
        # A module beside the copy, where the build tree once put it, is not looked at.
        shutil.copy(PLANTED, os.path.join(folder, "bin", "tarrowby-x11.so"))
        installed = installed_module_of(self, program)
        self.assertFalse(installed.startswith((folder + "/", BUILD + "/")), installed)
        with XServer() as server:
            with Program(server, program, timeout=60, env={"TARROWBY_PLATFORM": "x11"}) as started:
                code, err = started.wait_gone(30)
                self.assertEqual(code, 1, err)
                self.assertIn(f"the X11 module is missing: {installed} does not exist", err)
            with tempfile.TemporaryDirectory(prefix="tarrowby-wayland-") as session:
                with Weston(session, server, (1,)) as weston, weston.start(server, program) as started:
                    weston.wait_for_window(started, CLIENT[0], timeout=90)

    @unittest.skipUnless(os.geteuid() == 0, "planting as another user needs root")
    def test_modules_planted_by_another_user_never_run(self):
        """Copies of the program in folders that the user nobody owns, with nobody's modules in
        every place the program once took its module from: started by root, the program loads
        none of them and says which module is missing."""
        marker_folder = self.scratch()
        marker = os.path.join(marker_folder, "planted-code-ran")
        env = {"TARROWBY_PLATFORM": "x11", "TARROWBY_TEST_MARKER": marker}
        # The planted module runs wherever it is loaded: here, in a Python of its own, with the
        # sanitizers' run-time loaded first where the module was built with them.
        runtimes = re.findall(r"^\s*lib(?:asan|ubsan)\.so\S* => (\S+)", subprocess.run(
            ["ldd", PLANTED], capture_output=True, text=True, timeout=30).stdout, re.M)
        subprocess.run([sys.executable, "-c", "import ctypes, sys; ctypes.CDLL(sys.argv[1])", PLANTED], timeout=30,
                       check=True, env=dict(os.environ, TARROWBY_TEST_MARKER=marker, LD_PRELOAD=":".join(runtimes),
                                            ASAN_OPTIONS="detect_leaks=0"))
        self.assertTrue(os.path.exists(marker), "the planted module does not show that it ran")
        os.remove(marker)

        top = os.path.join(self.scratch(), "top")
        os.makedirs(os.path.join(top, "bin"))
        for folder in (top, os.path.join(top, "bin")):
            shutil.chown(folder, "nobody", "nogroup")
        programs = [os.path.join(top, "bin", "Tarrowby"), os.path.join(top, "Tarrowby")]
        for program in programs:
            shutil.copy(PROGRAM, program)
        plants = sorted({plant for plant in (os.path.normpath(os.path.join(os.path.dirname(p), place, "tarrowby-x11.so"))
                                             for p in programs for place in OLD_PLACES)
                         if plant.startswith(top + "/")})
        self.assertEqual(len(plants), 3, plants)
        for plant in plants:
            subprocess.run(["runuser", "-u", "nobody", "--", "sh", "-c",
                            'mkdir -p "$(dirname "$1")" && cp "$2" "$1" && chmod 0755 "$1"', "plant", plant, PLANTED],
                           check=True, timeout=30)
            self.assertEqual(os.stat(plant).st_uid, pwd.getpwnam("nobody").pw_uid, plant)

        skip_where_installed(self)
        with XServer() as server:
            for program in programs:
                with self.subTest(program=program), Program(server, program, timeout=60, env=env) as started:
                    code, err = started.wait_gone(30)
                    self.assertFalse(os.path.exists(marker), "PLANTED CODE RAN in the program")
                    self.assertEqual(code, 1, err)
                    self.assertIn(f"the X11 module is missing: {INSTALLED} does not exist", err)

    def test_the_installed_module_is_where_the_installed_program_looks(self):
        stage = self.scratch()
        result = subprocess.run([CMAKE, "--install", BUILD], env=dict(os.environ, DESTDIR=stage),
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        programs = glob.glob(os.path.join(stage, "**", "bin", "Tarrowby"), recursive=True)
        self.assertEqual(len(programs), 1, programs)
        installed = installed_module_of(self, programs[0])
        self.assertTrue(os.path.isfile(stage + installed),
                        f"the program looks for {installed}; the install put the module at "
                        + str(glob.glob(os.path.join(stage, "**", "tarrowby-x11.so"), recursive=True)))

        # Installed under another prefix than the build's, the program could not find its module:
        # the install stops before it installs anything, and says how to install there.
        other = os.path.join(self.scratch(), "elsewhere")
        result = subprocess.run([CMAKE, "--install", BUILD, "--prefix", other], capture_output=True, text=True,
                                timeout=300)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn(f"-DCMAKE_INSTALL_PREFIX={other}", result.stdout + result.stderr)
        self.assertFalse(glob.glob(os.path.join(other, "**", "Tarrowby"), recursive=True))


if __name__ == "__main__":
    unittest.main()
