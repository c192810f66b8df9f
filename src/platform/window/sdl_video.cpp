// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/sdl_video.h"

#ifndef __EMSCRIPTEN__
#include <wayland-client.h>
#endif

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
constexpr char Wayland[] = "wayland";

// The drivers SDL would try, in its order, without wayland: those SDL_VIDEODRIVER names,
// or all it has.
std::string DriversBesidesWayland() {
  std::string drivers;
  auto add = [&drivers](std::string_view name) {
    if (name.empty() || (name.size() == std::strlen(Wayland) &&
                         SDL_strncasecmp(name.data(), Wayland, name.size()) == 0))
      return;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  };
  if (const char* asked = std::getenv("SDL_VIDEODRIVER")) {
    std::string_view names = asked;
    while (!names.empty()) {
      const std::size_t comma = std::min(names.find(','), names.size());
      add(names.substr(0, comma));
      names.remove_prefix(std::min(comma + 1, names.size()));
    }
  } else {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) add(SDL_GetVideoDriver(i));
  }
  return drivers;
}

// Without a runtime directory no Wayland compositor can be reached (unless WAYLAND_DISPLAY
// is a path), and libwayland would say so on standard error before SDL moves on.
bool WaylandUnreachable() {
  if (std::getenv("XDG_RUNTIME_DIR")) return false;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return !(display && display[0] == '/');
}

// Whether the compositor SDL would reach offers a seat. SDL 2.26's wayland driver takes one
// for granted: where there is none (a headless weston has no input devices) its video
// start writes through a null pointer and the process dies. No compositor: true, and SDL
// finds that out itself.
bool WaylandHasSeat() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return true;
  bool seat = false;
  static constexpr wl_registry_listener Listener = {
      [](void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(found) = true;
      },
      [](void*, wl_registry*, uint32_t) {},
  };
  wl_registry* registry = wl_display_get_registry(display);
  if (registry) {
    wl_registry_add_listener(registry, &Listener, &seat);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  return seat;
}

// Leaves SDL's wayland driver out where it cannot work (so that a start without a display
// says one line, and where X is there too the window opens there). False, with the reason,
// when only wayland was asked for and it cannot work.
bool LeaveOutWaylandThatCannotWork(std::string& error) {
  const bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (asked && !AskedFor(Wayland)) return true;
  if (WaylandUnreachable()) {
    if (!asked) SDL_SetHint(SDL_HINT_VIDEODRIVER, DriversBesidesWayland().c_str());
    return true;
  }
  if (WaylandHasSeat()) return true;
  const std::string others = DriversBesidesWayland();
  if (others.empty()) {
    error =
        "the Wayland compositor offers no seat (keyboard or pointer), which SDL's "
        "wayland driver needs";
    return false;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, others.c_str(), SDL_HINT_OVERRIDE);
  return true;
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
  if (!LeaveOutWaylandThatCannotWork(error)) return false;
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
