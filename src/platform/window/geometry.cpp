// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/geometry.h"

#include <algorithm>
#include <cstdint>

#include "machine/mouse_driver.h"

PixelRect PictureBox(int outputWidth, int outputHeight) {
  int w = outputWidth;
  int h = static_cast<int>(static_cast<int64_t>(w) * ShownHeight / ShownWidth);
  if (h > outputHeight) {
    h = outputHeight;
    w = static_cast<int>(static_cast<int64_t>(h) * ShownWidth / ShownHeight);
  }
  return {(outputWidth - w) / 2, (outputHeight - h) / 2, std::max(w, 1), std::max(h, 1)};
}

int WholeFactor(int shown, int frame, int maxTexture) {
  return std::clamp(CeilDiv(shown, frame), 1, std::max(1, maxTexture / frame));
}

PixelRect AreaRect(const FrameArea& area) {
  if (area.Empty()) return {};
  return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

PixelRect UploadRows(const PixelRect& changed) {
  if (changed.Empty()) return {};
  return {0, changed.y, FrameWidth, changed.h};
}

std::optional<PointerSpot> PointerOnPicture(int x, int y, int windowWidth, int windowHeight,
                                            int outputWidth, int outputHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return std::nullopt;
  const double px = static_cast<double>(x) * outputWidth / windowWidth;
  const double py = static_cast<double>(y) * outputHeight / windowHeight;
  const PixelRect box = PictureBox(outputWidth, outputHeight);
  const bool inside = px >= box.x && px < box.x + box.w && py >= box.y && py < box.y + box.h;
  const int units =
      std::clamp(static_cast<int>((px - box.x) * (MouseMaxX + 1) / box.w), 0, MouseMaxX);
  const int unitsDown =
      std::clamp(static_cast<int>((py - box.y) * (MouseMaxY + 1) / box.h), 0, MouseMaxY);
  return PointerSpot{inside, units / MouseUnitsPerCell + 1, unitsDown / MouseUnitsPerCell + 1};
}
