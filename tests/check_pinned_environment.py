"""The suite's own fonts and pointer reach every test: each test of the build (read from CTest)
carries FONTCONFIG_FILE and the cursor theme in its environment, but for the few named here that
start no program and draw no text; and the font configuration finds exactly the fonts it names,
whatever else the machine has installed (a desktop's Noto and CJK fonts among them).

Usage: check_pinned_environment.py <build dir> <fonts.conf>"""
import glob
import json
import re
import subprocess
import sys

# Tests that read built files or the build itself, and start nothing that draws.
NEEDS_NO_PIN = {"timed_loops_are_plain", "module_holds_no_framework", "unit_tests_link_no_window_system",
                "build_cross_host_tools", "build_include_root_links", "suite_environment_is_pinned"}
PINNED = ("FONTCONFIG_FILE=", "XCURSOR_PATH=", "XCURSOR_THEME=")


def main(build, config):
    failures = []
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True,
                             timeout=120, check=True).stdout
    tests = json.loads(listing)["tests"]
    for test in tests:
        if test["name"] in NEEDS_NO_PIN:
            continue
        env = next((p["value"] for p in test.get("properties", []) if p["name"] == "ENVIRONMENT"), [])
        missing = [name for name in PINNED if not any(entry.startswith(name) for entry in env)]
        if missing:
            failures.append(f"{test['name']} runs without {', '.join(n.rstrip('=') for n in missing)}: "
                            "give it ${TARROWBY_TEST_ENVIRONMENT} (tests/CMakeLists.txt)")
    if len(tests) < 2:
        failures.append("CTest lists no tests")

    with open(config) as file:
        named = set()
        for pattern in re.findall(r"<acceptfont>(.*?)</acceptfont>", file.read(), re.S):
            for one in re.findall(r"<glob>(.*?)</glob>", pattern):
                named.update(glob.glob(one))
    found = set(subprocess.run(["fc-list", "--format", "%{file}\n"], env={"FONTCONFIG_FILE": config, "PATH": "/usr/bin:/bin"},
                               capture_output=True, text=True, timeout=120, check=True).stdout.split())
    if not found:
        failures.append(f"{config} finds no font: scripts/setup installs fonts-dejavu-core and fonts-droid-fallback")
    if found - named:
        failures.append(f"{config} finds fonts it does not name: {sorted(found - named)}")
    if named - found:
        failures.append(f"{config} misses fonts it names: {sorted(named - found)}")

    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(tests)} tests checked, {len(found)} fonts found")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
