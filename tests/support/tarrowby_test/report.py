"""PASS and FAIL lines for the checks of the stand-alone test scripts (the Windows end-to-end test
and the packages), which the scripts in scripts/ count."""
import subprocess


class Failed(Exception):
    pass


class Report:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what, detail=""):
        print(("PASS " if ok else "FAIL ") + what + ("" if ok or not detail else ": " + detail), flush=True)
        if not ok:
            self.failures += 1
        return ok

    def require(self, ok, what, detail=""):
        if not self.check(ok, what, detail):
            raise Failed(what)


def run_checks(checks, what):
    """Runs each check with one report, on past a check that gave up; returns the exit code."""
    report = Report()
    for check in checks:
        try:
            check(report)
        except Failed:
            pass
        except (AssertionError, subprocess.SubprocessError, OSError, RuntimeError) as error:
            report.check(False, what, str(error))
    return 1 if report.failures else 0
