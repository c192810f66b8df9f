#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "flow/command_help.h"
#include "flow/main_sequence.h"
#include "platform/backend.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInfoRequest(argc, argv)) return *answered;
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
