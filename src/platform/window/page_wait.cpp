// SPDX-License-Identifier: GPL-2.0-or-later
#ifdef __EMSCRIPTEN__
#include "platform/window/page_wait.h"

#include <emscripten.h>

#include <algorithm>

namespace {

// The browser's timers take at most a signed 32-bit count of milliseconds.
constexpr uint64_t LongestTimerMs = 0x7FFFFFFF;

// clang-format off
// The events that can bring input: every one of them ends a wait. The wait ends in a task
// of its own, after the event has reached every listener (SDL's among them), so that what
// the event brought is in SDL's queue when the program looks. Installed once, before the
// first wait; a page that feeds the program itself calls Module.appgenWake() after.
EM_ASYNC_JS(void, PageSleep, (double ms), {
  if (!Module.appgenWake) {
    let wake = null;
    let due = false;
    Module.appgenWake = () => {
      if (due || !wake) return;
      due = true;
      setTimeout(() => {
        due = false;
        if (wake) wake();
      }, 0);
    };
    const events = ['keydown', 'keyup', 'keypress', 'mousedown', 'mouseup', 'mousemove',
      'wheel', 'touchstart', 'touchmove', 'touchend', 'touchcancel', 'focus', 'blur',
      'resize'];
    for (const name of events)
      addEventListener(name, Module.appgenWake, {passive: true});
    for (const name of ['visibilitychange', 'fullscreenchange'])
      document.addEventListener(name, Module.appgenWake, {passive: true});
    Module.appgenWaitEnds = (end) => { wake = end; };
  }
  await new Promise((resolve) => {
    const timer = setTimeout(end, ms);
    function end() {
      clearTimeout(timer);
      Module.appgenWaitEnds(null);
      resolve();
    }
    Module.appgenWaitEnds(end);
  });
});
// clang-format on

}  // namespace

void PageWait(uint64_t ms) {
  PageSleep(static_cast<double>(std::min(ms, LongestTimerMs)));
}
#endif
