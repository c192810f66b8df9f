# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs the program in a private tmux server and drives it like a person at a terminal.

Each Session is one tmux server with one 80x25 pane running the program through a small
wrapper that records the terminal modes before and after, the program's pid and how it
ended. Waits poll the screen with a timeout; nothing relies on a fixed sleep.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from waiting import wait_for, wait_quiet

DEFAULT_TIMEOUT = 20.0
POLL_INTERVAL = 0.05
# Longer than the program waits to tell a lone Escape from the start of a key sequence.
ESCAPE_GAP = 0.15

WRAPPER = r"""
import os, resource, signal, subprocess, sys, time
control = os.environ["E2E_DIR"]
def record(name, text):
    with open(os.path.join(control, name + ".tmp"), "w") as f:
        f.write(text)
    os.rename(os.path.join(control, name + ".tmp"), os.path.join(control, name))
def stty():
    return subprocess.run(["stty", "-a"], stdout=subprocess.PIPE, text=True).stdout
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
while not os.path.exists(os.path.join(control, "go")):  # output recording is on
    time.sleep(0.01)
record("stty-before", stty())
# As a shell with job control starts it: in a process group of its own that has the
# terminal. A process group whose parent is outside it can be stopped (SIGTSTP is thrown
# away for an orphaned one).
def take_terminal():
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
def in_foreground():
    os.setpgrp()
    take_terminal()
    # A job-control shell starts its jobs with the terminal signals at their defaults,
    # whatever tmux left ignored.
    signal.signal(signal.SIGTTIN, signal.SIG_DFL)
program = subprocess.Popen(sys.argv[1:], preexec_fn=in_foreground)
record("pid", str(program.pid))
status = program.wait()
take_terminal()
record("stty-after", stty())
record("status", str(status))
# Keep the pane as the program left it, for the test to look at.
time.sleep(600)
"""


def tmux_available():
    return shutil.which("tmux") is not None


