// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "flow/command_help.h"
#include "flow/main_sequence.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "platform/shown_text.h"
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

int Run(std::vector<std::string> arguments) {
  ResetHardwareState();
  std::string problem;
  std::unique_ptr<Backend> backend = OpenBackend(problem);
  if (!backend) {
    RemoveSignalHandling();
    ReraisePendingSignal();
    std::fprintf(stderr, "appgen: %s\n", EscapeControlBytes(problem).c_str());
    return 1;
  }
  ActiveBackend = backend.get();
  int exitCode = RunApplication(std::move(arguments));
  backend->WaitForDismissal();
  backend.reset();  // restores the terminal, closes the window
  ActiveBackend = nullptr;
  if (const std::string note = TakeEndNote(); !note.empty())
    std::fprintf(stderr, "appgen: %s\n", note.c_str());
  // Only now, and without waiting for the audio output to play out.
  AudioLeaveToProcessEnd();
  RemoveSignalHandling();
  ReraisePendingSignal();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInfoRequest(argc, argv)) return *answered;
  // Before any back-end: every door ends, stops and crashes the same way.
  InstallSignalHandling();
  try {
    return Run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::system_error& failure) {
    // Only a thread that cannot be started throws here (a process limit); the display is
    // given back by now.
    ActiveBackend = nullptr;
    RemoveSignalHandling();
    ReraisePendingSignal();
    std::fprintf(stderr, "appgen: cannot start a thread: %s\n",
                 EscapeControlBytes(failure.code().message()).c_str());
    return 1;
  }
}
