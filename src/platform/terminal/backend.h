// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal back-end: the 80x25 screen in the top-left of a terminal in raw mode.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/host_clock.h"
#include "platform/terminal/probe.h"

// What the back-end runs on: a clock, the descriptor keys and answers come from (a
// terminal, whose modes are set), the one frames go to, and the environment that names
// the terminal.
struct TerminalHost {
  HostClock* clock;
  int input;
  int output;
  bool sharedOutput;  // output is a descriptor the shell shares: non-blocking only briefly
  bool ownsOutput;    // output is closed at the end
  EnvLookup env;
  // The terminal's size in cells, false when it does not say; null asks output's tty.
  std::function<bool(int& columns, int& rows)> size = nullptr;
};

// Takes over the terminal on standard input and output; the returned back-end restores
// it when destroyed (and, through the process layer, on signals). Null, the terminal as
// it was and refusal (when given) saying why in one line, when either is not a terminal or
// it cannot show the screen.
std::unique_ptr<Backend> OpenTerminalBackend(std::string* refusal = nullptr);
// The same on a host of the caller's.
std::unique_ptr<Backend> OpenTerminalBackend(const TerminalHost& host, std::string* refusal);
