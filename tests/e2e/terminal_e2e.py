#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end runs of the program in a real terminal (tmux).

Usage: terminal_e2e.py PATH-TO-APPGEN [unittest arguments]
Exits 77 (skipped) when tmux is not installed.
"""

import errno
import os
import resource
import concurrent.futures
import signal
import sys
import tempfile
import time
import unittest

import slow_link
import tmux_driver
from fake_terminal import CURSOR_POSITION_REQUEST, FakeTerminal
from tmux_driver import Session

BINARY = None
MENU = "application"  # on every menu line of the title screen
# The last bytes of every run: cursor style, cursor, autowrap, mouse modes, Alt keys.
RESTORED_MODES = b"\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r"
# Looks like a plain xterm to the program; tmux itself takes the palette changes.
PALETTE_TERMINAL = {"TMUX": None, "TERM": "xterm-256color"}
PALETTE_RESET = b"\x1b]104\x1b\\"
CLEAR = b"\x1b[0m\x1b[H\x1b[2J"
FRESH_LINE = b"\x1b[25;1H\r\n"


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
        self.assertEqual(session.temporary_files_left(), [], "the music's staging file is left")

    def leaveFormAndMenu(self, session):
        """Escape on a form, then on the menu: a clean end with nothing written."""
        session.escape()
        session.wait_text(MENU)
        session.wait_lit()
        session.escape()
        self.assertEqual(session.wait_exit(), 0)
        self.assertTerminalRestored(session)
        self.assertNoFilesLeft(session)


class StartAndEnd(TerminalTestCase):
    def test_escape_on_the_menu_ends_with_the_terminal_as_it_was(self):
        s = self.start()
        s.wait_text(MENU)
        self.assertIn("kelvitar", s.text().lower())
        environment = s.environment()
        self.assertEqual(environment.get("SDL_AUDIODRIVER"), "dummy", "a test would play aloud")
        self.assertEqual(environment.get("TMPDIR"), s.tmpdir)
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)
        # The cleared screen stays; the cursor is where the program left it.
        self.assertEqual(s.text().strip(), "")
        self.assertTrue(s.output().endswith(RESTORED_MODES), s.output()[-120:])
        state = s.state()
        self.assertEqual((state["cursor_x"], state["cursor_y"]), ("0", "0"))

    def test_a_c_locale_in_a_utf8_terminal_still_runs(self):
        # The terminal decides, not the locale.
        s = self.start(env={"LANG": "C", "LC_ALL": "C"})
        s.wait_text(MENU)
        self.assertIn("═", s.text())
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)


class TerminalAnswers(unittest.TestCase):
    """What the program asks the terminal at start, on a terminal played by the test."""

    def start(self, **kwargs):
        terminal = FakeTerminal(BINARY, **kwargs)
        self.addCleanup(terminal.close)
        return terminal

    def test_a_terminal_that_is_not_utf8_is_refused_and_left_as_it_was(self):
        t = self.start()
        t.wait_output(CURSOR_POSITION_REQUEST)
        t.answer(b"\x1b[12;3R")  # the letter's two bytes took two cells
        self.assertEqual(t.wait_exit(), 1)
        # After taking its question off the line again, only the reason.
        self.assertEqual(t.output().split(b"\x1b[K", 1)[1],
                         b"appgen: needs a UTF-8 terminal; set this one's character encoding "
                         b"to UTF-8\r\n")
        self.assertTrue(t.modes_restored())
        self.assertEqual(t.files_left(), [])

    def test_the_cursor_style_goes_back_as_the_terminal_reported_it(self):
        # Each terminal also gets an Escape typed while it is asked: kept, it ends the run
        # as soon as the menu is up.
        cases = [("xterm", b"\x1bP1$r2 q\x1b\\\x1b[3;2R", b"\x1b[2 q"),
                 ("no style", b"\x1b[3;2R", b"\x1b[0 q"),
                 ("silent", b"", b"\x1b[0 q")]
        runs = [(case, self.start()) for case in cases]
        for (name, answer, style), t in runs:
            t.wait_output(CURSOR_POSITION_REQUEST)
            t.answer(b"\x1b")
            time.sleep(tmux_driver.ESCAPE_GAP)
            t.answer(answer)
        for (name, answer, style), t in runs:
            with self.subTest(terminal=name):
                self.assertEqual(t.wait_exit(), 0)
                out = t.output()
                self.assertTrue(out.endswith(style + RESTORED_MODES[len(b"\x1b[0 q"):]),
                                out[-120:])
                self.assertTrue(t.modes_restored())


class PalettePath(TerminalTestCase):
    def test_a_terminal_with_a_palette_gets_its_own_colours_back(self):
        s = self.start(env=PALETTE_TERMINAL)
        s.wait_text(MENU)
        s.wait_for(lambda: s.state()["mouse_sgr_flag"] == "1", "the menu to take the mouse")
        s.settle_output()
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)
        out = s.output()
        self.assertIn(b";4;rgb:0/0/a;", out)  # the standard blue, as the terminal's colour 4
        self.assertNotIn(b"38;2;", out)
        # Nearly every step of the two fades with something on screen (the title's in, the
        # menu's out) is a palette change of its own; the two over a blank screen send none.
        self.assertGreaterEqual(out.count(b"\x1b]4;"), 2 * 60)
        self.assertTrue(out.endswith(PALETTE_RESET + RESTORED_MODES), out[-120:])
        # Around the screen the terminal keeps its own colours (a light one stays light).
        self.assertNotIn(b"\x1b]11;", out)
        self.assertNotIn(b"\x1b]111", out)


# Every signal that ends a program by default: the end signals unwind cleanly, the crash
# signals restore the terminal at once.
END_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1, signal.SIGUSR2,
               signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGPWR,
               signal.SIGSTKFLT, signal.SIGXCPU, signal.SIGRTMIN, signal.SIGRTMAX]
CRASH_SIGNALS = [signal.SIGSEGV, signal.SIGQUIT, signal.SIGTRAP, signal.SIGSYS]


class Signals(TerminalTestCase):
    def test_end_and_crash_signals_restore_the_terminal_and_end_by_that_signal(self):
        # Started side by side: each takes a while to reach its menu.
        runs = [(signo, self.start()) for signo in END_SIGNALS + CRASH_SIGNALS]
        for signo, s in runs:
            with self.subTest(signal=signo.name):
                s.wait_text(MENU)
                s.signal(signo)
                self.assertEqual(s.wait_exit(), -signo)
                self.assertTerminalRestored(s)
                self.assertNoFilesLeft(s)

    def test_a_broken_pipe_signal_changes_nothing(self):
        s = self.start()
        s.wait_text(MENU)
        s.wait_lit()
        s.signal(signal.SIGPIPE)
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)

    def test_stop_and_continue(self):
        # TSTP from the keyboard's suspend key, TTIN and TTOU from a background job's read
        # and write: each stops with the terminal handed back, and takes it again.
        stops = [signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU]
        runs = [(signo, self.start()) for signo in stops]
        for signo, s in runs:
            with self.subTest(signal=signo.name):
                s.wait_text(MENU)
                s.signal(signo)
                s.wait_for(lambda: s.state()["mouse_sgr_flag"] == "0"
                           and s.state()["cursor_flag"] == "1",
                           "the terminal to be handed back while stopped")
                s.signal(signal.SIGCONT)
                s.wait_for(lambda: s.state()["mouse_sgr_flag"] == "1", "mouse reports again")
                s.wait_text(MENU)
                s.escape()
                self.assertEqual(s.wait_exit(), 0)
                self.assertTerminalRestored(s)


def open_form(s):
    """The artist form, on the palette path (where the capture cannot see the fades)."""
    s.wait_text(MENU)
    s.keys("Enter")
    s.wait_gone(MENU)
    s.settle_output()


def open_free_text(s):
    open_form(s)
    s.keys("NPage")
    s.wait_text("page 2 of 2")
    s.settle_output()


class SignalsOnPages(TerminalTestCase):
    def test_end_signals_on_the_form_and_the_free_text_page(self):
        cases = [(place, open_page, signo)
                 for place, open_page in (("form", open_form), ("free text", open_free_text))
                 for signo in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]

        def run(case):
            _, open_page, signo = case
            s = self.start(env=PALETTE_TERMINAL)
            open_page(s)
            s.type("half")
            s.wait_typed("half")
            s.signal(signo)
            return s, s.wait_exit()

        # Side by side: each run takes seconds to reach its page.
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            results = [pool.submit(run, case) for case in cases]
        for (place, _, signo), result in zip(cases, results):
            with self.subTest(place=place, signal=signo.name):
                s, code = result.result()
                self.assertEqual(code, -signo)
                self.assertTerminalRestored(s)
                self.assertNoFilesLeft(s)
                out = s.output()
                # The prompt then goes on a line of its own below the screen.
                self.assertTrue(out.endswith(PALETTE_RESET + RESTORED_MODES + FRESH_LINE),
                                out[-120:])
                self.assertEqual(s.state()["cursor_y"], "24")
                self.assertEqual(s.state()["cursor_x"], "0")


class PcKeys(TerminalTestCase):
    """Keys give what a PC gave, as tmux sends them: Shift with a grey key is that key,
    Ctrl-H is Backspace, and ó is a letter that no field takes (never Alt-S)."""

    def test_ctrl_h_in_a_field_is_backspace(self):
        s = self.start()
        open_form(s)
        s.type("ab")
        s.wait_typed("ab")
        s.keys("C-h")
        s.type("c")
        s.wait_typed("ac")
        self.leaveFormAndMenu(s)

    def test_shift_home_and_o_acute_on_the_free_text_page(self):
        s = self.start()
        open_free_text(s)
        s.type("abc")
        s.wait_typed("abc")
        s.keys("S-Home")
        s.type("X")
        s.wait_for(lambda: "Xabc" in s.text(), "X typed at the start of the line")
        s.keys("End")
        s.type(" canci")
        s.wait_typed("Xabc canci")
        s.type("\u00f3")
        s.type("n")
        s.wait_typed("Xabc cancin")
        self.assertEqual(s.files_left(), [])
        s.keys("PPage")
        s.wait_gone("page 2 of 2")
        s.settle_output()
        self.leaveFormAndMenu(s)


class Resize(TerminalTestCase):
    def test_too_small_a_terminal_shows_what_is_needed_then_the_screen_again(self):
        s = self.start()
        s.wait_text(MENU)
        s.resize(70, 20)
        s.wait_text("needs an 80x24 terminal; this one is 70x20")
        self.assertNotIn(MENU, s.text().lower())
        s.resize(80, 25)
        s.wait_text(MENU)
        # Drawn again from a cleared terminal.
        self.assertIn(CLEAR, s.output().split(b"70x20")[-1])
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)

    def test_a_pane_one_row_short_shows_all_but_the_last_row_and_runs(self):
        # As tmux's status line leaves it of an 80x25 window.
        s = self.start(height=24)
        s.wait_text(MENU)
        lines = s.screen()
        self.assertEqual(len(lines), 24)
        self.assertNotIn("needs an", s.text())
        # The 80x25 title's first row is where it belongs: nothing scrolled.
        s.resize(80, 25)
        s.wait_for(lambda: len(s.screen()) == 25, "a pane of 25 rows")
        s.wait_for(lambda: s.screen()[:24] == lines, "the same rows, the last one added")
        s.resize(80, 24)
        s.wait_for(lambda: s.screen() == lines, "the 24 rows again")
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        self.assertTerminalRestored(s)

    def test_a_resize_on_the_form_keeps_the_answer_and_the_focus(self):
        s = self.start()
        s.wait_text(MENU)
        s.wait_lit()
        s.keys("Enter")
        s.wait_gone(MENU)
        s.wait_lit()
        s.type("Zed")
        s.wait_typed("Zed")
        s.resize(79, 25)
        s.wait_text("needs an 80x24 terminal; this one is 79x25")
        # Typed while the form cannot be seen: lost, as are clicks.
        s.type("lost")
        s.click(20, 3)
        s.resize(78, 25)  # once this shows, what was typed before it has been read
        s.wait_text("needs an 80x24 terminal; this one is 78x25")
        s.resize(80, 25)
        s.wait_text("artist applification")
        s.wait_for(lambda: s.cursor() == (14, 3, True), "the cursor back after the answer")
        self.assertEqual(s.screen()[2][:20], "│ hANDLE [Zed.......")
        s.type("dy")
        s.wait_typed("Zeddy")
        self.leaveFormAndMenu(s)

    def test_starting_in_a_small_terminal_waits_and_ctrl_c_quits(self):
        s = self.start(width=60, height=20)
        # A shorter wording where the long one would be cut.
        s.wait_text("need 80x24, have 60x20; Ctrl-C quits")
        s.type("\x03")
        self.assertEqual(s.wait_exit(), 130)
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)

    def test_the_message_is_shown_in_fixed_colours_on_the_terminal_s_own_palette(self):
        # Shrunk mid-fade on the palette path, where colours 0 and 7 may both be black.
        s = self.start(env=PALETTE_TERMINAL)
        s.wait_text(MENU)
        s.resize(70, 25)
        s.wait_text("this one is 70x25")
        before = s.output().split(b"appgen needs an 80x24")[0]
        last_colour_change = max(before.rfind(b"\x1b]4;"), before.rfind(b"\x1b]11;"))
        self.assertGreater(before.rfind(PALETTE_RESET), last_colour_change, before[-200:])
        self.assertTrue(before.endswith(b"\x1b[37;40m"), before[-200:])
        s.resize(80, 25)
        s.wait_text(MENU)
        s.settle_output()
        s.escape()
        self.assertEqual(s.wait_exit(), 0)
        # The program's colours came back with the screen.
        self.assertIn(b"\x1b]4;0;", s.output().split(b"70x25")[-1])
        self.assertTerminalRestored(s)


def shown_lines(s):
    return [line.rstrip() for line in s.screen() if line.strip()]


class Faults(TerminalTestCase):
    def test_a_sound_error_leaves_its_line_and_ends_with_1(self):
        cases = [
            dict(env={"MIDAS": "-s9"}, args=(), message="Illegal Sound Device"),
            dict(env={}, args=("first", "s5"), message="Invalid command line option"),
        ]
        for case in cases:
            with self.subTest(message=case["message"]):
                s = self.start(env=case["env"], args=case["args"])
                self.assertEqual(s.wait_exit(), 1)
                self.assertEqual(shown_lines(s), ["Zun SoundSystem ERROR: " + case["message"]])
                self.assertTerminalRestored(s)
                self.assertNoFilesLeft(s)

    def coder_free_text_of_zd(self, s):
        """The coder form with the abbreviation ZD, then its free-text page: Alt-S saves
        ZD-CODE.APP."""
        s.wait_text(MENU)
        s.keys("Down", "Enter")  # the coder form
        s.wait_text("coder applification")
        s.settle_output()
        s.field("")
        s.type("ZD")
        s.wait_typed("ZD")
        s.keys("NPage")
        s.wait_text("page 2 of 2")
        s.settle_output()

    def give_up_after_the_error(self, s, number):
        """The error line, a key: the free text again with what was typed; then back to the
        form and out through the menu, which ends with the failed save's number."""
        s.wait_text("I/O error %d" % number)
        lines = shown_lines(s)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"\b%d\b.*ZD-CODE\.APP" % number)
        s.keys("Space")
        s.wait_text("page 2 of 2")
        s.settle_output()
        s.keys("PPage")
        s.wait_text("coder applification")
        # Back in the abbreviation, whose editor drops keys already waiting when it starts:
        # once it shows the answer before the cursor it has started.
        s.wait_typed("ZD")
        s.settle_output()
        s.escape()
        s.wait_text(MENU)
        s.settle_output()
        s.escape()
        self.assertEqual(s.wait_exit(), number)

    def test_a_directory_in_the_way_of_the_file_keeps_the_application_and_its_error_number(self):
        # On the palette path, so the fades have changed the palette when the error comes.
        s = self.start(env=PALETTE_TERMINAL)
        self.coder_free_text_of_zd(s)
        os.mkdir(os.path.join(s.workdir, "ZD-CODE.APP"))
        s.keys("M-s")
        self.give_up_after_the_error(s, errno.EISDIR)
        out = s.output()
        self.assertIn(b"\x1b]4;", out)
        self.assertTrue(out.endswith(PALETTE_RESET + RESTORED_MODES), out[-120:])
        self.assertEqual(s.files_left(), ["ZD-CODE.APP"])
        self.assertEqual(os.listdir(os.path.join(s.workdir, "ZD-CODE.APP")), [])
        self.assertEqual(s.temporary_files_left(), [])
        self.assertTerminalRestored(s)

    def test_a_file_size_limit_met_while_saving_is_an_error_that_keeps_the_older_file(self):
        s = self.start()
        self.coder_free_text_of_zd(s)
        older = b"an older application\r\n"
        with open(os.path.join(s.workdir, "ZD-CODE.APP"), "wb") as f:
            f.write(older)
        # As `ulimit -f` would, but only now: the music's staging file is larger than the
        # application file.
        _, hard = resource.prlimit(s.pid(), resource.RLIMIT_FSIZE)
        resource.prlimit(s.pid(), resource.RLIMIT_FSIZE, (64, hard))
        s.keys("M-s")
        self.give_up_after_the_error(s, errno.EFBIG)
        self.assertTerminalRestored(s)
        self.assertEqual(s.files_left(), ["ZD-CODE.APP"])
        self.assertEqual(s.read_file("ZD-CODE.APP"), older)
        self.assertEqual(s.temporary_files_left(), [])

    def test_a_dumb_terminal_is_refused_and_left_untouched(self):
        s = self.start(env={"TERM": "dumb"})
        self.assertEqual(s.wait_exit(), 1)
        self.assertEqual(shown_lines(s), ["appgen: needs a terminal with cursor addressing and "
                                          "colour, not TERM=dumb"])
        self.assertNotIn(b"\x1b", s.output())
        self.assertTerminalRestored(s)
        self.assertNoFilesLeft(s)

    def test_a_temporary_directory_that_is_a_file_gives_way_to_tmp(self):
        with tempfile.NamedTemporaryFile() as not_a_directory:
            s = self.start(env={"TMPDIR": not_a_directory.name})
            s.wait_text(MENU)
            s.settle_output()
            s.escape()
            self.assertEqual(s.wait_exit(), 0)
            self.assertTerminalRestored(s)
            self.assertNoFilesLeft(s)


