// SPDX-License-Identifier: GPL-2.0-or-later
// Ending the run: instead of exit() deep inside, EndProgram unwinds to main(), so every
// back-end and device restores itself on the way out and tests can run whole sequences.
#pragma once

struct ProgramEnd {
  int exitCode;
};

[[noreturn]] inline void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}
