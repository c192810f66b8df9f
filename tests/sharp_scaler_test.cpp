// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/sharp_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine/vga_text.h"
#include "sharp_reference.h"

namespace {

constexpr int BytesPerPixel = 4;

std::vector<uint32_t> Noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (uint32_t& p : pixels) p = static_cast<uint32_t>(random()) | 0xFF000000u;
  return pixels;
}

struct Output {
  int width, height;
  std::vector<uint8_t> bytes;
  Output(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 4, 0x5A) {}
  uint8_t* data() { return bytes.data(); }
  int pitch() const { return width * BytesPerPixel; }
};

struct SizeCase {
  const char* what;
  int sourceWidth, sourceHeight;
  int width, height;
};

// Every pixel of every channel against the filter worked out in double precision: the
// texture a graphics card would blow up and sample linearly.
TEST(SharpScaler, MatchesTheBlownUpLinearFilterWithinOneLevel) {
  const SizeCase cases[] = {
      {"the window at 1x", FrameWidth, FrameHeight, 720, 540},
      {"a letterboxed 1000x700 window", FrameWidth, FrameHeight, 933, 700},
      {"full screen on a 4K desktop", FrameWidth, FrameHeight, 2880, 2160},
      {"smaller than the frame", FrameWidth, FrameHeight, 533, 400},
      {"odd sizes", 7, 5, 23, 19},
      {"one pixel", 3, 3, 1, 1},
  };
  // Bytes go where the layout says; an output that swaps red and blue, as X11's does.
  const ByteLayout layout{2, 1, 0, 3};
  for (const SizeCase& c : cases) {
    const std::vector<uint32_t> source = Noise(c.sourceWidth, c.sourceHeight, 7);
    SharpScaler scaler(c.sourceWidth, c.sourceHeight);
    scaler.Resize(c.width, c.height);
    Output out(c.width, c.height);
    scaler.Draw(source.data(), {0, 0, c.width, c.height}, layout, out.data(), out.pitch());
    const int offsets[] = {layout.red, layout.green, layout.blue, layout.alpha};
    int worst = 0;
    std::string where;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        for (int channel = 0; channel < BytesPerPixel; ++channel) {
          const double want = SharpReference(source.data(), c.sourceWidth, c.sourceHeight, c.width,
                                             c.height, x, y, channel);
          const int got = out.bytes[(static_cast<std::size_t>(y) * c.width + x) * BytesPerPixel +
                                    offsets[channel]];
          const int off = std::abs(got - static_cast<int>(std::lround(want)));
          if (off > worst) {
            worst = off;
            where =
                std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(channel);
          }
        }
      }
    }
    EXPECT_LE(worst, 1) << c.what << ": worst at " << where;
  }
}

// The factors are whole and the smoothing never spans more than two source pixels, so an
// output pixel exactly on a blown-up pixel's run is that pixel.
TEST(SharpScaler, TapsStayWithinTwoNeighbouringPixels) {
  SharpScaler scaler(FrameWidth, FrameHeight);
  scaler.Resize(1920, 1440);
  EXPECT_EQ(scaler.FactorX(), 3);
  EXPECT_EQ(scaler.FactorY(), 4);
  for (const auto* taps : {&scaler.Columns(), &scaler.Rows()}) {
    int previous = 0;
    int mixed = 0;
    for (const SharpScaler::Tap& t : *taps) {
      EXPECT_GE(t.first, previous);
      EXPECT_TRUE(t.next == t.first || t.next == t.first + 1);
      EXPECT_GE(t.weight, 0);
      EXPECT_LT(t.weight, 256);
      mixed += t.weight != 0;
      previous = t.first;
    }
    // Most output pixels fall inside one blown-up pixel's run and take it whole.
    EXPECT_LT(mixed, static_cast<int>(taps->size()) / 2);
  }
}

// A change drawn again only where it reaches gives what drawing everything gives, and
// nothing outside that reach is touched.
TEST(SharpScaler, ReachOfAChangeIsAllThatChanges) {
  const PixelRect changes[] = {
      {0, 0, 1, 1}, {719, 399, 1, 1}, {9 * 40, 16 * 12 + 14, 9, 2}, {100, 50, 300, 200}};
  const int sizes[][2] = {{720, 540}, {933, 700}, {2880, 2160}};
  const ByteLayout layout;
  for (const auto& size : sizes) {
    std::vector<uint32_t> source = Noise(FrameWidth, FrameHeight, 11);
    SharpScaler scaler(FrameWidth, FrameHeight);
    scaler.Resize(size[0], size[1]);
    Output partial(size[0], size[1]);
    scaler.Draw(source.data(), {0, 0, size[0], size[1]}, layout, partial.data(), partial.pitch());
    for (const PixelRect& change : changes) {
      Output before = partial;
      for (int y = change.y; y < change.y + change.h; ++y) {
        for (int x = change.x; x < change.x + change.w; ++x)
          source[static_cast<std::size_t>(y) * FrameWidth + x] ^= 0x00FFFFFFu;
      }
      const PixelRect reach = scaler.Reach(change);
      ASSERT_FALSE(reach.Empty());
      // At most one output pixel more on each side than the blown-up change covers.
      EXPECT_LE(reach.w, (change.w * size[0] + FrameWidth - 1) / FrameWidth + 2);
      EXPECT_LE(reach.h, (change.h * size[1] + FrameHeight - 1) / FrameHeight + 2);
      scaler.Draw(source.data(), reach, layout, partial.data(), partial.pitch());
      Output whole(size[0], size[1]);
      scaler.Draw(source.data(), {0, 0, size[0], size[1]}, layout, whole.data(), whole.pitch());
      EXPECT_EQ(partial.bytes, whole.bytes)
          << size[0] << "x" << size[1] << " change at " << change.x << "," << change.y;
      for (int y = 0; y < size[1]; ++y) {
        const bool rowInside = y >= reach.y && y < reach.y + reach.h;
        const std::size_t row = static_cast<std::size_t>(y) * partial.pitch();
        const auto left = static_cast<std::ptrdiff_t>(rowInside ? reach.x : size[0]) * 4;
        const auto right = static_cast<std::ptrdiff_t>(rowInside ? reach.x + reach.w : size[0]) * 4;
        ASSERT_TRUE(std::equal(before.bytes.begin() + row, before.bytes.begin() + row + left,
                               partial.bytes.begin() + row) &&
                    std::equal(before.bytes.begin() + row + right,
                               before.bytes.begin() + row + partial.pitch(),
                               partial.bytes.begin() + row + right))
            << "row " << y << " changed outside the reach";
      }
    }
  }
}

}  // namespace
