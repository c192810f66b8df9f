// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal back-end: the 80x25 screen in the top-left of a terminal in raw mode.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

// Takes over the terminal on standard input and output; the returned back-end restores
// it when destroyed (and on signals). Null, the terminal as it was and refusal (when
// given) saying why in one line, when either is not a terminal or it cannot show the
// screen.
std::unique_ptr<Backend> OpenTerminalBackend(std::string* refusal = nullptr);

// After an interrupt, termination or hangup the run unwinds to main() so that sound and
// files are released; once the back-end is gone, this ends the process by that signal.
// Does nothing when no such signal came.
void ReraisePendingSignal();
