// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's modes and what gives it back as it was: raw input while the program runs,
// and one text, prepared in advance, that every end writes (the signal handlers too).
#pragma once

#include <string_view>

// Autowrap off: a terminal that wraps at once (no pending wrap) would otherwise scroll the
// whole screen when the bottom-right cell is drawn. The screen is cleared after these.
inline constexpr std::string_view SetupModes = "\x1b[?1036s\x1b[?1036h\x1b[?7l";
inline constexpr std::string_view MouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
// Put back at the end, after the cursor style.
inline constexpr std::string_view RestoreModes =
    "\x1b[?25h\x1b[?7h\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r";
// Cancels a control sequence that a frame cut short had begun, so that what follows it at
// an end is read as meant.
inline constexpr std::string_view CancelSequence = "\x18";
// The first column below the screen's last row: the next row of a taller terminal, a
// scrolled-in one on a terminal of 25 rows or fewer.
inline constexpr std::string_view FreshLine = "\x1b[25;1H\r\n";

// Notes the modes of the terminal on input (a host without modes, such as a test's socket,
// has none to set or give back) and that output is where the give-back text goes.
void PrepareTerminalModes(int input, int output);
// Raw modes: every byte as typed, nothing echoed, no signals from keys.
void TakeTerminalAgain();
// The modes as they were, without the give-back text (a refusal at start).
void LeaveRawModes();
// What GiveTerminalBack writes; a signal handler never sees half of it.
void SetGiveBackText(std::string_view text);
// Whether the shell's prompt then goes on a fresh line below the screen: on every end but
// the two that mean to leave their last screen. Set until said otherwise.
void SetFreshLine(bool freshLine);
// Writes the give-back text and restores the modes, dropping input not yet read.
// Async-signal-safe: fcntl(), write() and tcsetattr() only.
void GiveTerminalBack();
// Drops input that arrived after the last read (late answers are not the shell's).
void FlushTerminalInput();
