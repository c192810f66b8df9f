// SPDX-License-Identifier: GPL-2.0-or-later
// What puts the frame on the window: SDL's renderer (on the graphics card where there is
// one) or the CPU into the window's own surface, behind the same calls, chosen once.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/geometry.h"
#include "platform/window/window.h"

class WindowPainter {
 public:
  virtual ~WindowPainter() = default;
  // The size of what is drawn on, in pixels.
  virtual void OutputSize(int& width, int& height) const = 0;
  // Shows frame (FrameWidth x FrameHeight pixels, bytes R, G, B, A) in the picture's box:
  // changed (frame coordinates, empty when nothing did) is what differs from the frame
  // before; whole asks for the whole window with its bars, as after it was drawn from
  // outside.
  virtual void Paint(const uint32_t* frame, const PixelRect& changed, const PixelRect& box,
                     bool whole) = 0;
  // The window rectangles the last Paint put on the display.
  virtual const std::vector<PixelRect>& Presented() const = 0;
  // SDL said the graphics device lost what it held (an SDL_RENDER_*_RESET event). True
  // when the whole frame has to be handed over again.
  virtual bool Lost(uint32_t /*eventType*/) { return false; }
};

// The painter for the window, drawing as asked (Automatic: see ChooseDrawing); drawing
// says what it became. Null, with SDL's error set, when neither way can draw.
std::unique_ptr<WindowPainter> OpenPainter(SDL_Window* window, WindowDrawing& drawing);

// What a frame is drawn with, from what is known of the machine: the renderer asked for
// by name (SDL_RENDER_DRIVER) is taken as asked; without a graphics device, or with an
// OpenGL drawn in software, the CPU draws. rendererName and glRenderer are empty when
// no renderer was tried or it is not OpenGL.
WindowDrawing ChooseDrawing(bool rendererAskedFor, bool graphicsDevice, bool rendererAccelerated,
                            std::string_view rendererName, std::string_view glRenderer);

// Whether the machine has a graphics device a renderer could use (a DRM node, NVIDIA's).
bool HasGraphicsDevice();

// OpenGL's own name for what draws for this renderer, or "" when it is not OpenGL.
std::string GlRendererName(SDL_Renderer* renderer);
