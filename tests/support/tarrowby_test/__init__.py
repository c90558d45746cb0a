"""What the Python tests share: a private X display, the program started on it (also as a user who
is not root), its main window found and driven, screenshots, waiting on conditions, PASS/FAIL
reports and reading PE files.

Every test finds this package the same way: tests/support is on PYTHONPATH. CTest sets it for
the tests it runs, and scripts/test-windows and scripts/test-package set it for theirs; by hand,
run for example `PYTHONPATH=tests/support python3 tests/win/e2e.py build-win`."""
