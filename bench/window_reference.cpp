// SPDX-License-Identifier: GPL-2.0-or-later
// What a window that blinks a text cursor costs at the least, for the window's idle
// figures to stand next to: a 720x400 frame scaled on the CPU into the window's surface,
// and on each blink only the cursor's cell scaled again and put on the display with
// SDL_UpdateWindowSurfaceRects; in between it sleeps in SDL's wait until the next edge.
// Nearest-neighbour, as the least a scaler can do.
//
//   window_reference WIDTH HEIGHT
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int FrameWidth = 720;
constexpr int FrameHeight = 400;
constexpr int CellWidth = 9;
constexpr int CellHeight = 16;
constexpr int CursorColumn = 10;  // 0-based, as in a form's first field
constexpr int CursorRow = 2;
constexpr int CursorFirstLine = 14;
constexpr Uint32 BlinkPhaseMs = 16 * 1000 / 70;  // 16 frames of 70 Hz on, as many off
constexpr Uint32 Grey = 0xFFAAAAAAu;
constexpr Uint32 Blue = 0xFF0000AAu;

struct Rect {
  int x, y, w, h;
};

// The output rectangle of source rectangle from, in a width x height picture.
Rect Scaled(const Rect& from, int width, int height) {
  const int x0 = from.x * width / FrameWidth;
  const int y0 = from.y * height / FrameHeight;
  const int x1 = ((from.x + from.w) * width + FrameWidth - 1) / FrameWidth;
  const int y1 = ((from.y + from.h) * height + FrameHeight - 1) / FrameHeight;
  return {x0, y0, x1 - x0, y1 - y0};
}

void Draw(const std::vector<Uint32>& frame, SDL_Surface* surface, const Rect& area) {
  SDL_LockSurface(surface);
  for (int y = area.y; y < area.y + area.h; ++y) {
    const Uint32* from = frame.data() + (y * FrameHeight / surface->h) * FrameWidth;
    Uint32* to =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
    for (int x = area.x; x < area.x + area.w; ++x) to[x] = from[x * FrameWidth / surface->w];
  }
  SDL_UnlockSurface(surface);
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 720;
  const int height = argc > 2 ? std::atoi(argv[2]) : 540;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("window_reference", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) return 1;
  std::vector<Uint32> frame(FrameWidth * FrameHeight, Blue);
  const Rect cursor{CursorColumn * CellWidth, CursorRow * CellHeight + CursorFirstLine, CellWidth,
                    CellHeight - CursorFirstLine};
  Draw(frame, surface, {0, 0, surface->w, surface->h});
  SDL_UpdateWindowSurface(window);
  bool on = false;
  Uint32 nextEdge = SDL_GetTicks() + BlinkPhaseMs;
  for (;;) {
    const Uint32 now = SDL_GetTicks();
    if (now >= nextEdge) {
      on = !on;
      nextEdge += BlinkPhaseMs;
      for (int y = cursor.y; y < cursor.y + cursor.h; ++y)
        std::fill_n(frame.begin() + y * FrameWidth + cursor.x, cursor.w, on ? Grey : Blue);
      const Rect area = Scaled(cursor, surface->w, surface->h);
      Draw(frame, surface, area);
      const SDL_Rect rect{area.x, area.y, area.w, area.h};
      SDL_UpdateWindowSurfaceRects(window, &rect, 1);
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event,
                             static_cast<int>(nextEdge - std::min(nextEdge, SDL_GetTicks())))) {
      if (event.type == SDL_QUIT) break;
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
