// SPDX-License-Identifier: GPL-2.0-or-later
// The one way a page waits: it can only hand control back to the browser, and it takes it
// again when the browser gives it an event or the time is up, whichever comes first.
#pragma once

#ifdef __EMSCRIPTEN__
#include <cstdint>

// Lets the browser run for up to ms milliseconds. A key, a click, a touch or any other
// input the page hears ends the wait once the browser has handed it on, so that nothing
// typed waits behind a sleep; the page's own code ends it with Module.appgenWake().
void PageWait(uint64_t ms);
#endif
