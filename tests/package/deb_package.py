#!/usr/bin/env python3
"""The Debian package as a user gets it: checked, installed, started from its menu entry, removed.

Usage: deb_package.py PACKAGE.deb XCLOSE   (as root or with sudo: it installs and removes the package)

Checks the package's fields (dependencies as dpkg-shlibdeps found them) and runs lintian on it;
installs it with apt-get; checks that the desktop entry, the icons and the AppStream metadata are
where desktop shells look, under one application id, and pass desktop-file-validate and
appstreamcli; starts the program under Xvfb by the command that the desktop entry's Exec names,
clicks its button, checks the red image area and closes the window (exit code 0); then removes
the package with --purge and checks that none of its files is left. Every process is bounded in
time. Prints one PASS or FAIL line per check; exits 1 on any failure.
"""

import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

from tarrowby_test.display import XServer, blend, near
from tarrowby_test.program import Program
from tarrowby_test.report import run_checks
from tarrowby_test.window import FILL, MainWindow

APP_ID = "org.tarrowby.Tarrowby"
PACKAGE = "tarrowby"
DESKTOP = "/usr/share/applications/%s.desktop" % APP_ID
METAINFO = "/usr/share/metainfo/%s.metainfo.xml" % APP_ID
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Libraries the program links: dpkg-shlibdeps must have found the packages that hold them.
LINKED = ("libc6", "libstdc++6", "libxcb1", "libxcb-shm0", "libxcb-xkb1", "libxkbcommon-x11-0", "libcairo2",
          "libfontconfig1", "libharfbuzz0b", "libwayland-client0", "libdecor-0-0", "libxkbcommon0", "libsystemd0")
# libxcb-xkb's symbols file dates every symbol to its first release: any version serves, and
# dpkg-shlibdeps rightly names none.
UNVERSIONED = ("libxcb-xkb1",)
# Nor any that only SDL2's X11 half brought, which is gone.
UNLINKED = ("libsdl2-2.0-0",)
# As root (CI), or through sudo; other installs on the machine may hold dpkg's lock for a while.
APT = ([] if os.geteuid() == 0 else ["sudo"]) + ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"]


