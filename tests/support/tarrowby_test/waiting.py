"""Waiting for a condition, never for a fixed time."""
import time


def poll(condition, timeout, step=0.1):
    """The first truthy value `condition()` returns within `timeout` seconds, else its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def wait_for(condition, timeout, what, step=0.1):
    """The first truthy value `condition()` returns; fails the test naming `what` if none comes
    within `timeout` seconds."""
    value = poll(condition, timeout, step)
    if not value:
        raise AssertionError(f"{what}: not within {timeout} s")
    return value


def settled(grab, timeout=20, what="the screen to settle", key=lambda value: value):
    """The value of `grab()` once two grabs in a row are alike (`key` tells what to compare):
    whatever was drawing has stopped."""
    last = [grab()]

    def same_again():
        now = grab()
        same, last[0] = key(now) == key(last[0]), now
        return (now,) if same else None

    return wait_for(same_again, timeout, what)[0]
