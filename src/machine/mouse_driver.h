// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse driver's view of the pointer, in its virtual units (8 per text cell).
#pragma once

inline constexpr int MouseUnitsPerCell = 8;
inline constexpr int MouseMaxX = 639;
inline constexpr int MouseMaxY = 199;
// Where a reset puts the pointer: the middle of the screen (column 41, row 13).
inline constexpr int MouseResetX = (MouseMaxX + 1) / 2;
inline constexpr int MouseResetY = (MouseMaxY + 1) / 2;

struct MouseDriverState {
  bool present = false;  // set when the host has a pointer
  int x = 0;             // 0..MouseMaxX
  int y = 0;             // 0..MouseMaxY
  bool leftDown = false;
  int pointerLevel = -1;  // visible only at 0; hide lowers it, show raises it up to 0
};

extern MouseDriverState MouseDriver;

constexpr bool PointerShown(const MouseDriverState& mouse) {
  return mouse.present && mouse.pointerLevel == 0;
}

// The driver's text pointer is the cell under it, character and attribute as one word
// (attribute high), ANDed with the screen mask and XORed with the cursor mask. These are
// the driver's defaults: the character stays, the colours turn to their opposites.
inline constexpr uint16_t PointerScreenMask = 0x77FF;
inline constexpr uint16_t PointerCursorMask = 0x7700;
constexpr uint8_t PointerAttribute(uint8_t attribute) {
  return static_cast<uint8_t>((attribute & (PointerScreenMask >> 8)) ^ (PointerCursorMask >> 8));
}
