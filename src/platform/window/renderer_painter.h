// SPDX-License-Identifier: GPL-2.0-or-later
// The window drawn through SDL's renderer, where a graphics card draws: the frame goes up
// to a texture row band by row band, is blown up by whole factors into a second texture,
// and only that is smoothed down to the picture's size, so the smoothing never spans more
// than one output pixel.
#pragma once

#include <SDL.h>

#include <climits>
#include <vector>

#include "platform/window/painter.h"

class RendererPainter final : public WindowPainter {
 public:
  // Makes the renderer (vsync on the card, else SDL's software one); Renderer() is null
  // when there is none.
  explicit RendererPainter(SDL_Window* window);
  ~RendererPainter() override;
  RendererPainter(const RendererPainter&) = delete;
  RendererPainter& operator=(const RendererPainter&) = delete;

  SDL_Renderer* Renderer() const { return renderer_; }
  // False when there is no renderer or no texture to hand the frame to.
  bool Open();

  void OutputSize(int& width, int& height) const override;
  void Paint(const uint32_t* frame, const PixelRect& changed, const PixelRect& box,
             bool whole) override;
  const std::vector<PixelRect>& Presented() const override { return presented_; }
  bool Lost(uint32_t eventType) override;

 private:
  bool CreateFrameTexture();
  bool PrepareScaled(const PixelRect& box);
  void MarkStale(int top, int bottom);

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  int maxTexture_ = INT_MAX;
  int scaleX_ = 0;
  int scaleY_ = 0;
  int staleTop_ = 0;  // the rows of the scaled picture still to be drawn again
  int staleBottom_ = FrameHeight;
  std::vector<PixelRect> presented_;
};
