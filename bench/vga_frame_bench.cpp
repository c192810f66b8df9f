// SPDX-License-Identifier: GPL-2.0-or-later
// One pixel frame of the title screen: our renderer against a plain loop that works out
// every pixel on its own (glyph bit from the font, colour from the palette registers).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "machine/vga_font.h"
#include "machine/vga_text.h"
#include "presentation/screen.h"

namespace {

struct Scene {
  VideoState video;
  MouseDriverState mouse{.present = true, .x = 320, .y = 100, .pointerLevel = 0};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(FrameWidth * FrameHeight);
  Scene() {
    std::memcpy(video.memory.data(), TitleScreen.data(), video.memory.size());
    video.dac = StandardDac();
    video.cursorShape = 0x0E0F;
  }
};

uint32_t Channel(const DacEntry& entry) {
  uint8_t bytes[4] = {DacLevelTo8Bit(entry[0]), DacLevelTo8Bit(entry[1]), DacLevelTo8Bit(entry[2]),
                      255};
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The reference: no tables, no cell loop; the cursor and pointer left out, which only
// flatters it.
void PerPixel(const VideoState& video, uint32_t* pixels) {
  for (int y = 0; y < FrameHeight; ++y) {
    for (int x = 0; x < FrameWidth; ++x) {
      const int cell = (y / CellHeight) * ScreenColumns + x / CellWidth;
      const uint8_t code = video.memory[cell * 2];
      const uint8_t attribute = video.memory[cell * 2 + 1];
      const int column = x % CellWidth;
      const uint8_t bits = VgaFontPsf[PsfHeaderBytes + code * CellHeight + y % CellHeight];
      bool on;
      if (column < 8) {
        on = (bits >> (7 - column)) & 1;
      } else {
        on = code >= 0xC0 && code <= 0xDF && (bits & 1);
      }
      const int color = on ? ForegroundColor(attribute) : BackgroundColor(attribute);
      pixels[y * FrameWidth + x] = Channel(video.dac[TextColorEntry[color]]);
    }
  }
}

void RenderVgaFrameBench(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    RenderVgaFrame(scene.video, scene.mouse, true, scene.pixels.data());
    benchmark::DoNotOptimize(scene.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(RenderVgaFrameBench)->Name("frame/RenderVgaFrame")->Unit(benchmark::kMicrosecond);

void PerPixelBench(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    PerPixel(scene.video, scene.pixels.data());
    benchmark::DoNotOptimize(scene.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PerPixelBench)->Name("frame/per-pixel reference")->Unit(benchmark::kMicrosecond);

// What a window pays per presented frame when nothing changed but the clock.
void UnchangedUpdateBench(benchmark::State& state) {
  Scene scene;
  VgaScreen screen;
  screen.Update(scene.video, scene.mouse, 0);
  uint64_t ms = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen.Update(scene.video, scene.mouse, ms));
    ms = (ms + 1) % 200;  // within one blink phase
  }
}
BENCHMARK(UnchangedUpdateBench)
    ->Name("frame/VgaScreen::Update, unchanged")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
