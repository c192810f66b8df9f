// SPDX-License-Identifier: GPL-2.0-or-later
// The colour text-mode adapter: video memory, the text cursor and the palette registers.
// Plain state; whatever shows the screen reads it.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenCells = ScreenColumns * ScreenRows;

// Cursor shapes: high byte the start scan line, low byte the end line. The start line's
// bit 5 hides the cursor, whatever its lines.
inline constexpr uint16_t CursorHiddenBit = 0x2000;
inline constexpr uint16_t PowerOnCursorShape = 0x0607;  // the adapter's own, lines 6-7 of 8
inline constexpr uint16_t NormalCursorShape = 0x0E0F;   // the program's underline

using DacEntry = std::array<uint8_t, 3>;  // 6-bit r, g, b
using DacRegisters = std::array<DacEntry, 256>;

struct VideoState {
  std::array<uint8_t, ScreenCells * 2> memory{};  // character, attribute; row 1 first
  int cursorColumn = 1;                           // 1-based
  int cursorRow = 1;
  uint16_t cursorShape = PowerOnCursorShape;
  DacRegisters dac{};   // palette registers
  bool changed = true;  // set by every write; cleared when shown
};

extern VideoState Video;

// What an attribute byte shows: bits 0-3 the text colour, bits 4-6 the background. Bit 7
// is never shown, neither as blinking nor as a bright background.
constexpr int ForegroundColor(uint8_t attribute) {
  return attribute & 0x0F;
}
constexpr int BackgroundColor(uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}

// The standard colour text-mode palette: text colour c is shown through DAC entry
// TextColorEntry[c]; StandardDac holds the mode's power-on values.
inline constexpr std::array<uint8_t, 16> TextColorEntry = {0,  1,  2,  3,  4,  5,  20, 7,
                                                           56, 57, 58, 59, 60, 61, 62, 63};
DacRegisters StandardDac();

// The registers the 16 text colours are shown through, in colour order: the one place
// that reads them.
using TextColorDac = std::array<DacEntry, 16>;
constexpr TextColorDac TextColors(const DacRegisters& dac) {
  TextColorDac colors{};
  for (std::size_t c = 0; c < colors.size(); ++c) colors[c] = dac[TextColorEntry[c]];
  return colors;
}

// A 6-bit register value as an 8-bit channel, rounded: every display uses this one rule.
constexpr uint8_t DacLevelTo8Bit(uint8_t level) {
  return static_cast<uint8_t>(((level & 63) * 255 + 31) / 63);
}

// What setting the text mode does to the adapter: a blank screen in attribute 7, the
// standard palette, the cursor at the top left in its normal shape.
void ResetVideoToTextMode();
