#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end runs about the command line, in a real terminal (tmux).

Usage: command_line_e2e.py PATH-TO-APPGEN [GROUP...]
Groups: InfoRequests, and StartAndEnd of terminal_e2e.py (the installed package's
check runs both). Exits 77 (skipped) when tmux is not installed.
"""

import re
import sys
import unittest

import terminal_e2e
import tmux_driver
from terminal_e2e import StartAndEnd, TerminalTestCase  # noqa: F401 (a group to run)


class InfoRequests(TerminalTestCase):
    def test_help_and_version_answer_and_leave_the_terminal_alone(self):
        for option, expected in (("--version", rb"appgen \d+\.\d+\.\d+\r\n"),
                                 ("--help", rb"Usage: appgen .*man appgen\r\n")):
            with self.subTest(option=option):
                s = self.start(args=[option])
                self.assertEqual(s.wait_exit(), 0)
                # Only the text: no mode changes, no screen, no colours.
                self.assertRegex(s.output(), re.compile(b"\\A" + expected + b"\\Z", re.S))
                before, after = s.stty_before_after()
                self.assertEqual(before, after)
                self.assertNoFilesLeft(s)

    def test_followed_by_more_arguments_they_are_an_ignored_first_argument(self):
        s = self.start(args=["--version", "-s5"])
        s.wait_text(terminal_e2e.MENU)
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not tmux_driver.tmux_available():
        print("tmux is not installed: skipping the terminal tests")
        return 77
    terminal_e2e.BINARY = sys.argv[1]
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
