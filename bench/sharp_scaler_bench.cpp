// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sharp filter on the CPU: one whole frame of the title screen into a
// 1920x1440 picture (what each step of a fade redraws at that size), next to a plain
// nearest-neighbour scaler into the same picture; and the change of one cursor blink
// at 4K full screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "machine/vga_text.h"
#include "platform/window/sharp_scaler.h"
#include "presentation/screen.h"

namespace {

constexpr int BytesPerPixel = 4;

struct Scene {
  std::vector<uint32_t> frame = std::vector<uint32_t>(FrameWidth * FrameHeight);
  Scene() {
    VideoState video;
    std::memcpy(video.memory.data(), TitleScreen.data(), video.memory.size());
    video.dac = StandardDac();
    video.cursorShape = 0x0E0F;
    RenderVgaFrame(video, MouseDriverState{}, true, frame.data());
  }
};

void SharpFullFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Scene scene;
  SharpScaler scaler(FrameWidth, FrameHeight);
  scaler.Resize(width, height);
  std::vector<uint8_t> picture(static_cast<std::size_t>(width) * height * BytesPerPixel);
  for (auto _ : state) {
    scaler.Draw(scene.frame.data(), {0, 0, width, height}, ByteLayout{}, picture.data(),
                width * BytesPerPixel);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(SharpFullFrame)
    ->Name("scale/sharp, whole frame")
    ->Args({1920, 1440})
    ->Args({2880, 2160})
    ->Unit(benchmark::kMillisecond);

// The reference: each output pixel the source pixel under its centre, from a column table.
void NearestFullFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Scene scene;
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columns[static_cast<std::size_t>(x)] = x * FrameWidth / width;
  std::vector<uint32_t> picture(static_cast<std::size_t>(width) * height);
  for (auto _ : state) {
    for (int y = 0; y < height; ++y) {
      const uint32_t* from = scene.frame.data() + (y * FrameHeight / height) * FrameWidth;
      uint32_t* to = picture.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) to[x] = from[columns[static_cast<std::size_t>(x)]];
    }
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(NearestFullFrame)
    ->Name("scale/nearest-neighbour reference, whole frame")
    ->Args({1920, 1440})
    ->Args({2880, 2160})
    ->Unit(benchmark::kMillisecond);

// What one blink of the cursor costs at 4K: its two scan lines of one cell.
void SharpCursorBlink(benchmark::State& state) {
  constexpr int Width = 2880;
  constexpr int Height = 2160;
  Scene scene;
  SharpScaler scaler(FrameWidth, FrameHeight);
  scaler.Resize(Width, Height);
  std::vector<uint8_t> picture(static_cast<std::size_t>(Width) * Height * BytesPerPixel);
  const PixelRect reach = scaler.Reach({CellWidth * 40, CellHeight * 12 + 14, CellWidth, 2});
  for (auto _ : state) {
    scaler.Draw(scene.frame.data(), reach, ByteLayout{}, picture.data(), Width * BytesPerPixel);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(SharpCursorBlink)
    ->Name("scale/sharp, one cursor blink at 2880x2160")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
