// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/event_wait.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "platform/window/page_wait.h"

namespace {

class SdlWait final : public WindowEventWait {
 public:
  explicit SdlWait(HostClock& clock) : clock_(clock) {}

  void WaitForEvents(HostClock::Duration deadline) override {
    const HostClock::Duration now = clock_.Now();
    if (deadline <= now) return;
    if (deadline == NoDeadline) {
      WaitInSdl(-1);
    } else {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      WaitInSdl(static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
    }
  }

 private:
  // timeoutMs -1: no limit.
  static void WaitInSdl(int timeoutMs) {
#ifdef __EMSCRIPTEN__
    // A page can only sleep, and SDL's wait would wake it every millisecond to look: one
    // sleep to the wake-up instead. What arrives meanwhile waits in SDL's queue.
    // Cut short by whatever input the page hears.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    PageWait(timeoutMs < 0 ? UINT64_MAX : static_cast<uint64_t>(timeoutMs));
#else
    if (timeoutMs < 0) {
      SDL_WaitEvent(nullptr);
    } else {
      SDL_WaitEventTimeout(nullptr, timeoutMs);
    }
#endif
  }

  HostClock& clock_;
};

}  // namespace

WindowEventWait& SdlEventWait() {
  static SdlWait wait(SteadyClock());
  return wait;
}
