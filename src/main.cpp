// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/command_help.h"
#include "flow/main_sequence.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "platform/terminal/backend.h"
#include "platform/window/window.h"

namespace {

// The terminal when standard input and output are one, otherwise a window;
// APPGEN_DISPLAY=terminal or =window insists on one. Null, with the reason, when the
// chosen one cannot be had.
std::unique_ptr<Backend> OpenBackend(std::string& problem) {
  const char* setting = std::getenv("APPGEN_DISPLAY");
  const std::string display = setting ? setting : "";
  if (!display.empty() && display != "terminal" && display != "window") {
    problem = "APPGEN_DISPLAY must be terminal or window, not \"" + display + "\"";
    return nullptr;
  }
  if (display == "terminal" || (display.empty() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)))
    return OpenTerminalBackend(&problem);
  std::string why;
  if (std::unique_ptr<Backend> window = OpenWindowBackend(why)) return window;
  const std::string noTerminal = "needs a terminal on standard input and output, or a display";
  problem = display == "window" ? "cannot open a window: " + why
                                : noTerminal + " for its window (" + why + ")";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInfoRequest(argc, argv)) return *answered;
  std::vector<std::string> arguments(argv, argv + argc);
  // Before any back-end: every door ends, stops and crashes the same way.
  InstallSignalHandling();
  ResetHardwareState();
  std::string problem;
  std::unique_ptr<Backend> backend = OpenBackend(problem);
  if (!backend) {
    RemoveSignalHandling();
    ReraisePendingSignal();
    std::fprintf(stderr, "appgen: %s\n", problem.c_str());
    return 1;
  }
  ActiveBackend = backend.get();
  int exitCode = RunApplication(std::move(arguments));
  backend->WaitForDismissal();
  backend.reset();  // restores the terminal, closes the window
  ActiveBackend = nullptr;
  // Only now, and without waiting for the audio output to play out.
  AudioLeaveToProcessEnd();
  RemoveSignalHandling();
  ReraisePendingSignal();
  return exitCode;
}