def command(args, limit):
    return subprocess.run(args, capture_output=True, text=True, timeout=limit,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def installed():
    status = command(["dpkg-query", "-W", "-f=${Status}", PACKAGE], 30).stdout
    return "ok installed" in status or "config-files" in status


def check_fields(deb, report):
    fields = {}
    for name in ("Package", "Version", "Section", "Maintainer", "Depends", "Recommends", "Description"):
        fields[name] = command(["dpkg-deb", "--field", deb, name], 30).stdout.strip()
    report.check(fields["Package"] == PACKAGE and fields["Version"] == "1.0.0" and fields["Section"],
                 "the package is %s 1.0.0, in a section" % PACKAGE, "fields %s" % fields)
    report.check(re.fullmatch(r".+ <[^@<>\s]+@[^@<>\s]+>", fields["Maintainer"]) is not None,
                 "it names a maintainer with an address", fields["Maintainer"])
    report.check(len(fields["Description"].splitlines()) > 3, "it has a synopsis and a long description",
                 fields["Description"])
    depends = {re.match(r"[\w.+-]+", d.strip()).group(0): d.strip() for d in fields["Depends"].split(",") if d.strip()}
    missing = [name for name in LINKED if name not in depends]
    unversioned = [name for name in LINKED
                   if name in depends and "(>=" not in depends[name] and name not in UNVERSIONED]
    report.check(not missing and not unversioned, "its dependencies are the linked libraries' packages, "
                 "with the versions dpkg-shlibdeps read from the symbols", "missing %s, unversioned %s in %r"
                 % (missing, unversioned, fields["Depends"]))
    stale = [name for name in UNLINKED if name in depends]
    report.check(not stale, "it depends on no library the program no longer links", "stale %s" % stale)
    report.check("libdecor-0-plugin-1-cairo" in fields["Recommends"],
                 "it recommends libdecor's Cairo plugin, which draws the title bar on Wayland", fields["Recommends"])


def check_lintian(deb, report):
    result = command(["lintian", "--display-info", "--fail-on", "error,warning", deb], 300)
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
    for line in tags:
        print("  lintian: " + line)
    report.check(result.returncode == 0 and not [t for t in tags if t[0] in "EW"],
                 "lintian reports no error and no warning", "exit code %d: %s" % (result.returncode, result.stderr))


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return struct.unpack(">II", header[16:24]) if header.startswith(b"\x89PNG\r\n\x1a\n") else None


def desktop_entry(path):
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                entry[key.strip()] = value.strip()
    return entry


def check_installed_files(report):
    """Where desktop shells look for the menu entry, its icon and the metadata, under one id."""
    icons = ["/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES]
    svg = "/usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID
    wanted = ["/usr/bin/Tarrowby", DESKTOP, METAINFO, svg,
              "/usr/share/man/man1/Tarrowby.1.gz", "/usr/share/doc/%s/copyright" % PACKAGE,
              "/usr/share/doc/%s/changelog.gz" % PACKAGE] + icons
    missing = [path for path in wanted if not os.path.isfile(path)]
    report.require(not missing, "the package installs the program, its desktop entry, icons, "
                   "metadata, manual page and copyright", "missing %s" % missing)
    wrong = ["%s is %s" % (path, png_size(path)) for path, size in zip(icons, ICON_SIZES)
             if png_size(path) != (size, size)]
    report.check(not wrong, "each PNG icon has the size its folder names", "; ".join(wrong))
    try:
        ET.parse(svg)
        report.check(True, "the scalable icon is SVG")
    except ET.ParseError as error:
        report.check(False, "the scalable icon is SVG", str(error))

    entry = desktop_entry(DESKTOP)
    component = ET.parse(METAINFO).getroot()
    ids = {"desktop entry's Icon": entry.get("Icon"), "metadata id": component.findtext("id"),
           "metadata launchable": (component.findtext("launchable") or "").removesuffix(".desktop")}
    report.check(set(ids.values()) == {APP_ID}, "the desktop entry, icons and metadata share the id " + APP_ID,
                 "%s" % ids)
    validation = command(["desktop-file-validate", DESKTOP], 60)
    report.check(validation.returncode == 0 and not validation.stdout.strip(), "desktop-file-validate passes",
                 validation.stdout + validation.stderr)
    validation = command(["appstreamcli", "validate", "--no-net", METAINFO], 120)
    report.check(validation.returncode == 0, "appstreamcli validate --no-net passes", validation.stdout)
    return entry


def check_menu_entry_runs(entry, xclose, report):
    """Starts the program as the desktop would, by the entry's Exec line, and runs it once."""
    # Field codes (%f, %U, ...) stand for files to open; the desktop leaves them out without any.
    argv = [word for word in shlex.split(entry.get("Exec", "")) if not re.fullmatch(r"%[a-zA-Z]", word)]
    found = shutil.which(argv[0]) if argv else None
    report.require(len(argv) == 1 and found == "/usr/bin/Tarrowby",
                   "the desktop entry's Exec names the installed program", "Exec %r finds %s" % (entry.get("Exec"), found))
    with XServer() as server, Program(server, argv[0]) as program:
        try:
            window = MainWindow(server, program)
        except AssertionError as error:
            report.require(False, "the program started by %r shows its window" % argv[0], str(error))
        report.check(True, "the program started by %r shows its window" % argv[0])
        # Desktop shells find a window's menu entry, and so its icon, by the window's class.
        classes = re.findall(r'"([^"]*)"', server.run("xprop", "-id", window.id, "WM_CLASS"))
        report.check(classes[-1:] == [entry.get("StartupWMClass")],
                     "the desktop entry's StartupWMClass is the window's class", "class %s, StartupWMClass %r"
                     % (classes, entry.get("StartupWMClass")))
        try:
            image = window.run_once()
        except AssertionError as error:
            report.require(False, "a click on its button runs", str(error))
        red = blend(FILL, window.background(image))
        wrong = [(x, y) for x, y in [(0, 0), (639, 0), (320, 240), (0, 479), (639, 479)]
                 if not near(image.pixel(*window.at(x, y)), red)]
        report.check(not wrong, "a click on its button fills the image area with half-transparent red %s" % (red,),
                     "not at %s" % wrong)
        server.run(xclose, window.id)
        code, err = program.wait()
        report.check(code == 0, "closing the window ends it with exit code 0", "exit code %s: %s" % (code, err))


def check_removal(files, report):
    result = command(APT + ["remove", "--purge", PACKAGE], 900)
    report.check(result.returncode == 0 and not installed(), "apt-get remove --purge removes the package",
                 result.stdout[-2000:] + result.stderr[-2000:])
    # A folder may stay where another package owns it or other files still live in it.
    left = [path for path in files if os.path.lexists(path) and not (
        os.path.isdir(path) and not os.path.islink(path)
        and (os.listdir(path) or command(["dpkg-query", "-S", path], 30).returncode == 0))]
    report.check(not left, "none of its %d files and folders is left" % len(files), "left %s" % left)


def check_package(deb, xclose, report):
    report.require(os.path.isfile(deb), "CPack made " + os.path.basename(deb))
    check_fields(deb, report)
    check_lintian(deb, report)
    if installed():
        command(APT + ["remove", "--purge", PACKAGE], 900)
    result = command(APT + ["install", os.path.abspath(deb)], 900)
    report.require(result.returncode == 0 and installed(), "apt-get install ./%s installs it" % os.path.basename(deb),
                   result.stdout[-2000:] + result.stderr[-2000:])
    files = [line for line in command(["dpkg-query", "-L", PACKAGE], 30).stdout.splitlines()
             if line.startswith("/") and line not in ("/.", "/")]
    try:
        entry = check_installed_files(report)
        check_menu_entry_runs(entry, xclose, report)
    finally:
        check_removal(files, report)


def main():
    deb, xclose = sys.argv[1], os.path.abspath(sys.argv[2])
    return run_checks([lambda report: check_package(deb, xclose, report)], "the Debian package")


if __name__ == "__main__":
    sys.exit(main())
