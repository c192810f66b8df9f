// SPDX-License-Identifier: GPL-2.0-or-later
// Everything for the terminal goes through one queue, in order, and is written only as fast
// as the terminal takes it: a write never waits, so keys are read while a frame is still on
// its way. A terminal that is gone takes nothing more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class OutputQueue {
 public:
  // fd is written non-blocking. shared: the descriptor is one the shell shares (standard
  // output), so it is non-blocking only for the moment of each write.
  void Open(int fd, bool shared);
  void Send(std::string_view text);
  // Writes what the terminal takes now.
  void Flush();
  // Drops whatever has not been written yet (a frame cut short by a stop).
  void Drop();
  bool Queued() const { return sent_ < pending_.size(); }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  bool shared_ = false;
  std::string pending_;  // written up to sent_
  std::size_t sent_ = 0;
};

// Signal handlers look at this: standard output is non-blocking for a write right now, and
// these were its flags before.
struct SharedOutputState {
  volatile int nonBlocking;
  int flags;
};
extern SharedOutputState SharedOutput;

// A descriptor of our own for the terminal on standard output, so that writes can be
// non-blocking without touching the one the shell shares; -1 when none can be had.
int OwnTerminalDescriptor();
