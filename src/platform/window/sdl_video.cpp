// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/sdl_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/window/geometry.h"

namespace {

#ifdef __EMSCRIPTEN__
constexpr Uint32 WindowFlags = 0;
#else
constexpr Uint32 WindowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
// SDL's stand-ins for a display: they show nothing, so only one asked for by name is taken.
constexpr std::string_view StandInVideoDrivers[] = {"offscreen", "dummy"};

// Whether SDL_VIDEODRIVER (a name, or several separated by commas) names this driver.
bool AskedFor(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) return false;
  std::string_view names = asked;
  while (!names.empty()) {
    const std::size_t comma = std::min(names.find(','), names.size());
    if (SDL_strncasecmp(names.data(), driver, comma) == 0 && std::strlen(driver) == comma)
      return true;
    names.remove_prefix(std::min(comma + 1, names.size()));
  }
  return false;
}

#ifndef __EMSCRIPTEN__
// Without a runtime directory no Wayland compositor can be reached (unless WAYLAND_DISPLAY
// is a path), and libwayland would say so on standard error before SDL moves on: SDL is
// left to try its other drivers, so that a start without a display says one line.
void LeaveOutUnreachableWayland() {
  constexpr char Wayland[] = "wayland";
  if (std::getenv("SDL_VIDEODRIVER") || std::getenv("XDG_RUNTIME_DIR")) return;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display && display[0] == '/') return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (SDL_strcasecmp(name, Wayland) == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}
#endif

}  // namespace

std::string SdlProblem() {
  std::string problem = SDL_GetError();
  if (problem.empty()) problem = "no video driver";
  return problem;
}

ProgramWindow::~ProgramWindow() {
  if (window_) SDL_DestroyWindow(window_);
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool ProgramWindow::Open(std::string& error) {
  // WM_CLASS and the Wayland app id: what desktops match the .desktop file and icon by.
  setenv("SDL_VIDEO_X11_WMCLASS", ProgramName, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", ProgramName, 0);
  SDL_SetHint(SDL_HINT_APP_NAME, ProgramName);
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The program's own signal handling ends a run in the window as everywhere else.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifndef __EMSCRIPTEN__
  LeaveOutUnreachableWayland();
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SdlProblem();
    return false;
  }
  videoUp_ = true;
  // With no display SDL falls back to a driver that shows nothing, and the run would go
  // on unseen for ever.
  if (const char* driver = SDL_GetCurrentVideoDriver()) {
    for (std::string_view standIn : StandInVideoDrivers) {
      if (standIn == driver && !AskedFor(driver)) {
        error = "no display, only SDL's " + std::string(driver) + " video driver";
        return false;
      }
    }
  }
  SDL_Rect usable{0, 0, ShownWidth, ShownHeight};
#ifndef __EMSCRIPTEN__
  SDL_GetDisplayUsableBounds(0, &usable);
#endif
  const int scale = std::max(1, std::min(usable.w / ShownWidth, usable.h / ShownHeight));
  window_ = SDL_CreateWindow(ProgramName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             ShownWidth * scale, ShownHeight * scale, WindowFlags);
  if (!window_) error = SdlProblem();
  return window_ != nullptr;
}
