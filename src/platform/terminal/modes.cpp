// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/modes.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/fd_write.h"
#include "platform/terminal/output_queue.h"

namespace {

// What the signal handlers need to give the terminal back, prepared before they can run
// (the restore text changes once more after the terminal has answered, with every signal
// held back).
struct RestoreState {
  int input;
  int output;
  char text[1024];
  std::size_t length;
  bool hasModes;
  // The end leaves the program's screen behind: the shell's prompt goes on a line of its
  // own below it. Only the two ends that mean to leave their last screen clear it.
  volatile sig_atomic_t freshLine;
  struct termios savedModes;
  struct termios rawModes;
};
RestoreState Restore = {-1, -1, {}, 0, false, 1, {}, {}};

void SetModes(int when, const struct termios& modes) {
  if (Restore.hasModes) tcsetattr(Restore.input, when, &modes);
}

struct termios RawModes(struct termios modes) {
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~OPOST;
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

void PrepareTerminalModes(int input, int output) {
  Restore.input = input;
  Restore.output = output;
  Restore.hasModes = tcgetattr(input, &Restore.savedModes) == 0;
  Restore.rawModes = RawModes(Restore.savedModes);
}

void TakeTerminalAgain() {
  SetModes(TCSANOW, Restore.rawModes);
}

void LeaveRawModes() {
  SetModes(TCSAFLUSH, Restore.savedModes);
}

void SetGiveBackText(std::string_view text) {
  const std::size_t length = std::min(text.size(), sizeof Restore.text);
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  std::memcpy(Restore.text, text.data(), length);
  Restore.length = length;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SetFreshLine(bool freshLine) {
  Restore.freshLine = freshLine ? 1 : 0;
}

void GiveTerminalBack() {
  if (SharedOutput.nonBlocking) fcntl(Restore.output, F_SETFL, SharedOutput.flags);
  WriteFully(Restore.output, Restore.text, Restore.length);
  if (Restore.freshLine) WriteFully(Restore.output, FreshLine.data(), FreshLine.size());
  SetModes(TCSAFLUSH, Restore.savedModes);
}

void FlushTerminalInput() {
  if (Restore.hasModes) tcflush(Restore.input, TCIFLUSH);
}