class Session:
    _count = 0

    def __init__(self, binary, args=(), width=80, height=25, env=None):
        """env: variables for the program; a value of None removes the variable."""
        Session._count += 1
        self.socket = "appgen-e2e-%d-%d" % (os.getpid(), Session._count)
        self.control = tempfile.mkdtemp(prefix="appgen-e2e-")
        self.workdir = tempfile.mkdtemp(prefix="appgen-e2e-work-")
        # A private temporary directory, so a test can see that the music's staging file
        # never outlives the program.
        self.tmpdir = tempfile.mkdtemp(prefix="appgen-e2e-tmp-")
        wrapper = os.path.join(self.control, "run.py")
        with open(wrapper, "w") as f:
            f.write(WRAPPER)
        os.chmod(wrapper, 0o755)
        # The dummy audio driver keeps a test run silent on a developer's machine.
        environment = {"E2E_DIR": self.control, "SDL_AUDIODRIVER": "dummy",
                       "TMPDIR": self.tmpdir, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        environment.update(env or {})
        settings = (["-u %s" % k for k, v in environment.items() if v is None]
                    + ["%s=%s" % (k, _quote(v)) for k, v in environment.items() if v is not None])
        command = " ".join(["env"] + settings
                           + [_quote(sys.executable), _quote(wrapper),
                              _quote(os.path.abspath(binary))]
                           + [_quote(a) for a in args])
        self.output_path = os.path.join(self.control, "output")
        self._tmux("start-server", ";", "set-option", "-g", "status", "off", ";",
                   "new-session", "-d", "-s", "main", "-x", str(width), "-y", str(height),
                   "-c", self.workdir, command, ";",
                   "pipe-pane", "-t", "main", "-o", "cat >> " + _quote(self.output_path))
        open(os.path.join(self.control, "go"), "w").close()

    # tmux plumbing

    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.control, ignore_errors=True)
        shutil.rmtree(self.workdir, ignore_errors=True)
        shutil.rmtree(self.tmpdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Input

    def keys(self, *names):
        """Keys by tmux name (Up, Down, Enter, Tab, BTab, NPage, PPage, M-s, ...)."""
        for name in names:
            if name == "Escape":
                self.escape()
            else:
                self._tmux("send-keys", "-t", "main", name)

    def escape(self):
        time.sleep(ESCAPE_GAP)
        self._tmux("send-keys", "-t", "main", "Escape")
        time.sleep(ESCAPE_GAP)

    def type(self, text):
        self._tmux("send-keys", "-t", "main", "-l", text)

    def click(self, column, row, hold=0.0):
        self.type("\x1b[<0;%d;%dM" % (column, row))
        if hold:
            time.sleep(hold)
        self.type("\x1b[<0;%d;%dm" % (column, row))

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))

    def signal(self, signo):
        os.kill(self.pid(), signo)

    # Output

    def screen(self):
        """The pane's rows as text, trailing blanks kept."""
        return self._tmux("capture-pane", "-p", "-N", "-t", "main").split("\n")[:-1]

    def screen_with_colours(self):
        return self._tmux("capture-pane", "-p", "-e", "-N", "-t", "main")

    def text(self):
        return "\n".join(self.screen())

    def state(self):
        """What tmux knows of the terminal modes the program left."""
        names = ["cursor_flag", "mouse_any_flag", "mouse_button_flag", "mouse_standard_flag",
                 "mouse_sgr_flag", "alternate_on", "cursor_x", "cursor_y"]
        values = self._tmux("display-message", "-p", "-t", "main",
                            " ".join("#{%s}" % n for n in names)).split()
        return dict(zip(names, values))

    def cursor(self):
        """The terminal cursor as a 1-based (column, row), and whether it is shown."""
        state = self.state()
        return int(state["cursor_x"]) + 1, int(state["cursor_y"]) + 1, state["cursor_flag"] == "1"

    def row_with_colours(self, row):
        return self.screen_with_colours().split("\n")[row - 1]

    def pid(self):
        return int(self._read_control("pid", "the program to start"))

    # Waiting

    def wait_for(self, condition, what, timeout=DEFAULT_TIMEOUT):
        return wait_for(condition, what, timeout, POLL_INTERVAL,
                        detail=lambda: "; screen:\n" + self.text())

    def wait_text(self, text, timeout=DEFAULT_TIMEOUT, ignore_case=True):
        fold = (lambda s: s.lower()) if ignore_case else (lambda s: s)
        return self.wait_for(lambda: fold(text) in fold(self.text()), repr(text), timeout)

    def wait_gone(self, text, timeout=DEFAULT_TIMEOUT):
        return self.wait_for(lambda: text.lower() not in self.text().lower(),
                             "%r to go" % text, timeout)

    def settle(self, quiet=0.25, timeout=DEFAULT_TIMEOUT):
        """Waits until screen, colours and cursor have stayed the same for a while (a fade
        or a repaint has finished, an editor is waiting for keys)."""
        try:
            wait_quiet(lambda: (self.screen_with_colours(), self.cursor()),
                       "the screen to settle", quiet, timeout, POLL_INTERVAL)
        except AssertionError:
            raise AssertionError("the screen kept changing:\n%s" % self.text()) from None

    def settle_output(self, quiet=0.3, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has sent nothing for a while (also where the capture
        cannot show a change, as with palette redefinitions)."""
        wait_quiet(lambda: len(self.output()), "the program to stop sending output", quiet,
                   timeout, POLL_INTERVAL)

    def wait_lit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for a fade-in to finish: some text is drawn in a colour other than black
        and the screen has stopped changing. (Inside tmux the program paints 24-bit
        colours, so a faded screen shows as black in the capture.)"""
        def lit():
            for r, g, b in re.findall(r"\x1b\[(?:[0-9;]*;)?38;2;(\d+);(\d+);(\d+)",
                                      self.screen_with_colours()):
                if (r, g, b) != ("0", "0", "0"):
                    return True
            return False
        self.wait_for(lit, "the screen to light up", timeout)
        self.settle()

    def wait_cursor_moves(self, start, timeout=DEFAULT_TIMEOUT):
        """Waits for the shown cursor to leave the cell start, then for things to settle."""
        self.wait_for(lambda: self.cursor()[2] and self.cursor()[:2] != start[:2],
                      "the cursor to leave %s" % (start[:2],), timeout)
        self.settle()

    def wait_typed(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until text stands on the screen where it was typed: just before the cursor,
        or under it for a Y/N field, whose cursor stays on the letter. A field shows at least
        the last 12 characters of its answer while it is edited."""
        shown = text[-12:]

        def there():
            column, row, _ = self.cursor()
            line = self.screen()[row - 1]
            return (line[:column - 1].endswith(shown)
                    or (len(text) == 1 and line[column - 1:column] == text))
        self.wait_for(there, "%r to be typed" % text, timeout)
        self.settle()

    def move(self, how):
        """A key by tmux name, or a click on the cell how = (column, row)."""
        if isinstance(how, tuple):
            self.click(*how)
        else:
            self.keys(how)

    def field(self, text, next_key="Tab"):
        """Types an answer into the field that has the focus and moves on with next_key, a
        key name or a click (see move)."""
        if text:
            self.type(text)
            self.wait_typed(text)
        typed = self.cursor()
        self.move(next_key)
        self.wait_cursor_moves(typed)
        # The short fields drop keys already waiting when they start: let the next editor
        # get going before anything is typed into it, as a person would.
        self.settle()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The program's exit code, or minus the signal that ended it."""
        return int(self._read_control("status", "the program to end", timeout))

    def stty_before_after(self):
        return (self._read_control("stty-before", "stty before"),
                self._read_control("stty-after", "stty after"))

    def output(self):
        """Every byte the program has sent to the terminal so far."""
        try:
            with open(self.output_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def files_left(self):
        return sorted(os.listdir(self.workdir))

    def temporary_files_left(self):
        return sorted(os.listdir(self.tmpdir))

    def environment(self):
        """The program's environment, as the kernel knows it."""
        with open("/proc/%d/environ" % self.pid(), "rb") as f:
            entries = f.read().decode("utf-8", "replace").split("\0")
        return dict(e.split("=", 1) for e in entries if "=" in e)

    def read_file(self, name, mode="rb"):
        with open(os.path.join(self.workdir, name), mode) as f:
            return f.read()

    def _read_control(self, name, what, timeout=DEFAULT_TIMEOUT):
        path = os.path.join(self.control, name)
        self.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, what, timeout)
        with open(path) as f:
            return f.read().strip()


def _quote(text):
    return "'" + str(text).replace("'", "'\\''") + "'"