class WholeApplication(TerminalTestCase):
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
        self.leaveFormAndMenu(s)


COMMON_QUESTIONS = [
    "hANDLE?", "aBBREVAT.?", "rEAL nAME?", "vOiCE pHONE?", "dATA pHONE?", "cITY, (sTATE)?",
    "cOUNTRY?", "aGE?", "yEARS oF bBSing?", "cOMPUTER tYPE?", "mODEM tYPE?",
    "yOUR e-mAIL aND/oR bBS wHERE yOU cAN bE cONTACTED?",
    "oTHER cOOL gROUPS yOU hAVE bEEN/aRE iN?", "dO yOU rUN bBS?", "bBS nAME?", "bBS nUMBER?",
    "oTHER bBS iNfO?"]
LANGUAGES = "wHICH lANGUAGES yOU cAN dEAL wITH?"
SECTION_QUESTIONS = {
    "artist": ["hOW lONG hAVE yOU bEEN aRTIST?", "tYPE oF aRT yOU dRAW?",
               "hOW lONG yOU sPEND oN oNE wORK?", "lARGEST pIC yOU hAVE mADE?",
               "dO yOU pROGRAM?", LANGUAGES],
    "coder": ["dO yOU cODE wITH pPLC?", "aLL lANGUAGES yOU cAN cODE wITH?",
              "tYPES oF eFFECTS yOU cAN cODE?"],
    "composer": ["hOW lONG hAVE yOU bEEN cOMPOSING?", "tYPE oF mUSIC yOU cOMPOSE?",
                 "hOW lONG dO yOU sPEND oN oNE sONG?", "dO yOU pROGRAM?", LANGUAGES],
    "courier": ["cAN yOU dEAL wITH lONG dISTANCE cALLS?", "hOW oFTEN yOU cAN mAKE cALLS?",
                "dO yOU pROGRAM?", LANGUAGES],
}
# The answers of fields 1 to 13, typed one after another with Tab.
ABOUT_YOU = ["Zed", "ZD", "Someone Real", "(555)123-4567", "(555)7654321", "Oslo", "Norway",
             "19", "03", "amiga 500", "zyxel 19.2", "zed@example.invalid", "none"]
