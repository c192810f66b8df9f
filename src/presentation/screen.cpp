// SPDX-License-Identifier: GPL-2.0-or-later
#include "presentation/screen.h"

#include "input/console.h"
#include "machine/hardware.h"

// Cells go straight into video memory: the end state is the same as writing them through
// the cursor and repairing the scroll after the last cell, without the detour.
void ShowScreen(const ScreenImage& image) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const int at = ((row - 1) * ScreenColumns + (column - 1)) * 2;
      PokeCell(column, row, image[at], image[at + 1] & 0x7F);  // never blink
    }
  }
  // The painter's last colour change is the top row's last cell; the closing page's
  // writer relies on its background.
  const uint8_t last = image[(ScreenColumns - 1) * 2 + 1];
  SetTextBackground(last >> 4);
  SetTextColor(last & 0x0F);
  MoveCursor(1, 2);
}
