// SPDX-License-Identifier: GPL-2.0-or-later
// The window back-end: the text screen as a VGA card shows it, in a window of its own
// (SDL2), scaled to any size at the monitor's 4:3. The browser build shows the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/host_clock.h"
#include "platform/window/geometry.h"

// How the window draws its frames: through SDL's renderer (on the graphics card where
// there is one), or on the CPU into the window's own surface. Automatic takes the CPU
// where OpenGL would be drawn in software anyway.
enum class WindowDrawing { Automatic, Gpu, Cpu };

class WindowBackend : public Backend {
 public:
  // What tests look at. The frame as last handed to the painter, FrameWidth x FrameHeight
  // RGBA pixels.
  virtual std::vector<uint32_t> UploadedFrame() const = 0;
  // How often the program has sat waiting for input with nothing left to take.
  virtual uint64_t IdleWaits() const = 0;
  // How the frames are drawn (never Automatic).
  virtual WindowDrawing Drawing() const = 0;
  // The window rectangles (in pixels) the last frame drawn put on the display.
  virtual std::vector<PixelRect> PresentedAreas() const = 0;
};

// Where the window waits for SDL's events, on the back-end's clock.
class WindowEventWait {
 public:
  static constexpr HostClock::Duration NoDeadline = HostClock::Duration::max();
  virtual ~WindowEventWait() = default;
  // Returns once an event is queued in SDL or the clock has reached deadline. May return
  // sooner: the back-end looks again.
  virtual void WaitForEvents(HostClock::Duration deadline) = 0;
};

// Opens the window; null, with the reason in error, when no window can be had (no
// display, no video driver). Nothing is left open then. On the host's clock, waiting in
// SDL.
std::unique_ptr<WindowBackend> OpenWindowBackend(std::string& error);
// The same on a clock and an event wait of the caller's, which outlive the back-end, and
// drawn as asked.
std::unique_ptr<WindowBackend> OpenWindowBackend(std::string& error, HostClock& clock,
                                                 WindowEventWait& wait,
                                                 WindowDrawing drawing = WindowDrawing::Automatic);
