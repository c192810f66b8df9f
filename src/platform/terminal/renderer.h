// SPDX-License-Identifier: GPL-2.0-or-later
// Renders video memory, palette and cursor as terminal output: only what changed since the
// last frame, in as few bytes as practical. Pure: the caller writes the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/hardware.h"
#include "platform/terminal/probe.h"

// Default colours, cursor home, everything erased: the terminal as a blank page.
inline constexpr std::string_view ClearTerminal = "\x1b[0m\x1b[H\x1b[2J";

// The one line shown while the terminal is smaller than the screen: the longest wording
// that fits its width.
// insideTmux: the pane cannot be grown from here; one row short, the line names tmux's
// own way out.
std::string TooSmallLine(int columns, int rows, bool insideTmux = false);

// What the terminal shows, as far as the renderer knows.
struct ShownScreen {
  struct Cell {
    uint16_t glyph;  // code page 437 code; Unknown when not known
    uint32_t fg;     // colour keys: text colour (palette paths) or 0xRRGGBB
    uint32_t bg;
  };
  static constexpr uint16_t UnknownGlyph = 0xFFFF;
  static constexpr uint32_t UnknownColor = 0xFFFFFFFF;
  std::array<Cell, ScreenCells> cells{};
  std::array<uint32_t, 16> palette{};  // 0xRRGGBB sent for each text colour, or UnknownColor
  int column = 0;  // terminal cursor, 1-based; 0 when not known; 81 after the last column
  int row = 0;
  uint32_t sgrFg = UnknownColor;
  uint32_t sgrBg = UnknownColor;
  int cursorVisible = -1;  // -1 not known
  bool cursorStyleSent = false;
};

// Nothing on the terminal is known any more (start, after a clear, after resuming).
void ForgetShownScreen(ShownScreen& shown);

// Appends to out what brings the terminal from shown to video, and updates shown.
void RenderFrame(const VideoState& video, const TerminalFeatures& features, ShownScreen& shown,
                 std::string& out);
void RenderFrame(const VideoState& video, ColorPath path, ShownScreen& shown, std::string& out);

// Appends a cursor move from where shown says it is to (column, row).
void MoveTerminalCursor(ShownScreen& shown, int column, int row, std::string& out);

// What the terminal is left with at the end, before its palette is reset: default
// colours, the cursor where the last screen put it, an empty last screen cleared in the
// terminal's own colours, any other last screen in colours that no palette reset changes.
void LeaveScreen(const VideoState& video, const TerminalFeatures& features, ShownScreen& shown,
                 std::string& out);

// A 6-bit palette register as 0xRRGGBB.
uint32_t DacRgb(const std::array<uint8_t, 3>& entry);
