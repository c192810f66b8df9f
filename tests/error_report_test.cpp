// SPDX-License-Identifier: GPL-2.0-or-later
#include "input/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/hardware.h"
#include "platform/backend.h"

namespace {

char CharAt(int column, int row) {
  return static_cast<char>(
      Video.memory[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1) * 2]);
}

// However long the report, its line ends one column short of the screen's edge.
TEST(ErrorLine, ALongLineStopsOneColumnShortOfTheEdge) {
  ResetHardwareState();
  ASSERT_EQ(ActiveBackend, nullptr);
  const struct {
    std::size_t length;
    std::size_t shown;
  } cases[] = {{ScreenColumns - 2, ScreenColumns - 2},
               {ScreenColumns - 1, ScreenColumns - 1},
               {ScreenColumns, ScreenColumns - 1},
               {3 * ScreenColumns, ScreenColumns - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    ShowErrorLine(std::string(c.length, 'x'));
    for (int column = 1; column <= ScreenColumns; ++column)
      EXPECT_EQ(CharAt(column, 1), static_cast<std::size_t>(column) <= c.shown ? 'x' : ' ')
          << "column " << column;
    EXPECT_EQ(CharAt(1, 2), ' ');  // nothing wrapped onto the next row
    EXPECT_EQ(Video.cursorColumn, 1);
    EXPECT_EQ(Video.cursorRow, 2);
  }
}

}  // namespace
