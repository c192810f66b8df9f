// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one clock. Every door reads the time and waits through it, so a test that
// hands a back-end a virtual clock drives the real back-end without real time passing.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

class HostClock {
 public:
  using Duration = std::chrono::nanoseconds;
  virtual ~HostClock() = default;
  // Time since an arbitrary start.
  virtual Duration Now() = 0;
  // Waits until one of fds is ready or the clock reaches deadline, as ppoll() does, and
  // returns what it returns. A virtual clock moves on to the deadline when nothing is ready.
  virtual int Poll(struct pollfd* fds, std::size_t count, Duration deadline) = 0;
};

// The host's steady clock, counted from the first call.
HostClock& SteadyClock();

inline uint64_t WholeMs(HostClock::Duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}
