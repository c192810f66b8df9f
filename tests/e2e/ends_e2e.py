#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Ends that are no normal end, in a real terminal (a private tmux server each): the stack
run out, no thread to be had, a hostile value in the environment. Each leaves the terminal
as it was and says at most one line.

  ends_e2e.py APPGEN [unittest options]

Skipped (exit 77) without tmux; the thread limit needs prlimit, and as root a user to run
as (nobody), since root is not held to it.
"""

import os
import pwd
import shutil
import signal
import sys
import unittest

import tmux_driver
from tmux_driver import Session

BINARY = None
# Far less than the program needs: it runs out of stack before its first screen.
SMALL_STACK = 65536


class EndsTestCase(unittest.TestCase):
    def start(self, args=(), **kwargs):
        session = Session(args[0], args=args[1:], **kwargs)
        self.addCleanup(session.close)
        return session

    def assertTerminalAsItWas(self, session):
        before, after = session.stty_before_after()
        self.assertEqual(before, after, "terminal modes differ afterwards")
        self.assertEqual(session.state()["cursor_flag"], "1")


class Ends(EndsTestCase):
    def test_a_stack_run_out_gives_the_terminal_back_and_ends_by_the_crash(self):
        if shutil.which("prlimit") is None:
            self.skipTest("prlimit is not installed")
        s = self.start([shutil.which("prlimit"), "--stack=%d" % SMALL_STACK, BINARY])
        self.assertEqual(s.wait_exit(), -signal.SIGSEGV)
        self.assertTerminalAsItWas(s)
        self.assertEqual(s.temporary_files_left(), [])

    def test_no_thread_to_be_had_is_one_line_and_exit_1(self):
        prlimit = shutil.which("prlimit")
        if prlimit is None:
            self.skipTest("prlimit is not installed")
        command = [prlimit, "--nproc=1", BINARY]
        if os.geteuid() == 0:
            runuser = shutil.which("runuser")
            try:
                pwd.getpwnam("nobody")
            except KeyError:
                runuser = None
            if runuser is None:
                self.skipTest("root is not held to the thread limit, and no user to run as")
            command = [runuser, "-u", "nobody", "--"] + command
        # In a sanitizer build the leak check at the end needs a thread of its own.
        s = self.start(command, env={"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")
                                     + ":detect_leaks=0"})
        self.assertEqual(s.wait_exit(), 1)
        self.assertTerminalAsItWas(s)
        lines = [line for line in s.text().splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("appgen: cannot start a thread: "), lines)

    def test_control_bytes_from_the_environment_are_shown_escaped(self):
        hostile = "\x1b]0;pwned\x07\x1b[31mRED"
        s = self.start([BINARY], env={"APPGEN_DISPLAY": hostile})
        self.assertEqual(s.wait_exit(), 1)
        self.assertIn(r'not "\x1b]0;pwned\x07\x1b[31mRED"', "".join(s.screen()))  # wrapped
        self.assertNotIn("pwned", s._tmux("display", "-p", "-t", "main", "#{pane_title}"))
        self.assertNotIn("\x1b[31m", s.screen_with_colours())
        self.assertTerminalAsItWas(s)


def main():
    global BINARY
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not tmux_driver.tmux_available():
        print("tmux is not installed: skipping")
        return 77
    BINARY = os.path.abspath(sys.argv[1])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
