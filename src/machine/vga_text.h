// SPDX-License-Identifier: GPL-2.0-or-later
// The colour text mode as pixels: 80x25 cells of 9x16 from video memory, the palette
// registers, the text cursor and the mouse driver's pointer. Plain C++ for any window or
// browser to put on screen; RGBA bytes in memory order R, G, B, A (alpha 255).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/mouse_driver.h"
#include "machine/video.h"

inline constexpr int FrameWidth = 720;
inline constexpr int FrameHeight = 400;
inline constexpr int CellWidth = 9;
inline constexpr int CellHeight = 16;
static_assert(FrameWidth == ScreenColumns * CellWidth && FrameHeight == ScreenRows * CellHeight);

// The text cursor blinks on and off every 16 frames of 70 Hz.
bool CursorBlinkOn(uint64_t nowMs);
// The first moment after nowMs at which the blink turns.
uint64_t NextCursorBlinkEdge(uint64_t nowMs);

// Whether the screen shows nothing: every character an empty glyph, all on one background
// colour. The palette, the cursor and the pointer are left out.
bool ScreenShowsNothing(const VideoState& video);

// Renders one frame of machine state, from nothing (pure): pixels holds FrameWidth*FrameHeight
// values.
void RenderVgaFrame(const VideoState& video, const MouseDriverState& mouse, bool cursorOn,
                    uint32_t* pixels);

// Pixels of the frame: columns [left, right), rows [top, bottom).
struct FrameArea {
  int left = 0, top = 0, right = FrameWidth, bottom = FrameHeight;
  bool Empty() const { return left >= right || top >= bottom; }
};

// Keeps the last frame and makes a new one only when something shown changed.
class VgaScreen {
 public:
  VgaScreen();
  // True when the frame changed (then Pixels() holds the new one).
  bool Update(const VideoState& video, const MouseDriverState& mouse, uint64_t nowMs);
  const uint32_t* Pixels() const { return pixels_.data(); }
  // What the last Update that changed the frame drew again (all of it the first time).
  const FrameArea& Redrawn() const { return redrawn_; }
  // The pixels whose value that Update changed, to the pixel (all of them the first time
  // and after Invalidate; empty when what it drew again came out the same).
  const FrameArea& Changed() const { return changed_; }
  void Invalidate() { valid_ = false; }  // the next Update renders whatever happens

  // Everything a frame depends on, with what cannot be seen left out.
  struct Shown {
    std::array<uint8_t, ScreenCells * 2> memory;
    TextColorDac colors;
    int cursorCell;  // -1: no cursor drawn
    int cursorFirst;
    int cursorLast;
    int pointerCell;  // -1: no pointer
    bool operator==(const Shown&) const = default;
  };

 private:
  std::vector<uint32_t> pixels_;
  Shown shown_{};
  bool valid_ = false;
  FrameArea redrawn_{};
  FrameArea changed_{};
};
