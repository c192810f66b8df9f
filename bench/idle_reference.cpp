// SPDX-License-Identifier: GPL-2.0-or-later
// What waiting for a key costs at the least: a program that reads its terminal and does
// nothing else. With a timeout it wakes that often; with -1 only when a key comes.
//
//   idle_reference TIMEOUT-MS
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const int timeoutMs = argc > 1 ? std::atoi(argv[1]) : -1;
  char buffer[256];
  for (;;) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) > 0 && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
  }
}