BBS = [(14, "Y"), (15, "the ängel"), (16, "555 1234"), (17, "24h")]


def steps(first, answers, move="Tab"):
    """(field, answer, move) for answers typed into consecutive fields from first on."""
    return [(first + i, answer, move) for i, answer in enumerate(answers)]


# A whole application of each type. A move is a tmux key name or a click on (column, row).
# menu: the moves on the title menu, each with the menu line that is lit afterwards (None
# when it starts the form). form and free: what is typed where, and how the focus moves on.
# written: the fields whose blocks the file must carry, in order. lines: the 15 free lines.
APPLICATIONS = [
    dict(
        name="artist", code="ARTI", title=" " * 13 + "aRTiST aPPLiFiCATi0N" + " " * 14,
        menu=[("Enter", None)],
        # The abbreviation is reached by a click on its closing bracket; with no BBS the
        # BBS fields are passed over and left out, the languages question is asked.
        form=[(1, "Zed", (45, 3)), (2, "Äx", "Tab")] + steps(3, ABOUT_YOU[2:])
        + steps(14, ["N"]) + steps(18, ["since 1990", "ansi", "a week", "80x50", "Y"])
        + [(23, "pascal, c", "NPage")],
        written=list(range(1, 15)) + list(range(18, 24)),
        # A click in the middle of the first line puts the cursor there.
        free=[("Art ö", "Tab"), ("Line two", (5, 8)), ("!", "M-s")],
        lines=["Ar!t ö", "Line two"]),
    dict(
        name="coder", code="CODE", title=" " * 13 + "cODER aPPLiFiCATi0N" + " " * 15,
        # A click lights a line, a click on the lit line chooses it.
        menu=[((35, 20), 20), ((35, 20), None)],
        form=steps(1, ABOUT_YOU) + [(n, a, "Tab") for n, a in BBS]
        + steps(18, ["yes", "asm, c"]) + [(20, "plasma, tunnels", "NPage")],
        written=list(range(1, 21)),
        # A click far right on an empty line puts the cursor at its start.
        free=[("Code.", "Enter"), ("", (40, 12)), ("Demos £", "M-s")],
        lines=["Code.", "", "", "", "Demos £"]),
    dict(
        name="composer", code="COMP", title=" " * 11 + "cOMPoSER aPPLiFiCATi0N" + " " * 14,
        menu=[("Down", 20), ("Down", 21), ("Up", 20), ("Down", 21), ("Enter", None)],
        # The first section field is reached by a click on its opening bracket; the
        # languages question stays closed.
        form=steps(1, ABOUT_YOU) + [(n, a, "Tab") for n, a in BBS[:-1]] + [(17, "24h", (40, 14))]
        + steps(18, ["since 1992", "techno", "two days"]) + [(21, "N", "NPage")],
        written=list(range(1, 22)),
        free=[("I want in.", "Enter"), ("Music åö.", "M-s")],
        lines=["I want in.", "Music åö."]),
    dict(
        name="courier", code="COUR", title=" " * 12 + "cOURiER aPPLiFiCATi0N" + " " * 14,
        menu=[("Down", 20), ("Down", 21), ("Down", 22), ("Enter", None)],
        # A first form is left with Escape: the menu is back on its first line and the next
        # form starts empty.
        abandoned="Wrong",
        # The BBS name is typed, then BBS is answered N after all: the name is left out.
        # The languages field is reached by a click on its opening bracket.
        form=steps(1, ABOUT_YOU) + [(14, "Y", "Tab"), (15, "Board", "BTab"), (14, "N", "Tab")]
        + steps(18, ["yes", "daily"]) + [(20, "Y", (41, 18)), (21, "none really", "NPage")],
        written=list(range(1, 15)) + list(range(18, 22)),
        free=[("Ship it.", "M-s")],
        lines=["Ship it."]),
]
BAR = "\x1b[48;2;0;0;170m"  # the lit menu line's background at full brightness


