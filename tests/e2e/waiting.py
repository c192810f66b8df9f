# SPDX-License-Identifier: GPL-2.0-or-later
"""How the end-to-end tests and the benchmarks wait: they look again until something holds
or until it has stopped changing, up to a timeout; nothing relies on a fixed sleep."""

import time


class WaitTimeout(AssertionError):
    pass


def wait_for(condition, what, timeout, interval=0.05, detail=None):
    """condition()'s first true value, looked for every `interval` seconds until the
    timeout (0: at once again, for a condition that waits itself). detail() adds to the
    failure's message."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WaitTimeout("timed out waiting for " + what + (detail() if detail else ""))
        if interval:
            time.sleep(interval)


def wait_quiet(sample, what, quiet, timeout, interval=0.05, same=None):
    """Waits until sample() has stayed the same (same(earlier, now), equality unless told)
    for `quiet` seconds; returns the last sample. A sample that differs starts the quiet
    over from it."""
    same = same or (lambda earlier, now: earlier == now)
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    first = True
    while True:
        now = sample()
        if first or not same(last, now):
            last, since, first = now, time.monotonic(), False
        elif time.monotonic() - since >= quiet:
            return now
        if time.monotonic() > deadline:
            raise WaitTimeout(what)
        time.sleep(interval)
