// SPDX-License-Identifier: GPL-2.0-or-later
#include "presentation/palette.h"

#include <algorithm>

#include "input/console.h"
#include "machine/hardware.h"

std::array<PaletteEntry, SavedPaletteSize> SavedPalette = {};

namespace {

constexpr int FadeOutSteps = 64;  // one intensity level per step: 63 is the brightest
constexpr int FadeInSteps = 65;

// The divisor form of a saved intensity: a zero component would divide by zero.
int Divisor(uint8_t saved) {
  return saved == 0 ? 1 : saved;
}

// Keeps a component strictly below its saved value; the final exact write completes it.
// Steps never exceed 63 (a ratio of 6-bit values), so this equals lowering the step one
// by one for 65 rounds.
int LimitStep(int step, int current, int saved) {
  return std::max(0, std::min(step, saved - current - 1));
}

// Step k waits until k + 1 step delays after the fade began: a step that took long to
// show shortens the next wait instead of pushing every later step back.
uint64_t StepDue(uint64_t startMs, int step, uint8_t stepDelayMs) {
  return startMs + static_cast<uint64_t>(step + 1) * stepDelayMs;
}

}  // namespace

PaletteEntry ReadPaletteEntry(uint8_t index) {
  const auto& rgb = Video.dac[index];
  return {rgb[0], rgb[1], rgb[2]};
}

void WritePaletteEntry(uint8_t index, PaletteEntry entry) {
  Video.dac[index] = {entry.red, entry.green, entry.blue};
  VideoWritten();
}

void SavePalette() {
  for (int i = 0; i < SavedPaletteSize; ++i)
    SavedPalette[i] = ReadPaletteEntry(static_cast<uint8_t>(i));
}

void FadeOut(uint8_t stepDelayMs) {
  MouseHide();
  DacRegisters black = Video.dac;
  for (int i = 1; i < SavedPaletteSize; ++i) black[i] = {0, 0, 0};
  AnnounceFade(black, FadeOutSteps * stepDelayMs);
  const uint64_t startMs = ElapsedMs();
  for (int step = 0; step < FadeOutSteps; ++step) {
    PauseUntil(StepDue(startMs, step, stepDelayMs));
    // Entry 0 is the background black and is left alone.
    for (int i = 1; i < SavedPaletteSize; ++i) {
      PaletteEntry e = ReadPaletteEntry(static_cast<uint8_t>(i));
      if (e.red > 0) --e.red;
      if (e.green > 0) --e.green;
      if (e.blue > 0) --e.blue;
      WritePaletteEntry(static_cast<uint8_t>(i), e);
    }
  }
  ClearScreen();
  MouseShow();
}

void FadeIn(uint8_t stepDelayMs) {
  DacRegisters saved = Video.dac;
  for (int i = 0; i < SavedPaletteSize; ++i)
    saved[i] = {SavedPalette[i].red, SavedPalette[i].green, SavedPalette[i].blue};
  AnnounceFade(saved, FadeInSteps * stepDelayMs);
  const uint64_t startMs = ElapsedMs();
  for (int step = 0; step < FadeInSteps; ++step) {
    PauseUntil(StepDue(startMs, step, stepDelayMs));
    for (int i = 0; i < SavedPaletteSize; ++i) {
      const PaletteEntry now = ReadPaletteEntry(static_cast<uint8_t>(i));
      const PaletteEntry& saved = SavedPalette[i];
      const int r = now.red, g = now.green, b = now.blue;
      // Raise the others in proportion to one reference component, so the hue holds.
      const bool redIsReference = (g > r && g > b) || (b > r && b > g);
      int redStep, greenStep, blueStep;
      if (redIsReference) {
        redStep = 1;
        greenStep = Divisor(saved.green) / Divisor(saved.red);
        blueStep = Divisor(saved.blue) / Divisor(saved.red);
      } else {
        greenStep = 1;
        redStep = Divisor(saved.red) / Divisor(saved.green);
        blueStep = Divisor(saved.blue) / Divisor(saved.green);
      }
      redStep = LimitStep(redStep, r, saved.red);
      greenStep = LimitStep(greenStep, g, saved.green);
      blueStep = LimitStep(blueStep, b, saved.blue);
      WritePaletteEntry(static_cast<uint8_t>(i),
                        {static_cast<uint8_t>(r + redStep), static_cast<uint8_t>(g + greenStep),
                         static_cast<uint8_t>(b + blueStep)});
    }
  }
  for (int i = 0; i < SavedPaletteSize; ++i)
    WritePaletteEntry(static_cast<uint8_t>(i), SavedPalette[i]);
}
