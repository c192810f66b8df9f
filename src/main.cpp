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
  std::unique_ptr<Backend> backend = OpenTerminalBackend();
  if (!backend) {
    std::fprintf(stderr, "appgen: needs a terminal on standard input and output\n");
    return 1;
  }
  ActiveBackend = backend.get();
  int exitCode = RunApplication(std::move(arguments));
  backend.reset();  // restores the terminal
  ActiveBackend = nullptr;
  ReraisePendingSignal();
  return exitCode;
}
