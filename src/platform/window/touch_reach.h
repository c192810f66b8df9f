// SPDX-License-Identifier: GPL-2.0-or-later
// Where a finger's tap counts. A fingertip covers several cells of the frame and hides the
// one it is on, so a tap that misses every place a click acts is taken for the nearest
// one within the thumb's reach. Plain arithmetic in frame pixels, for tests.
#pragma once

#include <vector>

#include "platform/backend.h"

struct FramePoint {
  double x;
  double y;
};

// The point a tap at `tap` stands for: itself when it is on a zone or none is within reach
// (reachX and reachY: the thumb's reach in frame pixels across and down, which differ as
// the frame is stretched); else the middle of the nearest zone's cell nearest the tap.
FramePoint TapPoint(const std::vector<ClickZone>& zones, FramePoint tap, double reachX,
                    double reachY);
