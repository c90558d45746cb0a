#!/usr/bin/env python3
"""The Windows packages made by CPack from the cross build, the installer tried under Wine.

Usage: win_installer.py BUILD_DIR   (after `cpack` in BUILD_DIR, the cross build with its tests)

The ZIP holds Tarrowby.exe, with its icon and manifest, and the licence. The installer carries
version 1.0.0.0; on a fresh Wine prefix of its own (BUILD_DIR/wine-install), on a display of its
own, a silent install (/S /D=C:\\Tarrowby) puts the program, the licence and the uninstaller
there, a Start-menu shortcut to the program and an uninstall entry in the registry, and writes
nothing else to drive C:. The installed program then runs end to end (tests/win/e2e.py: window
with its icon, click, red image area, close with code 0), and the silent uninstaller removes
every file and folder the installer added, and its registry entry. Every process is bounded in
time and stopped. With the installed program running, a silent install and a silent uninstall
fail with a non-zero exit code and change nothing; once it has closed, both succeed. Prints one PASS or FAIL line per check; exits 1 on any failure.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

from pe_resources import check_resources
from tarrowby_test.display import XServer, stop
from tarrowby_test.report import run_checks
from tarrowby_test.waiting import poll
from tarrowby_test.wine import ROOT, WINE_RUN, probe, run, wine

VERSION = "1.0.0.0"
PACKAGE = "Tarrowby-%s-win64" % VERSION
TARGET = "C:\\Tarrowby"
INSTALLED = {"Tarrowby.exe", "LICENSE.txt", "Uninstall.exe"}
OLD_MARK = b"an older Tarrowby.exe"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarrowby"


def check_zip(build, report):
    """The ZIP's contents; returns its Tarrowby.exe."""
    path = os.path.join(build, PACKAGE + ".zip")
    report.require(os.path.isfile(path), "CPack made %s.zip" % PACKAGE)
    with zipfile.ZipFile(path) as archive:
        names = set(archive.namelist())
        expected = {PACKAGE + "/Tarrowby.exe", PACKAGE + "/LICENSE.txt"}
        report.check(names == expected, "the ZIP holds %s" % ", ".join(sorted(expected)), "it holds %s" % sorted(names))
        exe = archive.read(PACKAGE + "/Tarrowby.exe") if PACKAGE + "/Tarrowby.exe" in names else b""
    check_resources(exe, "the ZIP's Tarrowby.exe", report)
    return exe


def check_installer_version(installer, report):
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "win", "pe_version.py"), installer,
                             "--version", VERSION], capture_output=True, text=True, timeout=60)
    for line in result.stdout.splitlines():
        report.check(line.startswith("PASS "), "installer: " + line[5:])
    report.check(result.returncode == 0 and result.stdout, "the installer's version data reads", result.stderr)


def unstamped(exe):
    """The bytes of a PE file with its time stamp and checksum zeroed: CPack strips the program
    once for each package, and each strip stamps the file with the time."""
    data = bytearray(exe)
    if data[:2] == b"MZ":
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        struct.pack_into("<I", data, pe + 8, 0)    # COFF header: TimeDateStamp
        struct.pack_into("<I", data, pe + 88, 0)   # optional header: CheckSum
    return bytes(data)


def wait_for_exit(name, seconds):
    """Waits until no process runs whose command line holds `name`; True if none is left."""
    def gone():
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if name.encode() in f.read():
                        return False
            except OSError:
                pass
        return True
    return poll(gone, seconds)


def registry_values(key):
    """The values of a registry key as {name: data}, or None without such a key."""
    result = wine("reg", "query", key)
    if result.returncode != 0:
        return None
    return {m.group(1): m.group(2) for m in re.finditer(r"^\s+(.+?)\s+REG_\w+\s+(.*?)\s*$", result.stdout, re.M)}


def tree(drive_c):
    """Every file and folder on the prefix's drive C:, but for the users' temporary folders, where
    installers unpack their helpers for the time they run."""
    paths = set()
    for root, folders, files in os.walk(drive_c):
        if os.path.basename(root) == "Temp" and os.path.dirname(os.path.dirname(root)).endswith("users"):
            folders[:] = []
            continue
        paths.update(os.path.join(root, name) for name in folders + files)
    return paths


