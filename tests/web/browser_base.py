# SPDX-License-Identifier: GPL-2.0-or-later
"""What the page's browsers have in common, whatever protocol drives them: the events that
arrived (a queue the reader thread fills) and waiting on the page."""
import os
import queue
import tempfile
import time


class BrowserBase:
    """A subclass fills self._events and provides Evaluate(expression) and Close()."""

    # Whether a page's leave-page question comes up where the tests can answer it.
    asks_before_leaving = True

    def _NewProfile(self, prefix):
        """A fresh profile directory (self.profile) with its downloads folder in it."""
        self.profile = tempfile.mkdtemp(prefix=prefix)
        self.downloads = os.path.join(self.profile, "downloads")
        os.makedirs(self.downloads)

    def Events(self):
        """Events that have arrived so far."""
        while True:
            try:
                yield self._events.get_nowait()
            except queue.Empty:
                return

    def WaitForEvent(self, method, timeout=5):
        """The next event of that kind to arrive within the timeout, or None; the events
        of other kinds that come first are dropped."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                event = self._events.get(timeout=left)
            except queue.Empty:
                return None
            if event.get("method") == method:
                return event

    def WaitFor(self, expression, timeout=20, interval=0.05):
        """Polls until the expression is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.Evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {timeout} s for {expression}")
            time.sleep(interval)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.Close()
