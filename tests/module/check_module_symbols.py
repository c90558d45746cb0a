#!/usr/bin/env python3
"""Fails unless the X11 module holds none of the framework's code or state: no symbol that the
framework's libraries define for others (functions, data, static locals of inline functions) is
defined in the module. The framework symbols it uses are undefined in it, for the program that
loads it to supply: one copy of each in a process.
Usage: check_module_symbols.py MODULE FRAMEWORK_ARCHIVE..."""
import re
import subprocess
import sys


def symbols(*args):
    """(type, name) for each line of nm's listing."""
    listing = subprocess.run(["nm", *args], check=True, capture_output=True, text=True).stdout
    return [m.groups() for m in re.finditer(r"^[0-9a-f]*\s+([A-Za-z])\s+(\S+)$", listing, re.M)]


def main():
    module, archives = sys.argv[1], sys.argv[2:]
    # What the framework (namespace Fw) defines for others: its global and unique symbols, and its
    # weak objects (the static locals and inline variables of its headers), but not the tables of
    # classes whose virtual functions are all inline, of which every user holds a read-only copy.
    framework = {name for kind, name in symbols("--defined-only", *archives)
                 if kind in "TDBRGSVu" and "2Fw" in name and not name.startswith(("_ZTV", "_ZTI", "_ZTS"))}
    defined = {name for _, name in symbols("--defined-only", module)}
    imported = {name for _, name in symbols("-D", "--undefined-only", module)} & framework
    failures = []
    if "TarrowbyCreateX11Backend" not in defined:
        failures.append("the module's symbol table lists no entry: stripped, or not the module")
    if not imported:
        failures.append("the module takes nothing of the framework from the program")
    copies = sorted(defined & framework)
    if copies:
        failures.append(f"the module holds {len(copies)} symbols of the framework of its own, such as " +
                        ", ".join(subprocess.run(["c++filt", *copies[:5]], capture_output=True, text=True)
                                  .stdout.split("\n")[:5]))
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"OK: the module takes {len(imported)} framework symbols from the program and holds none of its own")


if __name__ == "__main__":
    main()
