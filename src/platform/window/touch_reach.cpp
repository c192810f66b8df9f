// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/touch_reach.h"

#include <algorithm>

#include "machine/vga_text.h"

namespace {

// How far a point is outside the pixels [low, high): 0 on them, and more than 0 on high,
// which is the next cell's.
double Outside(double at, double low, double high) {
  constexpr double OnTheNextCell = 1e-6;
  if (at < low) return low - at;
  if (at >= high) return at - high + OnTheNextCell;
  return 0;
}

}  // namespace

FramePoint TapPoint(const std::vector<ClickZone>& zones, FramePoint tap, double reachX,
                    double reachY) {
  if (reachX <= 0 || reachY <= 0) return tap;
  // Distances in reaches (squared): the reach is a circle on the screen, however the
  // frame's pixels are stretched. Of zones as near, the first.
  const ClickZone* nearest = nullptr;
  double nearestReaches = 1;
  for (const ClickZone& zone : zones) {
    const double dx =
        Outside(tap.x, (zone.firstColumn - 1) * CellWidth, zone.lastColumn * CellWidth) / reachX;
    const double dy = Outside(tap.y, (zone.row - 1) * CellHeight, zone.row * CellHeight) / reachY;
    if (dx == 0 && dy == 0) return tap;
    const double reaches = dx * dx + dy * dy;
    if (reaches < nearestReaches || (nearest == nullptr && reaches == nearestReaches)) {
      nearest = &zone;
      nearestReaches = reaches;
    }
  }
  if (nearest == nullptr) return tap;
  const int column = std::clamp(static_cast<int>(tap.x / CellWidth) + 1, nearest->firstColumn,
                                nearest->lastColumn);
  return {(column - 0.5) * CellWidth, (nearest->row - 0.5) * CellHeight};
}
