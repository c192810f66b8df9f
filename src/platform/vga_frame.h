// Stand-in for the pixel renderer until it lands: same interface, crude pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/hardware.h"

inline constexpr int FrameWidth = 720;
inline constexpr int FrameHeight = 400;

bool CursorBlinkOn(uint64_t nowMs);
// The caller provides pixels with room for FrameWidth * FrameHeight values, written row by row.
void RenderVgaFrame(const VideoState& video, const MouseDriverState& mouse, bool cursorOn,
                    uint32_t* pixels);

class VgaScreen {
 public:
  bool Update(const VideoState& video, const MouseDriverState& mouse, uint64_t nowMs);
  // Fetch this again after Update returns true: the swap leaves an older pointer on the spare
  // buffer.
  const uint32_t* Pixels() const { return pixels_.data(); }
  // Makes the next Update return true even if the picture is the same.
  void Invalidate() { valid_ = false; }

 private:
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(FrameWidth * FrameHeight);
  std::vector<uint32_t> next_ = std::vector<uint32_t>(FrameWidth * FrameHeight);
  bool valid_ = false;
};
