// Ending the run: instead of exit() deep inside, EndProgram unwinds to main(), so every
// back-end and device restores itself on the way out and tests can run whole sequences.
#pragma once

#include <string_view>

struct ProgramEnd {
  int exitCode;
};

[[noreturn]] inline void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}

// The one line that reports what ended a run, on a fresh text screen (blank, standard
// colours) so that it is readable whatever the screen showed, even in the middle of a
// fade. The cursor ends at the start of the next row.
void ShowErrorLine(std::string_view line);

// The input/output error report: the error number (an errno value) and what failed, on
// one line; the number becomes the exit code.
[[noreturn]] void IoFailure(int errorNumber, std::string_view what = {});
