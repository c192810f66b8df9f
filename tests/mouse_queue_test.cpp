// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/mouse_queue.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using Time = HostClock::Duration;

constexpr MouseReport Press(int column, int row) {
  return {MouseAction::Press, column, row};
}
constexpr MouseReport Release(int column, int row) {
  return {MouseAction::Release, column, row};
}
constexpr MouseReport Move(int column, int row) {
  return {MouseAction::Move, column, row};
}

// A press and its release in one read: the button reads as down until the press has been
// in effect for the hold time, and what came after the release waits behind it.
TEST(MouseQueue, QuickClickIsHeldLongEnoughToBeSeen) {
  MouseQueue queue;
  MouseDriverState driver;
  const Time t0 = milliseconds(1000);
  const auto hold = MouseQueue::ClickHold;
  queue.waiting = {Press(35, 20), Release(35, 20), Press(2, 3), Release(2, 3)};
  ApplyMouse(queue, t0, driver);
  EXPECT_TRUE(driver.leftDown);
  EXPECT_EQ(driver.x, 34 * 8);
  EXPECT_EQ(driver.y, 19 * 8);

  ApplyMouse(queue, t0 + hold - milliseconds(1), driver);
  EXPECT_TRUE(driver.leftDown);
  EXPECT_EQ(queue.waiting.size(), 3u);

  // The first release, then the second click with a hold of its own.
  ApplyMouse(queue, t0 + hold, driver);
  EXPECT_TRUE(driver.leftDown);
  EXPECT_EQ(driver.x, 1 * 8);
  EXPECT_EQ(queue.waiting.size(), 1u);
  ApplyMouse(queue, t0 + 2 * hold, driver);
  EXPECT_FALSE(driver.leftDown);
  EXPECT_TRUE(queue.waiting.empty());
}

TEST(MouseQueue, PositionsAreClampedToTheScreen) {
  MouseQueue queue;
  MouseDriverState driver;
  queue.waiting = {Move(200, 90)};
  ApplyMouse(queue, Time{}, driver);
  EXPECT_EQ(driver.x, 79 * 8);
  EXPECT_EQ(driver.y, 24 * 8);
  EXPECT_FALSE(driver.leftDown);
}

}  // namespace
