#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "platform/backend.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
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
