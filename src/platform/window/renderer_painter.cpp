// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/renderer_painter.h"

#include <algorithm>

namespace {

constexpr int BytesPerPixel = 4;

}  // namespace

RendererPainter::RendererPainter(SDL_Window* window) {
  renderer_ = SDL_CreateRenderer(
      window, -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_)
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) return;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  maxTexture_ = info.max_texture_width > 0
                    ? std::min(info.max_texture_width, info.max_texture_height)
                    : INT_MAX;
}

RendererPainter::~RendererPainter() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (frame_) SDL_DestroyTexture(frame_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

bool RendererPainter::Open() {
  return renderer_ && CreateFrameTexture();
}

void RendererPainter::OutputSize(int& width, int& height) const {
  width = height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
}

bool RendererPainter::CreateFrameTexture() {
  frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                             FrameWidth, FrameHeight);
  if (!frame_) return false;
  SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
  return true;
}

bool RendererPainter::PrepareScaled(const PixelRect& box) {
  const int fx = WholeFactor(box.w, FrameWidth, maxTexture_);
  const int fy = WholeFactor(box.h, FrameHeight, maxTexture_);
  if (scaled_ && fx == scaleX_ && fy == scaleY_) return true;
  if (scaled_) SDL_DestroyTexture(scaled_);
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                              FrameWidth * fx, FrameHeight * fy);
  if (!scaled_) return false;
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  scaleX_ = fx;
  scaleY_ = fy;
  MarkStale(0, FrameHeight);
  return true;
}

void RendererPainter::MarkStale(int top, int bottom) {
  staleTop_ = std::min(staleTop_, top);
  staleBottom_ = std::max(staleBottom_, bottom);
}

// Only the rows that changed go up again (a blink or a typed letter is one text row): on a
// machine without a graphics card every row costs. The renderer presents whole frames.
void RendererPainter::Paint(const uint32_t* frame, const PixelRect& changed, const PixelRect& box,
                            bool) {
  if (!changed.Empty()) {
    const PixelRect rows = UploadRows(changed);
    if (frame_) {
      const SDL_Rect band{rows.x, rows.y, rows.w, rows.h};
      SDL_UpdateTexture(frame_, &band, frame + rows.y * FrameWidth, FrameWidth * BytesPerPixel);
    }
    MarkStale(rows.y, rows.y + rows.h);
  }
  int outputWidth = 0;
  int outputHeight = 0;
  OutputSize(outputWidth, outputHeight);
  const SDL_Rect target{box.x, box.y, box.w, box.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (PrepareScaled(box)) {
    if (staleTop_ < staleBottom_) {
      const SDL_Rect from{0, staleTop_, FrameWidth, staleBottom_ - staleTop_};
      const SDL_Rect to{0, staleTop_ * scaleY_, FrameWidth * scaleX_,
                        (staleBottom_ - staleTop_) * scaleY_};
      SDL_SetRenderTarget(renderer_, scaled_);
      SDL_RenderCopy(renderer_, frame_, &from, &to);
      SDL_SetRenderTarget(renderer_, nullptr);
      staleTop_ = FrameHeight;
      staleBottom_ = 0;
    }
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &target);
  } else {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, frame_, nullptr, &target);
  }
  SDL_RenderPresent(renderer_);
  presented_ = {{0, 0, outputWidth, outputHeight}};
}

bool RendererPainter::Lost(uint32_t eventType) {
  if (eventType == SDL_RENDER_TARGETS_RESET) {
    MarkStale(0, FrameHeight);
    return false;
  }
  if (eventType != SDL_RENDER_DEVICE_RESET) return false;
  // What the textures held is gone with the device.
  SDL_DestroyTexture(frame_);
  SDL_DestroyTexture(scaled_);
  frame_ = scaled_ = nullptr;
  scaleX_ = scaleY_ = 0;
  CreateFrameTexture();
  return true;
}
