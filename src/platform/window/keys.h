// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's key events as the PC keyboard gives them: keys through the key chart, typed text
// through code page 437; and the keys the window keeps for itself.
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

// Keys the window keeps for itself: they toggle full screen and never reach the program.
bool IsFullscreenKey(const SDL_Keysym& key);
void ToggleFullscreen(SDL_Window* window);
// Modifier keys alone do not dismiss the last screen (Alt-Tab away must not close it).
bool IsModifierKey(SDL_Keycode key);
