// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS keyboard buffer: DOS key codes, an extended key as 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <deque>

extern std::deque<uint8_t> KeyBuffer;
