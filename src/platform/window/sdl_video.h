// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's video started with a real display behind it, and the program's window on it.
#pragma once

#include <SDL.h>

#include <string>

// The window's title and the name desktops know the program by.
inline constexpr char ProgramName[] = "appgen";

class ProgramWindow {
 public:
  ProgramWindow() = default;
  // Closes the window and SDL's video, whatever of them was opened.
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // Starts SDL's video and opens the window at the largest whole scale of the 4:3 frame
  // that fits the desktop. False, with the reason in error, when there is no display.
  bool Open(std::string& error);
  SDL_Window* Window() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  bool videoUp_ = false;
};

// What SDL says went wrong last, never empty.
std::string SdlProblem();
