// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/surface_painter.h"

#include <algorithm>

namespace {

constexpr int BytesPerPixel = 4;

// Where each of R, G, B and A goes in a pixel of format, when they are whole bytes of 32.
bool LayoutOf(const SDL_PixelFormat* format, ByteLayout& layout) {
  if (format->BytesPerPixel != BytesPerPixel) return false;
  auto byteOf = [](Uint32 mask, Uint8 shift, int& at) {
    // A little-endian ARGB8888 pixel has red at shift 16, so byte 2, then green 1 and blue 0,
    // which leaves 6 - 3 = 3 for alpha.
    if (shift % 8 != 0 || mask != 0xFFu << shift) return false;
    at = SDL_BYTEORDER == SDL_LIL_ENDIAN ? shift / 8 : 3 - shift / 8;
    return true;
  };
  if (!byteOf(format->Rmask, format->Rshift, layout.red) ||
      !byteOf(format->Gmask, format->Gshift, layout.green) ||
      !byteOf(format->Bmask, format->Bshift, layout.blue))
    return false;
  // The byte left over (alpha, or unused) takes the frame's opaque alpha.
  constexpr int AllBytes = 0 + 1 + 2 + 3;
  layout.alpha = AllBytes - layout.red - layout.green - layout.blue;
  return true;
}

SDL_Rect ToSdl(const PixelRect& r) {
  return {r.x, r.y, r.w, r.h};
}

}  // namespace

SurfacePainter::SurfacePainter(SDL_Window* window, int frameWidth, int frameHeight)
    : window_(window), scaler_(frameWidth, frameHeight) {}

SurfacePainter::~SurfacePainter() {
  // The staging surface is the painter's own; the window's surface belongs to SDL and is not freed
  // here.
  if (staging_) SDL_FreeSurface(staging_);
}

bool SurfacePainter::Open() {
  // Else SDL makes the window's surface an OpenGL texture, and llvmpipe starts after all.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  return SDL_GetWindowSurface(window_) != nullptr;
}

void SurfacePainter::OutputSize(int& width, int& height) const {
  SDL_GetWindowSize(window_, &width, &height);
  // The window's size stands only when there is no surface, as Paint works in the surface's
  // pixels.
  if (const SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    width = surface->w;
    height = surface->h;
  }
}

SDL_Surface* SurfacePainter::Target(SDL_Surface* surface) {
  ByteLayout layout;
  // A surface with whole-byte channels is drawn into directly. Others, such as 16-bit ones, get a
  // 32-bit staging surface of the same size, which Paint blits across.
  if (LayoutOf(surface->format, layout)) return surface;
  if (!staging_ || staging_->w != surface->w || staging_->h != surface->h) {
    if (staging_) SDL_FreeSurface(staging_);
    staging_ =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
    lastSurface_ = nullptr;  // what it holds is nothing yet
  }
  return staging_;
}

void SurfacePainter::Paint(const uint32_t* frame, const PixelRect& changed, const PixelRect& box,
                           bool whole) {
  // Cleared before any early return, so a Paint that shows nothing leaves the list empty.
  presented_.clear();
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  // Must run before the comparison with lastSurface_: a new staging surface resets that to null,
  // which forces a whole redraw.
  SDL_Surface* target = Target(surface);
  if (!target) return;
  // A new surface (the window was resized) holds nothing yet.
  if (surface != lastSurface_ || box.x != lastBox_.x || box.y != lastBox_.y ||
      box.w != lastBox_.w || box.h != lastBox_.h)
    whole = true;
  lastSurface_ = surface;
  lastBox_ = box;
  // Reach and Draw read the tables made here, so the resize comes first.
  scaler_.Resize(box.w, box.h);
  ByteLayout layout;
  LayoutOf(target->format, layout);
  const PixelRect area = whole ? PixelRect{0, 0, box.w, box.h} : scaler_.Reach(changed);
  if (area.Empty()) return;
  const PixelRect shown = whole ? PixelRect{0, 0, surface->w, surface->h}
                                : PixelRect{box.x + area.x, box.y + area.y, area.w, area.h};
  if (whole) {
    // The bars around the picture.
    const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
    // A 1440x1080 box at x 240 in a 1920x1080 surface gives top and bottom bars of height 0, which
    // are skipped, and side bars 240 wide at x 0 and 1680.
    const SDL_Rect bars[] = {{0, 0, surface->w, box.y},
                             {0, box.y + box.h, surface->w, surface->h - box.y - box.h},
                             {0, box.y, box.x, box.h},
                             {box.x + box.w, box.y, surface->w - box.x - box.w, box.h}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(target, &bar, black);
    }
  }
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  // Draw takes picture coordinates, so it gets the address of the box's top-left pixel. It clips
  // to the picture and not to the surface, so the box must lie inside the surface.
  uint8_t* origin = static_cast<uint8_t*>(target->pixels) +
                    static_cast<std::ptrdiff_t>(box.y) * target->pitch + box.x * BytesPerPixel;
  scaler_.Draw(frame, area, layout, origin, target->pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  SDL_Rect rect = ToSdl(shown);
  if (target != surface) {
    // SDL_BlitSurface writes the clipped rectangle back into its destination argument; the copy
    // keeps rect intact for the update below.
    SDL_Rect to = rect;
    SDL_BlitSurface(target, &rect, surface, &to);
  }
  SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  presented_.push_back(shown);
}
