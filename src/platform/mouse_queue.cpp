// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/mouse_queue.h"

#include <algorithm>

#include "machine/video.h"

void ApplyMouse(MouseQueue& queue, HostClock::Duration now, MouseDriverState& driver) {
  while (!queue.waiting.empty()) {
    const MouseReport report = queue.waiting.front();
    // A held release stays at the front and keeps back the reports behind it, so order holds:
    // pressed at 100 ms, released no sooner than 150.
    if (report.action == MouseAction::Release && now < queue.holdUntil) return;
    queue.waiting.pop_front();
    // Cells count from 1, driver units from 0: columns 0 and 1 both give x = 0.
    driver.x = (std::clamp(report.column, 1, ScreenColumns) - 1) * MouseUnitsPerCell;
    driver.y = (std::clamp(report.row, 1, ScreenRows) - 1) * MouseUnitsPerCell;
    if (report.action == MouseAction::Press) {
      driver.leftDown = true;
      queue.holdUntil = now + MouseQueue::ClickHold;
    } else if (report.action == MouseAction::Release) {
      driver.leftDown = false;
    }
  }
}
