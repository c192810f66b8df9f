// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <tuple>
#include <vector>

#include "machine/vga_text.h"
#include "platform/window/geometry.h"

namespace {

auto Tie(const PixelRect& r) {
  return std::make_tuple(r.x, r.y, r.w, r.h);
}

struct BoxCase {
  int outputWidth, outputHeight;
  PixelRect box;
};

// As large as fits, centred, with bars on the sides that are too long; never empty.
TEST(WindowGeometry, PictureBoxIsTheLargestCentred4To3) {
  const BoxCase cases[] = {
      {720, 540, {0, 0, 720, 540}},    {1000, 700, {33, 0, 933, 700}},
      {720, 1000, {0, 230, 720, 540}}, {2880, 2160, {0, 0, 2880, 2160}},
      {721, 541, {0, 0, 721, 540}},    {0, 0, {0, 0, 1, 1}},
  };
  for (const BoxCase& c : cases) {
    EXPECT_EQ(Tie(PictureBox(c.outputWidth, c.outputHeight)), Tie(c.box))
        << c.outputWidth << "x" << c.outputHeight;
  }
}

TEST(WindowGeometry, WholeFactorReachesTheShownSizeWithinTheLargestTexture) {
  const std::tuple<int, int, int, int> cases[] = {
      // shown, frame, largest texture, factor
      {400, 400, INT_MAX, 1},  {401, 400, INT_MAX, 2}, {540, 400, INT_MAX, 2},
      {2160, 400, INT_MAX, 6}, {2160, 400, 1024, 2},   {2160, 400, 300, 1},
      {1, 400, INT_MAX, 1},
  };
  for (const auto& [shown, frame, largest, factor] : cases)
    EXPECT_EQ(WholeFactor(shown, frame, largest), factor) << shown << " " << largest;
}

struct UploadCase {
  const char* what;
  FrameArea changed;
  PixelRect rows;
};

// A change goes up as the whole rows it spans, no row more or less.
TEST(WindowGeometry, UploadIsTheWholeRowsOfTheChange) {
  const UploadCase cases[] = {
      {"a cursor's two lines", {27, 30, 36, 32}, {0, 30, FrameWidth, 2}},
      {"one pixel", {5, 7, 6, 8}, {0, 7, FrameWidth, 1}},
      {"the last row",
       {700, FrameHeight - 1, FrameWidth, FrameHeight},
       {0, FrameHeight - 1, FrameWidth, 1}},
      {"the whole frame", {}, {0, 0, FrameWidth, FrameHeight}},
      {"nothing", {FrameWidth, FrameHeight, 0, 0}, {}},
  };
  for (const UploadCase& c : cases) {
    const PixelRect area = AreaRect(c.changed);
    EXPECT_EQ(area.Empty(), c.changed.Empty()) << c.what;
    if (!area.Empty()) {
      EXPECT_EQ(Tie(area),
                std::make_tuple(c.changed.left, c.changed.top, c.changed.right - c.changed.left,
                                c.changed.bottom - c.changed.top))
          << c.what;
    }
    EXPECT_EQ(Tie(UploadRows(area)), Tie(c.rows)) << c.what;
  }
}

// What the screen says changed, handed up as rows over the frame before, gives the new
// frame: the texture never keeps a row it should have lost.
TEST(WindowGeometry, UploadedRowsOverTheFrameBeforeGiveTheNewFrame) {
  VideoState video{};
  video.dac = StandardDac();
  for (int i = 0; i < ScreenCells; ++i) {
    video.memory[i * 2] = static_cast<uint8_t>('A' + i % 26);
    video.memory[i * 2 + 1] = static_cast<uint8_t>(i % 128);
  }
  video.cursorShape = 0x0E0F;
  video.cursorColumn = 2;  // in blue on black: its blink shows
  MouseDriverState mouse{.present = true, .x = 100, .y = 50, .pointerLevel = 0};
  const std::function<void(uint64_t&)> changes[] = {
      [](uint64_t& ms) { ms = NextCursorBlinkEdge(ms); },
      [&](uint64_t&) { video.memory[2 * (24 * ScreenColumns + 79)] = '_'; },
      [&](uint64_t&) { video.memory[2 * 3 + 1] = 0x4E; },
      [&](uint64_t&) { mouse.y = MouseMaxY; },
      [&](uint64_t&) {
        video.dac[TextColorEntry[7]] = {10, 20, 30};
      },
  };
  VgaScreen screen;
  uint64_t ms = 0;
  ASSERT_TRUE(screen.Update(video, mouse, ms));
  std::vector<uint32_t> texture(screen.Pixels(), screen.Pixels() + FrameWidth * FrameHeight);
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    const std::vector<uint32_t> before = texture;
    changes[i](ms);
    ASSERT_TRUE(screen.Update(video, mouse, ms)) << i;
    const PixelRect rows = UploadRows(AreaRect(screen.Changed()));
    ASSERT_FALSE(rows.Empty()) << i;
    std::copy(screen.Pixels() + rows.y * FrameWidth,
              screen.Pixels() + (rows.y + rows.h) * FrameWidth,
              texture.begin() + rows.y * FrameWidth);
    EXPECT_TRUE(std::equal(texture.begin(), texture.end(), screen.Pixels())) << i;
    // Its first and last rows did change: nothing goes up for nothing.
    auto rowChanged = [&](int y) {
      return !std::equal(before.begin() + y * FrameWidth, before.begin() + (y + 1) * FrameWidth,
                         texture.begin() + y * FrameWidth);
    };
    EXPECT_TRUE(rowChanged(rows.y)) << i;
    EXPECT_TRUE(rowChanged(rows.y + rows.h - 1)) << i;
  }
}

struct PointerCase {
  const char* what;
  int x, y, windowWidth, windowHeight, outputWidth, outputHeight;
  bool inside;
  int column, row;
};

// Through the picture's box to the driver's cells, clamped at the edges; on a high-DPI
// output the window's coordinates are scaled up first.
TEST(WindowGeometry, PointerMapsThroughThePictureToCells) {
  const PointerCase cases[] = {
      {"top left", 0, 0, 720, 540, 720, 540, true, 1, 1},
      {"the middle of cell 41, 13", 364, 270, 720, 540, 720, 540, true, 41, 13},
      {"bottom right", 719, 539, 720, 540, 720, 540, true, 80, 25},
      {"twice the pixels", 364, 270, 720, 540, 1440, 1080, true, 41, 13},
      {"on the left bar", 10, 350, 1000, 700, 1000, 700, false, 1, 13},
      {"on the right bar", 999, 0, 1000, 700, 1000, 700, false, 80, 1},
      {"below the picture", 360, 900, 720, 1000, 720, 1000, false, 41, 25},
  };
  for (const PointerCase& c : cases) {
    const std::optional<PointerSpot> spot =
        PointerOnPicture(c.x, c.y, c.windowWidth, c.windowHeight, c.outputWidth, c.outputHeight);
    ASSERT_TRUE(spot) << c.what;
    EXPECT_EQ(std::make_tuple(spot->inside, spot->column, spot->row),
              std::make_tuple(c.inside, c.column, c.row))
        << c.what;
  }
  EXPECT_FALSE(PointerOnPicture(5, 5, 0, 540, 720, 540)) << "a window without a size";
}

}  // namespace
