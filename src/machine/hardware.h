// SPDX-License-Identifier: GPL-2.0-or-later
// The whole modelled PC at once.
#pragma once

#include <cstddef>

#include "machine/keyboard.h"
#include "machine/mouse_driver.h"
#include "machine/video.h"

// Puts video memory, palette, cursor, keyboard buffer and mouse in their power-on state.
void ResetHardwareState();

// What the keyboard buffer and the mouse hold at a moment, to tell whether input arrived
// since: a key, the button, a pointer move (a drag ends a wait as a click does).
struct InputSnapshot {
  std::size_t keys;
  bool leftDown;
  int x;
  int y;
  bool operator==(const InputSnapshot&) const = default;
};
InputSnapshot TakeInputSnapshot();
bool InputArrivedSince(const InputSnapshot& before);
