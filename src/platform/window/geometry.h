// SPDX-License-Identifier: GPL-2.0-or-later
// Where the frame goes in the window and where the pointer is on it: plain arithmetic, no
// SDL, so that every size and edge can be tried in a test.
#pragma once

#include <optional>

#include "machine/vga_text.h"

// The frame as the monitors of its day showed it: 720x400 pixels stretched to 4:3.
#ifdef __EMSCRIPTEN__
// In a page the canvas holds the frame pixel for pixel; the page stretches it to 4:3.
inline constexpr int ShownWidth = FrameWidth;
inline constexpr int ShownHeight = FrameHeight;
#else
inline constexpr int ShownWidth = 720;
inline constexpr int ShownHeight = 540;
#endif

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

constexpr int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}

// Where the 4:3 picture goes in an output of that size: as large as fits, centred, black
// bars on the other two sides.
PixelRect PictureBox(int outputWidth, int outputHeight);

// The whole factor the frame is blown up by, pixel for pixel, before it is smoothed down to
// shown pixels: at least the size it is shown at, within the largest texture.
int WholeFactor(int shown, int frame, int maxTexture);

// A frame area as a rectangle (empty when the area is).
PixelRect AreaRect(const FrameArea& area);
// The whole rows of the frame that hold a change: what goes up to a texture.
PixelRect UploadRows(const PixelRect& changed);

// Where a pointer at window coordinates is on the screen: over the picture or not, and the
// mouse driver's cell there (1-based), clamped at the edges. None while the window has no
// size. The output may have more pixels than the window has coordinates (high DPI).
struct PointerSpot {
  bool inside;
  int column;
  int row;
};
std::optional<PointerSpot> PointerOnPicture(int x, int y, int windowWidth, int windowHeight,
                                            int outputWidth, int outputHeight);
