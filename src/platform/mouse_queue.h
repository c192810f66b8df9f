// SPDX-License-Identifier: GPL-2.0-or-later
// Left-button reports from a host on their way into the mouse driver, for every door.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "machine/mouse_driver.h"
#include "platform/host_clock.h"

enum class MouseAction : uint8_t { Press, Release, Move };

// A left-button report, at a 1-based text cell (not yet clamped to the screen).
struct MouseReport {
  MouseAction action;
  int column;
  int row;
  bool operator==(const MouseReport&) const = default;
};

// A quick click often arrives as press and release at once; a program that polls the
// button must still see it down, so a release waits until the press has been in effect
// for ClickHold.
struct MouseQueue {
  static constexpr HostClock::Duration ClickHold = std::chrono::milliseconds(50);
  std::deque<MouseReport> waiting;
  HostClock::Duration holdUntil{};
};

// Takes the reports that are due at now into the driver (positions clamped to the screen).
void ApplyMouse(MouseQueue& queue, HostClock::Duration now, MouseDriverState& driver);
