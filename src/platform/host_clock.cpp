// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host_clock.h"

#include <algorithm>
#include <ctime>

namespace {

class Steady final : public HostClock {
 public:
  Duration Now() override { return std::chrono::steady_clock::now() - start_; }

  int Poll(struct pollfd* fds, std::size_t count, Duration deadline) override {
    // A deadline already past becomes a wait of zero, one look at fds: ppoll() refuses a negative
    // time and poll() would wait for ever.
    const Duration wait = std::max(Duration(0), deadline - Now());
    const struct timespec timeout = {
        static_cast<time_t>(wait.count() / 1'000'000'000),
        static_cast<long>(wait.count() % 1'000'000'000),
    };
#ifdef __EMSCRIPTEN__
    (void)timeout;
    return poll(fds, static_cast<nfds_t>(count), static_cast<int>(WholeMs(wait)));
#else
    return ppoll(fds, static_cast<nfds_t>(count), &timeout, nullptr);
#endif
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

HostClock& SteadyClock() {
  // Built on the first call, which sets its zero; all callers share it, so their times and
  // deadlines can be compared.
  static Steady clock;
  return clock;
}
