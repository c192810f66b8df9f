# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs the program on a pty whose other end is the test itself, playing a terminal that
answers the program's questions as the test says (or not at all).

Each FakeTerminal is one run in fresh working and temporary directories, 80x25 unless told.
"""

import fcntl
import os
import select
import shutil
import struct
import subprocess
import tempfile
import termios

from waiting import wait_for

DEFAULT_TIMEOUT = 20.0
CURSOR_POSITION_REQUEST = b"\x1b[6n"


class FakeTerminal:
    def __init__(self, binary, env=None, width=80, height=25):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        self.modes_before = termios.tcgetattr(self.slave)
        self.workdir = tempfile.mkdtemp(prefix="appgen-pty-work-")
        self.tmpdir = tempfile.mkdtemp(prefix="appgen-pty-tmp-")
        environment = dict(os.environ, TERM="xterm-256color", SDL_AUDIODRIVER="dummy",
                           TMPDIR=self.tmpdir, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for name in ("TMUX", "MIDAS", "BLASTER"):
            environment.pop(name, None)
        environment.update(env or {})

        def take_terminal():  # as a shell would: the pty is the run's controlling terminal
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [os.path.abspath(binary)], stdin=self.slave, stdout=self.slave, stderr=self.slave,
            cwd=self.workdir, env=environment, start_new_session=True, preexec_fn=take_terminal)
        self._output = bytearray()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.workdir, ignore_errors=True)
        shutil.rmtree(self.tmpdir, ignore_errors=True)

    def _read(self, timeout):
        """Takes what has come; False when nothing came within timeout."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the program has gone
            return False
        self._output += data
        return bool(data)

    def wait_output(self, wanted, timeout=DEFAULT_TIMEOUT):
        """Reads until the program has sent wanted; returns everything sent so far."""
        def sent():
            if wanted in self._output:
                return True
            self._read(0.05)  # waits for more
            return False
        wait_for(sent, "the program to send %r" % wanted, timeout, interval=0,
                 detail=lambda: "; it sent %r" % bytes(self._output[-200:]))
        return bytes(self._output)

    def answer(self, data):
        os.write(self.master, data)

    def signal(self, signo):
        self.process.send_signal(signo)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit code, or minus the signal that ended the run; reads all it sent."""
        def ended():
            if self.process.poll() is not None:
                return True
            self._read(0.05)  # reads what it sends meanwhile
            return False
        wait_for(ended, "the program to end", timeout, interval=0,
                 detail=lambda: "; it sent %r" % bytes(self._output[-200:]))
        while self._read(0.05):
            pass
        return self.process.returncode

    def output(self):
        return bytes(self._output)

    def modes_restored(self):
        return termios.tcgetattr(self.slave) == self.modes_before

    def files_left(self):
        return sorted(os.listdir(self.workdir)) + sorted(os.listdir(self.tmpdir))

