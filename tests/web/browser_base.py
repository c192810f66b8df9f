# SPDX-License-Identifier: GPL-2.0-or-later
"""What the page's browsers have in common, whatever protocol drives them: the events that
arrived (a queue the reader thread fills) and waiting on the page."""
import json
import os
import queue
import tempfile
import time

# Key names as a page sees them, as WebDriver's key values.
KEY_VALUES = {"Tab": "\ue004", "Enter": "\ue007", "Escape": "\ue00c", "Backspace": "\ue003",
              "Shift": "\ue008", "Control": "\ue009", "Alt": "\ue00a", "PageUp": "\ue00e",
              "PageDown": "\ue00f", "End": "\ue010", "Home": "\ue011", "ArrowLeft": "\ue012",
              "ArrowUp": "\ue013", "ArrowRight": "\ue014", "ArrowDown": "\ue015",
              "Delete": "\ue017"}
MOUSE_BUTTONS = {"left": 0, "middle": 1, "right": 2}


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


class WebDriverInput:
    """Keys, mouse and input methods as the two WebDriver protocols (BiDi and classic) both
    take them: a subclass provides _Actions(source), which performs one input source's
    actions, and Evaluate(expression)."""

    def _Keys(self, kind, key):
        self._Actions({"type": "key", "id": "keyboard",
                       "actions": [{"type": kind, "value": KEY_VALUES.get(key, key)}]})

    # What modifiers are held is the keyboard's own state between calls: the modifier keys
    # themselves go down and up.
    def KeyDown(self, key, code, keyCode, text=None, modifiers=0):
        self._Keys("keyDown", key)

    def KeyUp(self, key, code, keyCode, modifiers=0):
        self._Keys("keyUp", key)

    def Mouse(self, kind, x, y, button="none", clicks=0):
        move = {"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"}
        which = MOUSE_BUTTONS.get(button, 0)
        steps = {"mouseMoved": [move],
                 "mousePressed": [move, {"type": "pointerDown", "button": which}],
                 "mouseReleased": [{"type": "pointerUp", "button": which}]}
        self._Actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": steps[kind]})

    def DeadKey(self, code="BracketLeft", keyCode=186):
        """Nothing: WebDriver's keys are characters, and a dead key types none. The letter
        after it comes as the composed character, as the layout delivers it."""

    def Compose(self, composing, composed):
        """What an input method does to what has the focus, as its events: WebDriver has no
        input method of its own."""
        self.Evaluate(f"""(() => {{
          const e = document.activeElement;
          const start = e.value;
          e.dispatchEvent(new CompositionEvent('compositionstart', {{data: ''}}));
          for (const text of [{json.dumps(composing)}, {json.dumps(composed)}]) {{
            e.value = start + text;
            e.dispatchEvent(new InputEvent('input', {{data: text, isComposing: true,
                                                      inputType: 'insertCompositionText'}}));
          }}
          e.dispatchEvent(new CompositionEvent('compositionend', {{data: {json.dumps(composed)}}}));
          return true;
        }})()""")
