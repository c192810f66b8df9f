// SPDX-License-Identifier: GPL-2.0-or-later
// The colour palette (VGA DAC) and the fades through black between pages.
#pragma once

#include <array>
#include <cstdint>

struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  bool operator==(const PaletteEntry&) const = default;
};

inline constexpr int SavedPaletteSize = 65;
extern std::array<PaletteEntry, SavedPaletteSize> SavedPalette;

PaletteEntry ReadPaletteEntry(uint8_t index);
void WritePaletteEntry(uint8_t index, PaletteEntry entry);
void SavePalette();
// Dims entries 1..64 to black in 64 steps, then clears the screen.
void FadeOut(uint8_t stepDelayMs);
// Brings entries 0..64 back to SavedPalette in 65 steps and a final exact write.
void FadeIn(uint8_t stepDelayMs);
