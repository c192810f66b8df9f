// SPDX-License-Identifier: GPL-2.0-or-later
// The lines that report what ended a run.
#pragma once

#include <string_view>

// The one line that reports what ended a run, on a fresh text screen (blank, standard
// colours) so that it is readable whatever the screen showed, even in the middle of a
// fade. The cursor ends at the start of the next row.
void ShowErrorLine(std::string_view line);

// The input/output error report: the error number (an errno value) and what failed, on
// one line. Returns the number as the run reports it, never 0.
int ShowIoError(int errorNumber, std::string_view what = {});
// The same report, and the number becomes the exit code.
[[noreturn]] void IoFailure(int errorNumber, std::string_view what = {});
