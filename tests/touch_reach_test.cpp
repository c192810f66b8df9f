// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/touch_reach.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two fields one row apart, as on the form: row 3, columns 10-20, and row 5, columns 10-14.
const std::vector<ClickZone> Fields = {{3, 10, 20}, {5, 10, 14}};

// A cell's middle, in frame pixels.
FramePoint Middle(int column, int row) {
  return {(column - 0.5) * 9, (row - 0.5) * 16};
}

struct TapCase {
  const char* what;
  FramePoint tap;
  double reachX, reachY;
  FramePoint counts;
};

TEST(TouchReach, AMissGoesToTheNearestZoneWithinReach) {
  const TapCase cases[] = {
      {"on a zone", {100, 40}, 20, 20, {100, 40}},
      {"on a zone's last pixel", {20 * 9 - 0.5, 47.9}, 20, 20, {20 * 9 - 0.5, 47.9}},
      {"just right of a zone", {20 * 9 + 3, 40}, 20, 20, Middle(20, 3)},
      {"on the first pixel right of a zone", {20 * 9, 40}, 20, 20, Middle(20, 3)},
      {"above a zone, left of its start", {9 * 9 - 2, 2 * 16 - 4}, 20, 20, Middle(10, 3)},
      {"between two rows, nearer the lower", {100, 60}, 40, 40, Middle(12, 5)},
      {"between two rows, nearer the upper", {100, 50}, 40, 40, Middle(12, 3)},
      // Right of the lower field's end: the upper field is nearer than the lower one.
      {"beside the shorter field", {153, 66}, 40, 40, Middle(18, 3)},
      {"beyond reach", {100, 8 * 16}, 20, 20, {100, 8 * 16}},
      // The same distance is within reach down and beyond it across: a frame stretched
      // taller than wide.
      {"reach taller than wide, above", {100, 32 - 30}, 10, 40, Middle(12, 3)},
      {"reach taller than wide, beside", {180 + 30, 40}, 10, 40, {180 + 30, 40}},
      {"at the frame's corner", {-5, -5}, 400, 400, Middle(10, 3)},
      {"no reach", {100, 60}, 0, 0, {100, 60}},
  };
  for (const TapCase& c : cases) {
    const FramePoint got = TapPoint(Fields, c.tap, c.reachX, c.reachY);
    EXPECT_DOUBLE_EQ(got.x, c.counts.x) << c.what;
    EXPECT_DOUBLE_EQ(got.y, c.counts.y) << c.what;
  }
  const FramePoint nowhere = TapPoint({}, {100, 60}, 400, 400);
  EXPECT_DOUBLE_EQ(nowhere.x, 100);
  EXPECT_DOUBLE_EQ(nowhere.y, 60);
}

}  // namespace
