/*
 * Turns text-mode video memory into 32-bit pixels, cell by cell, with the cursor painted last over
 * the finished cells. Update renders into a spare buffer and swaps it in only when it differs from
 * the current picture or that one was invalidated.
 */
#include "platform/vga_frame.h"

#include <algorithm>

namespace {

uint32_t Rgba(const DacEntry& e) {
  return DacLevelTo8Bit(e[0]) | DacLevelTo8Bit(e[1]) << 8 | DacLevelTo8Bit(e[2]) << 16 |
         0xFF000000u;
}

}  // namespace

// On for 0 to 266 ms, off for 267 to 533, on again from 534.
bool CursorBlinkOn(uint64_t nowMs) {
  return (nowMs / 267) % 2 == 0;
}

void RenderVgaFrame(const VideoState& video, const MouseDriverState& mouse, bool cursorOn,
                    uint32_t* pixels) {
  for (int row = 0; row < ScreenRows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      const int cell = row * ScreenColumns + column;
      const uint8_t ch = video.memory[cell * 2];
      uint8_t attr = video.memory[cell * 2 + 1];
      // The XOR flips both colours but keeps bits 3 and 7: 0x07 becomes 0x70.
      if (mouse.present && mouse.pointerLevel == 0 && mouse.x / 8 == column &&
          mouse.y / 8 == row)
        attr = static_cast<uint8_t>(attr ^ 0x77);
      const uint32_t fg = Rgba(video.dac[TextColorEntry[attr & 15]]);
      const uint32_t bg = Rgba(video.dac[TextColorEntry[(attr >> 4) & 7]]);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
          // A bar stands for the glyph: 'A' (65) fills 5 columns, 2 to 6; codes divisible by 6
          // stay blank.
          bool on = ch != ' ' && ch != 0 && x >= 2 && x < 2 + (ch % 6) && y >= 4 && y < 12;
          pixels[(row * 16 + y) * FrameWidth + column * 9 + x] = on ? fg : bg;
        }
      }
    }
  }
  const int start = (video.cursorShape >> 8) & 0x1F;
  const int end = video.cursorShape & 0x1F;
  if (cursorOn && !(video.cursorShape & 0x2000)) {
    const int row = video.cursorRow - 1;
    const int column = video.cursorColumn - 1;
    const uint8_t attr = video.memory[(row * ScreenColumns + column) * 2 + 1];
    const uint32_t fg = Rgba(video.dac[TextColorEntry[attr & 15]]);
    for (int y = start; y <= std::min(end, 15); ++y)
      for (int x = 0; x < 9; ++x) pixels[(row * 16 + y) * FrameWidth + column * 9 + x] = fg;
  }
}

bool VgaScreen::Update(const VideoState& video, const MouseDriverState& mouse, uint64_t nowMs) {
  RenderVgaFrame(video, mouse, CursorBlinkOn(nowMs), next_.data());
  if (valid_ && next_ == pixels_) return false;
  pixels_.swap(next_);
  valid_ = true;
  return true;
}