def check_install(build, installer, zipped_exe, report):
    """Installs silently and checks what the installer wrote; returns every file and folder it
    added to drive C:."""
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    target = os.path.join(drive_c, "Tarrowby")
    before = tree(drive_c)
    result = wine(installer, "/S", "/D=" + TARGET, limit=120)
    finished = wait_for_exit(os.path.basename(installer), 60)
    report.require(result.returncode == 0 and finished, "the silent install ends with exit code 0",
                   "exit code %s, %s" % (result.returncode, "finished" if finished else "still running"))
    present = set(os.listdir(target)) if os.path.isdir(target) else set()
    report.require(present == INSTALLED, "%s holds %s" % (TARGET, ", ".join(sorted(INSTALLED))),
                   "it holds %s" % sorted(present))
    with open(os.path.join(target, "Tarrowby.exe"), "rb") as f:
        report.check(unstamped(f.read()) == unstamped(zipped_exe),
                     "the installed Tarrowby.exe is the ZIP's, but for the time stamp the stripping gave it")

    written = tree(drive_c) - before
    menu = os.path.join("Start Menu", "Programs", "Tarrowby")
    shortcuts = [path for path in written if os.path.dirname(path).endswith(menu)]
    elsewhere = [path for path in written if not path.startswith(target) and not path.endswith(menu)
                 and path not in shortcuts]
    report.check(not elsewhere, "the installer writes only into %s and its Start-menu folder" % TARGET,
                 "it also wrote %s" % sorted(elsewhere))
    program = [s for s in shortcuts if os.path.basename(s) == "Tarrowby.lnk"]
    target_exe = TARGET + "\\Tarrowby.exe"
    points = False
    if program:
        with open(program[0], "rb") as f:
            link = f.read()
        points = target_exe.encode("ascii") in link or target_exe.encode("utf-16-le") in link
    report.check(len(program) == 1 and points, "a Start-menu shortcut Tarrowby\\Tarrowby.lnk starts " + target_exe,
                 "shortcuts %s" % shortcuts)

    values = registry_values(UNINSTALL_KEY) or {}
    expected = {"DisplayName": "Tarrowby", "DisplayVersion": VERSION, "Publisher": "The Tarrowby developers",
                "UninstallString": '"%s\\Uninstall.exe"' % TARGET, "DisplayIcon": target_exe}
    wrong = {name: values.get(name) for name, data in expected.items() if values.get(name) != data}
    report.check(not wrong, "the uninstaller is registered: %s with %s" % (UNINSTALL_KEY, expected), "but %s" % wrong)
    return sorted(written)


def check_uninstall(written, report):
    """Uninstalls silently: every file and folder the installer added goes, and so does its
    registry entry."""
    result = wine(TARGET + "\\Uninstall.exe", "/S")
    # The uninstaller copies itself to a temporary folder and starts the copy, which removes the
    # files while the first one has ended already.
    gone = poll(lambda: not any(os.path.lexists(path) for path in written), 60)
    wait_for_exit("Un.exe", 30)
    left = [path for path in written if os.path.lexists(path)]
    report.check(result.returncode == 0 and gone, "the silent uninstaller removes all %d files and folders the installer added" % len(written),
                 "exit code %s; left %s" % (result.returncode, left))
    report.check(registry_values(UNINSTALL_KEY) is None, "the uninstaller removes its registry entry")


def check_installed_window(build, shots, report):
    """The installed program end to end, by the Windows end-to-end test; its PASS and FAIL lines
    are this report's."""
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "win", "e2e.py"), build,
                             "--exe", TARGET + "\\Tarrowby.exe", "--shots", shots],
                            capture_output=True, text=True, timeout=400)
    lines = [line for line in result.stdout.splitlines() if line.startswith(("PASS ", "FAIL "))]
    for line in lines:
        report.check(line.startswith("PASS "), "installed: " + line[5:])
    report.check(result.returncode == 0 and lines, "the installed program runs end to end",
                 "exit code %s: %s" % (result.returncode, result.stderr[-2000:]))


def snapshot(drive_c):
    """What the installer and the uninstaller change: every file of the installed folder and the
    Start-menu folder with its size and time of change, and the uninstaller's registry entry."""
    files = {}
    installed = os.path.join(drive_c, "Tarrowby")
    menu = os.path.join("Start Menu", "Programs", "Tarrowby")
    for path in tree(drive_c):
        if (path.startswith(installed + os.sep) or menu in path) and os.path.isfile(path):
            info = os.stat(path)
            files[path] = (info.st_size, info.st_mtime_ns)
    return files, registry_values(UNINSTALL_KEY)


