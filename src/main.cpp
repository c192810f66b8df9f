#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "platform/backend.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // A file size limit met while saving is a write error (EFBIG) to report like any other,
  // not a signal that kills us with the terminal still raw.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> arguments(argv, argv + argc);
  ResetHardwareState();
  std::string refusal;
  std::unique_ptr<Backend> backend = OpenTerminalBackend(&refusal);
  if (!backend) {
    std::fprintf(stderr, "appgen: %s\n", refusal.c_str());
    return 1;
  }
  ActiveBackend = backend.get();
  int exitCode = RunApplication(std::move(arguments));
  backend.reset();  // restores the terminal
  ActiveBackend = nullptr;
  ReraisePendingSignal();
  return exitCode;
}