def lit_menu_line(s):
    lit = [row for row in range(19, 23) if BAR in s.row_with_colours(row)]
    return lit[0] if len(lit) == 1 else None


def questions_and_answers(lines):
    """(question, answer) of every block in the file, in order."""
    blocks = []
    for i, line in enumerate(lines):
        if line.startswith(b" Q: "):
            answer = lines[i + 1]
            assert answer.startswith(b" A: "), answer
            blocks.append((line[4:].decode("cp437"), answer[4:].decode("cp437")))
    return blocks


class ApplicationRun:
    """A whole application of one type, from the title to the closing screen."""
    case = None

    def choose_on_menu(self, s):
        s.wait_text(MENU)
        s.wait_lit()
        for move, lit in self.case["menu"]:
            s.move(move)
            if lit:
                s.wait_for(lambda: lit_menu_line(s) == lit, "menu line %d to light up" % lit)
                s.settle()
        s.wait_gone(MENU)
        s.wait_lit()

    def test_a_whole_application_is_written_and_the_closing_screen_stays(self):
        case = self.case
        s = self.start()
        self.choose_on_menu(s)
        if case.get("abandoned"):
            s.type(case["abandoned"])
            s.wait_typed(case["abandoned"])
            s.escape()
            s.wait_text(MENU)
            s.wait_for(lambda: lit_menu_line(s) == 19, "the menu's first line to light up")
            self.choose_on_menu(s)
            self.assertEqual(s.screen()[2][10:30], "." * 20, "the new form is not empty")

        answers = {}
        for field, answer, move in case["form"][:-1]:
            answers[field] = answer
            s.field(answer, move)
        field, answer, move = case["form"][-1]
        answers[field] = answer
        s.type(answer)
        s.wait_typed(answer)
        s.move(move)
        s.wait_text("page 2 of 2")
        s.wait_lit()
        for text, move in case["free"][:-1]:
            s.field(text, move)
        text, move = case["free"][-1]
        s.type(text)
        s.wait_typed(text)
        s.move(move)
        self.assertEqual(s.wait_exit(), 0)

        base = answers[2] + "-" + case["code"]
        self.assertEqual(s.files_left(), [base + ".APP"])
        self.assertEqual(s.temporary_files_left(), [])
        content = s.read_file(base + ".APP")
        lines = content.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the file does not end with CR LF")
        self.assertIn(b" " * 14 + b"\xb3" + case["title"].encode("cp437") + b"\xb3", lines)
        questions = COMMON_QUESTIONS + SECTION_QUESTIONS[case["name"]]
        self.assertEqual(questions_and_answers(lines),
                         [(questions[n - 1], answers[n]) for n in case["written"]])
        free_lines = case["lines"] + [""] * (15 - len(case["lines"]))
        self.assertEqual(lines[-16:-1], [b"  " + line.encode("cp437") for line in free_lines])
        if case.get("abandoned"):
            self.assertNotIn(case["abandoned"].encode(), content)

        # The closing screen names the file and the archive; the shell's prompt will come
        # below them, on row 24.
        screen = s.screen()
        self.assertEqual(screen[16][12:12 + len(base) + 4], base + ".app")
        self.assertEqual(screen[17][30:30 + len(base) + 8], base + ".zip/arj")
        column, row, shown = s.cursor()
        self.assertEqual((row, shown), (24, True))
        self.assertTerminalRestored(s)