def check_open_program(build, installer, report):
    """With the installed program running, a silent install fails with a non-zero exit code and
    changes nothing, the old Tarrowby.exe left in place; so does a silent uninstall, which leaves
    the program registered. Once the program has closed, the install succeeds again."""
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    exe = os.path.join(drive_c, "Tarrowby", "Tarrowby.exe")
    # The installed program, marked as the old one: bytes after the end of a PE file are not loaded.
    with open(exe, "ab") as f:
        f.write(OLD_MARK)
    with tempfile.TemporaryFile("w+") as log:
        app = subprocess.Popen([WINE_RUN, "--timeout=300", TARGET + "\\Tarrowby.exe"], stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
        try:
            report.require(probe(build, "find", "Form1", "60") is not None, "the installed program runs")
            before = snapshot(drive_c)
            result = wine(installer, "/S", "/D=" + TARGET, limit=120)
            wait_for_exit(os.path.basename(installer), 60)
            with open(exe, "rb") as f:
                old = f.read().endswith(OLD_MARK)
            report.check(result.returncode != 0 and old and snapshot(drive_c) == before,
                         "a silent install over the running program fails with a non-zero exit code and changes nothing",
                         "exit code %s, %s" % (result.returncode,
                                               "the old program kept" if old else "the old program replaced"))
            # In place (_?=), the uninstaller's exit code is its own; started as Windows starts it,
            # it hands over to a copy of itself and ends with 0 at once, and the copy must give up.
            result = wine(TARGET + "\\Uninstall.exe", "/S", "_?=" + TARGET)
            report.check(result.returncode != 0 and snapshot(drive_c) == before,
                         "a silent uninstall of the running program fails with a non-zero exit code and changes nothing",
                         "exit code %s" % result.returncode)
            wine(TARGET + "\\Uninstall.exe", "/S")
            wait_for_exit("Un.exe", 60)
            report.check(snapshot(drive_c) == before and registry_values(UNINSTALL_KEY),
                         "the uninstaller as Windows starts it leaves the running program installed and registered")
        finally:
            stop(app)
    result = wine(installer, "/S", "/D=" + TARGET, limit=120)
    wait_for_exit(os.path.basename(installer), 60)
    with open(exe, "rb") as f:
        old = f.read().endswith(OLD_MARK)
    report.check(result.returncode == 0 and not old, "once the program has closed, the silent install replaces it",
                 "exit code %s, %s" % (result.returncode, "the old program kept" if old else "replaced"))


def check_installed_program(build, report):
    installer = os.path.join(build, PACKAGE + ".exe")
    report.require(os.path.isfile(installer), "CPack made %s.exe" % PACKAGE)
    check_installer_version(installer, report)
    zipped_exe = check_zip(build, report)

    prefix = os.path.join(build, "wine-install")
    shutil.rmtree(prefix, ignore_errors=True)
    os.environ.update(WINEPREFIX=prefix, WINEDEBUG="-all",
                      # No Mono or Gecko, and no menu entries or icons of the host written for the
                      # shortcuts the installer makes.
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    with XServer() as server:
        os.environ["DISPLAY"] = server.display
        # The first start of a new prefix now and then fails for no lasting reason: try twice.
        for _attempt in range(2):
            setup = run(["timeout", "--kill-after=10", "180", "wineboot", "-i"], 200)
            run(["timeout", "30", "wineserver", "-k"], 40)
            if setup.returncode == 0:
                break
        report.require(setup.returncode == 0, "a fresh Wine prefix %s" % prefix, "wineboot: %s" % setup.returncode)
        # One wineserver for the whole test, so that Wine's services start once.
        wineserver = subprocess.Popen(["timeout", "900", "wineserver", "-f", "-p"], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            written = check_install(build, installer, zipped_exe, report)
            shots = os.path.join(build, "e2e-installed")
            os.makedirs(shots, exist_ok=True)
            check_installed_window(build, shots, report)
            check_open_program(build, installer, report)
            check_uninstall(written, report)
        finally:
            run(["timeout", "30", "wineserver", "-k"], 40)
            stop(wineserver)


def main():
    build = os.path.abspath(sys.argv[1])
    return run_checks([lambda report: check_installed_program(build, report)], "the Windows packages under Wine")


if __name__ == "__main__":
    sys.exit(main())
