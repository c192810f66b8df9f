// SPDX-License-Identifier: GPL-2.0-or-later
// The real wait for the window's events: SDL's own, or in a page a sleep.
#pragma once

#include "platform/window/window.h"

// On the host's steady clock; lives as long as the program.
WindowEventWait& SdlEventWait();
