// SPDX-License-Identifier: GPL-2.0-or-later
// The window drawn on the CPU, for machines whose OpenGL would be drawn in software
// anyway (Mesa's llvmpipe wakes a thread per core and redraws the whole window for each
// blink of the cursor): the frame goes through the sharp scaler into the window's own
// surface, and only the rectangles that changed go to the display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/window/painter.h"
#include "platform/window/sharp_scaler.h"

class SurfacePainter final : public WindowPainter {
 public:
  SurfacePainter(SDL_Window* window, int frameWidth, int frameHeight);
  ~SurfacePainter() override;
  SurfacePainter(const SurfacePainter&) = delete;
  SurfacePainter& operator=(const SurfacePainter&) = delete;

  // False when the window has no surface to draw on (SDL has none on some drivers).
  bool Open();
  // The window's size in pixels.
  void OutputSize(int& width, int& height) const override;
  // Draws the frame (bytes R, G, B, A) where changed (frame coordinates) reaches into the
  // picture's box, or the whole window with its bars when whole, and shows just that.
  void Paint(const uint32_t* frame, const PixelRect& changed, const PixelRect& box,
             bool whole) override;
  // The window rectangles the last Paint put on the display.
  const std::vector<PixelRect>& Presented() const override { return presented_; }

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
