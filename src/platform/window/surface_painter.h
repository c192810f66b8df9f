// SPDX-License-Identifier: GPL-2.0-or-later
// The window drawn on the CPU, for machines whose OpenGL would be drawn in software
// anyway (Mesa's llvmpipe wakes a thread per core and redraws the whole window for each
// blink of the cursor): the frame goes through the sharp scaler into the window's own
// surface, and only the rectangles that changed go to the display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/window/sharp_scaler.h"
#include "platform/window/window.h"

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

class SurfacePainter {
 public:
  SurfacePainter(SDL_Window* window, int frameWidth, int frameHeight);
  ~SurfacePainter();
  SurfacePainter(const SurfacePainter&) = delete;
  SurfacePainter& operator=(const SurfacePainter&) = delete;

  // False when the window has no surface to draw on (SDL has none on some drivers).
  bool Open();
  // The window's size in pixels.
  void OutputSize(int& width, int& height) const;
  // Draws the frame (bytes R, G, B, A) where changed (frame coordinates) reaches into the
  // picture's box, or the whole window with its bars when whole, and shows just that.
  void Paint(const uint32_t* frame, const PixelRect& changed, const PixelRect& box, bool whole);
  // The window rectangles the last Paint put on the display.
  const std::vector<PixelRect>& Presented() const { return presented_; }

 private:
  SDL_Surface* Target(SDL_Surface* surface);

  SDL_Window* window_;
  SharpScaler scaler_;
  SDL_Surface* lastSurface_ = nullptr;
  PixelRect lastBox_{};
  // Where the window's surface is not 32 bits of whole bytes, the picture is drawn here
  // and blitted across.
  SDL_Surface* staging_ = nullptr;
  std::vector<PixelRect> presented_;
};
