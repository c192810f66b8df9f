#!/usr/bin/env python3
"""End-to-end runs of the program in a real terminal (tmux).

Usage: terminal_e2e.py PATH-TO-APPGEN [unittest arguments]
Exits 77 (skipped) when tmux is not installed.
"""

import signal
import sys
import unittest

import tmux_driver
from tmux_driver import Session

BINARY = None
MENU = "application"  # on every menu line of the title screen
# The last bytes of every run: cursor style, cursor, autowrap, mouse modes, Alt keys.
RESTORED_MODES = b"\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r"


class TerminalTestCase(unittest.TestCase):
    def start(self, **kwargs):
        session = Session(BINARY, **kwargs)
        self.addCleanup(session.close)
        return session

    def assertTerminalRestored(self, session):
        state = session.state()
        self.assertEqual(state["cursor_flag"], "1", state)
        self.assertEqual(state["alternate_on"], "0", state)
        for mode in ("mouse_any_flag", "mouse_button_flag", "mouse_standard_flag",
                     "mouse_sgr_flag"):
            self.assertEqual(state[mode], "0", "%s still on: %s" % (mode, state))
        before, after = session.stty_before_after()
        self.assertEqual(before, after, "terminal modes differ afterwards")

    def assertNoFilesLeft(self, session):
        self.assertEqual(session.files_left(), [])


class StartAndEnd(TerminalTestCase):
    def test_escape_on_the_menu_ends_with_the_terminal_as_it_was(self):
        s = self.start()
        s.wait_text(MENU)
        self.assertIn("kelvitar", s.text().lower())
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)
        # The cleared screen stays; the cursor is where the program left it.
        self.assertEqual(s.text().strip(), "")
        self.assertTrue(s.output().endswith(RESTORED_MODES), s.output()[-120:])
        state = s.state()
        self.assertEqual((state["cursor_x"], state["cursor_y"]), ("0", "0"))


class PalettePath(TerminalTestCase):
    def test_a_terminal_with_a_palette_gets_its_own_colours_back(self):
        # Looks like a plain xterm to the program; tmux itself takes the palette changes.
        s = self.start(env={"TMUX": None, "TERM": "xterm-256color"})
        s.wait_text(MENU)
        s.wait_for(lambda: s.state()["mouse_sgr_flag"] == "1", "the menu to take the mouse")
        s.settle_output()
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)
        out = s.output()
        self.assertIn(b"\x1b]4;0;rgb:00/00/00;4;rgb:00/00/aa;", out)
        self.assertNotIn(b"38;2;", out)
        # Nearly every step of the four fades (start and end, out and in) is a palette
        # change of its own.
        self.assertGreaterEqual(out.count(b"\x1b]4;"), 4 * 60)
        self.assertTrue(out.endswith(b"\x1b]104\x1b\\" + RESTORED_MODES), out[-120:])


class Signals(TerminalTestCase):
    def test_end_signals_unwind_and_end_the_process_by_that_signal(self):
        for signo in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signo.name):
                s = self.start()
                s.wait_text(MENU)
                s.signal(signo)
                self.assertEqual(s.wait_exit(), -signo)
                self.assertTerminalRestored(s)
                self.assertNoFilesLeft(s)

    def test_crash_signals_restore_the_terminal(self):
        for signo in (signal.SIGSEGV, signal.SIGQUIT):
            with self.subTest(signal=signo.name):
                s = self.start()
                s.wait_text(MENU)
                s.signal(signo)
                self.assertEqual(s.wait_exit(), -signo)
                self.assertTerminalRestored(s)

    def test_stop_and_continue(self):
        s = self.start()
        s.wait_text(MENU)
        s.signal(signal.SIGTSTP)
        s.wait_for(lambda: s.state()["mouse_sgr_flag"] == "0" and s.state()["cursor_flag"] == "1",
                   "the terminal to be handed back while stopped")
        s.signal(signal.SIGCONT)
        s.wait_for(lambda: s.state()["mouse_sgr_flag"] == "1", "mouse reports again")
        s.wait_text(MENU)
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)


class Resize(TerminalTestCase):
    def test_too_small_a_terminal_shows_what_is_needed_then_the_screen_again(self):
        s = self.start()
        s.wait_text(MENU)
        s.resize(70, 20)
        s.wait_text("needs an 80x25 terminal; this one is 70x20")
        self.assertNotIn(MENU, s.text().lower())
        s.resize(80, 25)
        s.wait_text(MENU)
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)

    def test_starting_in_a_small_terminal_waits_and_ctrl_c_quits(self):
        s = self.start(width=60, height=20)
        s.wait_text("needs an 80x25 terminal; this one is 60x20")
        s.type("\x03")
        self.assertEqual(s.wait_exit(), 130)
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)


class WholeApplication(TerminalTestCase):
    COMMON = ["Zed", "ZD", "Someone Real", "(555)123-4567", "(555)7654321", "Oslo", "Norway",
              "19", "03", "amiga 500", "zyxel 19.2", "zed@example.invalid", "none", "Y",
              "the ängel", "555 1234", "24h"]
    COMPOSER = ["since 1992", "techno", "two days", "N"]

    def test_composer_application_by_keyboard_is_written_and_the_closing_screen_stays(self):
        s = self.start()
        s.wait_text(MENU)
        s.wait_lit()
        s.keys("Down", "Down")
        s.settle()
        s.keys("Enter")
        s.wait_gone(MENU)
        s.wait_lit()
        answers = self.COMMON + self.COMPOSER
        for answer in answers[:-1]:
            s.field(answer)
        s.type(answers[-1])
        s.settle()
        s.keys("NPage")
        s.wait_text("page 2 of 2")
        s.wait_lit()
        s.field("I want in.", next_key="Enter")
        s.type("Music åö.")
        s.settle()
        s.keys("M-s")
        self.assertEqual(s.wait_exit(), 0)

        self.assertEqual(s.files_left(), ["ZD-COMP.APP"])
        content = s.read_file("ZD-COMP.APP")
        for answer in self.COMMON + self.COMPOSER:
            self.assertIn(b"\r\n A: " + answer.encode("cp437") + b"\r\n", content)
        self.assertIn(b"\r\n  I want in.\r\n  Music \x86\x94.\r\n", content)
        # The closing screen names the file, and the shell's prompt will come below it.
        self.assertIn("ZD-COMP.", s.screen()[16])
        column, row, shown = s.cursor()
        self.assertEqual((row, shown), (24, True))
        self.assertTerminalRestored(s)

    def test_mouse_picks_a_type_and_escape_leads_back_out(self):
        s = self.start()
        s.wait_text(MENU)
        s.wait_lit()
        coder_row = s.row_with_colours(20)
        s.click(35, 20)  # highlights the coder line
        s.wait_for(lambda: s.row_with_colours(20) != coder_row, "the coder line to light up")
        s.settle()
        s.click(35, 20)  # a click on the lit line chooses it
        s.wait_gone(MENU)
        s.wait_lit()
        s.type("abc")
        s.escape()
        s.wait_text(MENU)
        s.wait_lit()
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)


def main():
    global BINARY
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not tmux_driver.tmux_available():
        print("tmux is not installed: skipping the terminal tests")
        return 77
    BINARY = sys.argv[1]
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