def application_case(name):
    return next(case for case in APPLICATIONS if case["name"] == name)


class ArtistApplication(ApplicationRun, TerminalTestCase):
    case = application_case("artist")


class CoderApplication(ApplicationRun, TerminalTestCase):
    case = application_case("coder")


class ComposerApplication(ApplicationRun, TerminalTestCase):
    case = application_case("composer")


class CourierApplication(ApplicationRun, TerminalTestCase):
    case = application_case("courier")


class SlowLink(unittest.TestCase):
    """Behind a link slower than a fade's output (256 kbit/s, 24-bit colours as in tmux)."""

    RATE = 32_000
    # The form's labels are light grey: 42 levels up from black, a fade step each.
    GREY_STEPS = 42

    def test_a_page_change_drops_steps_ends_exact_and_echoes_at_once(self):
        env = dict(os.environ, TERM="tmux-256color", TMUX="/tmp/slow-link,1,0", MIDAS="-s5",
                   SDL_AUDIODRIVER="dummy", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        with tempfile.TemporaryDirectory(prefix="appgen-slow-") as cwd:
            link = slow_link.SlowLink([os.path.abspath(BINARY)], env, self.RATE, cwd=cwd)
            self.addCleanup(link.close)
            m = link.model
            self.assertIsNotNone(link.run_until(
                lambda: "aRTIST" in m.text(19) and m.shows_standard_colours(), 60), "the menu")
            self.assertTrue(link.settle(0.5, 60))
            start = time.monotonic()
            link.type(b"\r")
            # While the form fades in, a key for its first field.
            link.run_for(0.7)
            typed = time.monotonic()
            link.type(b"|")
            colours = []  # what the form's first label went through
            end = link.run_until(lambda: self._looked_at(m, colours) and "hANDLE" in m.text(3)
                                 and m.shows_standard_colours(), 60)
            self.assertIsNotNone(end, "the form never came up in its own colours")
            echo = link.run_until(lambda: m.text(3)[10] == "|", 20)
            self.assertIsNotNone(echo, "the key typed during the page change never came back")
            shown_steps = len(colours)
            self.assertLess(shown_steps, self.GREY_STEPS // 2, "steps dropped: %s" % colours)
            self.assertGreater(shown_steps, 2, "but the fades are seen")
            self.assertTrue(m.shows_standard_colours(), "the last frame has the saved palette")
            self.assertLess(typed, end)
            # The fade's end is shown ahead of the program's own, so besides the frame the echo
            # waits behind, the one that brings the field's cursor back may come in between.
            self.assertLessEqual(link.frames_between(end + 1e-6, echo), 3,
                                 "the echo waits behind one frame at most")
            self.assertEqual(link.end(), -signal.SIGTERM)

    def test_behind_a_round_trip_frames_on_their_way_keep_the_fades_and_end_on_time(self):
        # 200 ms there and back, up to 50 ms more: across a continent.
        delay, jitter = 0.2, 0.05
        env = dict(os.environ, TERM="tmux-256color", TMUX="/tmp/slow-link,1,0", MIDAS="-s5",
                   SDL_AUDIODRIVER="dummy", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        with tempfile.TemporaryDirectory(prefix="appgen-slow-") as cwd:
            link = slow_link.SlowLink([os.path.abspath(BINARY)], env, self.RATE, cwd=cwd,
                                      delay=delay, jitter=jitter)
            self.addCleanup(link.close)
            m = link.model
            self.assertIsNotNone(link.run_until(
                lambda: "aRTIST" in m.text(19) and m.shows_standard_colours(), 60), "the menu")
            self.assertTrue(link.settle(0.5, 60))
            start = time.monotonic()
            link.type(b"\r")
            colours = []
            end = link.run_until(lambda: self._looked_at(m, colours) and "hANDLE" in m.text(3)
                                 and m.shows_standard_colours(), 60)
            self.assertIsNotNone(end, "the form never came up in its own colours")
            # One frame a round trip would bring 4; the link's rate carries about 20.
            self.assertGreaterEqual(link.frames_between(start, end), 10)
            self.assertGreater(len(colours), 2, "the fades are seen: %s" % colours)
            self.assertLess(len(colours), self.GREY_STEPS // 2, "steps dropped: %s" % colours)
            # Nominal 1.032 s and the round trip; a loaded machine may add a little.
            self.assertLess(end - start, 1.2 * (1.032 + delay + jitter))
            typed = time.monotonic()
            link.type(b"|")
            echo = link.run_until(lambda: m.text(3)[10] == "|", 20)
            self.assertIsNotNone(echo, "the key never came back")
            self.assertLess(echo - typed, 2 * (delay + jitter), "the echo within a round trip")
            self.assertEqual(link.end(), -signal.SIGTERM)

    @staticmethod
    def _looked_at(model, colours):
        """Notes each new colour of the first label's capitals; always true."""
        row = model.cells[2]
        line = "".join(cell[0] for cell in row)
        at = line.find("hANDLE")
        if at >= 0:
            colour = model.seen(row[at + 1][1])
            if colour and (not colours or colours[-1] != colour):
                colours.append(colour)
        return True


class JitteryLink(unittest.TestCase):
    """Behind a link that cuts the terminal's answers at random points and holds each piece
    and each key back up to 200 ms (as over ssh from a phone): nothing of an answer is ever
    typed, nor taken as Escape. Seeded: a failure comes back the same."""

    SEEDS = (1, 2, 3)
    FREE_LINE = "Line"

    def run_one(self, seed, cwd):
        env = dict(os.environ, TERM="xterm-256color", MIDAS="-s5", SDL_AUDIODRIVER="dummy",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        jitter = slow_link.Jitter(seed)
        link = slow_link.SlowLink([os.path.abspath(BINARY)], env, None, cwd=cwd, back=jitter)
        self.addCleanup(link.close)
        m = link.model

        def screen():
            return "\n".join(m.text(row) for row in range(1, slow_link.ROWS + 1))

        def shown(text, what):
            self.assertIsNotNone(link.run_until(lambda: text in screen(), 30),
                                 "%s never came; the screen:\n%s" % (what, screen()))
            self.assertTrue(link.settle(0.5, 30))

        shown("aRTIST", "the menu")
        link.type(b"\r")
        shown("hANDLE", "the artist form")
        # Each key goes once the one before has arrived: a short field drops what was typed
        # ahead of it, so a letter held back with the Tab before it would be lost.
        for key in [b"Z", b"e", b"d", b"\t", b"Z", b"D"]:
            link.type(key)
            link.run_until(lambda: not jitter.pending, 5)
            link.run_for(0.1)
        self.assertTrue(link.settle(0.5, 20))
        link.type(b"\x1b[6~")  # Page Down, to the free text
        shown("pAGE 2 oF 2", "the free text")
        for key in self.FREE_LINE.encode():
            link.type(bytes([key]))
            link.run_until(lambda: not jitter.pending, 5)
            link.run_for(0.1)
        self.assertTrue(link.settle(0.5, 20))
        link.type(b"\x1bs")  # Alt-S
        link.run_until(lambda: link.process.poll() is not None, 30)
        self.assertEqual(link.process.wait(10), 0)
        self.assertGreater(jitter.pieces, 20, "the answers went in pieces")
        return sorted(os.listdir(cwd))

    def test_answers_cut_and_held_back_are_never_keys(self):
        for seed in self.SEEDS:
            with self.subTest(seed=seed), tempfile.TemporaryDirectory(prefix="appgen-jitter-") as cwd:
                self.assertEqual(self.run_one(seed, cwd), ["ZD-ARTI.APP"])
                with open(os.path.join(cwd, "ZD-ARTI.APP"), "rb") as f:
                    lines = f.read().split(b"\r\n")
                answers = questions_and_answers(lines)
                self.assertEqual(answers[:2], [(COMMON_QUESTIONS[0], "Zed"),
                                               (COMMON_QUESTIONS[1], "ZD")])
                self.assertEqual(lines[-16], b"  " + self.FREE_LINE.encode())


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
