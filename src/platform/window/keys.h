// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's key events as the PC keyboard gives them: keys through the key chart, typed text
// through code page 437.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

class WindowKeys {
 public:
  // A key went down: what it gives goes into codes. Keys that type a character give it
  // as text, which follows; with Ctrl or Alt they come from the chart instead.
  void KeyDown(const SDL_Keysym& key, std::vector<uint8_t>& codes);
  // Text typed: its characters that code page 437 has.
  void Text(const char* utf8, std::vector<uint8_t>& codes);

 private:
  bool dropText_ = false;  // the text of the key before is not typed
};
