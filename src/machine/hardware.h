// SPDX-License-Identifier: GPL-2.0-or-later
// The whole modelled PC at once.
#pragma once

#include "machine/keyboard.h"
#include "machine/mouse_driver.h"
#include "machine/video.h"

// Puts video memory, palette, cursor, keyboard buffer and mouse in their power-on state.
void ResetHardwareState();
