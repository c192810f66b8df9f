// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/vga_text.h"

#include <algorithm>
#include <array>
#include <bit>

#include "machine/vga_font.h"

namespace {

constexpr int FontGlyphs = 256;
constexpr int GlyphBytes = CellHeight;  // one byte per scan line, bit 7 leftmost

// The adapter repeats the eighth pixel column into the ninth for the line-drawing codes
// only, so that frames and boxes join up; elsewhere the ninth column is background.
constexpr uint8_t FirstLineDrawing = 0xC0;
constexpr uint8_t LastLineDrawing = 0xDF;

// A scan line of a cell as 9 bits, bit 8 the leftmost pixel.
using RowMasks = std::array<std::array<uint16_t, CellHeight>, FontGlyphs>;

RowMasks BuildRowMasks() {
  RowMasks masks{};
  const bool valid = VgaFontPsfSize >= PsfHeaderBytes + FontGlyphs * GlyphBytes &&
                     VgaFontPsf[0] == PsfMagic[0] && VgaFontPsf[1] == PsfMagic[1] &&
                     VgaFontPsf[3] == GlyphBytes;
  if (!valid) return masks;  // blank cells rather than garbage; the font test catches this
  for (int code = 0; code < FontGlyphs; ++code) {
    const bool lineDrawing = code >= FirstLineDrawing && code <= LastLineDrawing;
    for (int line = 0; line < CellHeight; ++line) {
      const uint8_t bits = VgaFontPsf[PsfHeaderBytes + code * GlyphBytes + line];
      masks[code][line] = static_cast<uint16_t>(bits << 1 | (lineDrawing ? bits & 1 : 0));
    }
  }
  return masks;
}

const RowMasks& Masks() {
  static const RowMasks masks = BuildRowMasks();
  return masks;
}

// For each 9-bit row, which of its pixels are foreground: all ones or all zeros.
using PixelSelect = std::array<std::array<uint32_t, CellWidth>, 1 << CellWidth>;
constexpr PixelSelect BuildPixelSelect() {
  PixelSelect select{};
  for (int bits = 0; bits < (1 << CellWidth); ++bits) {
    for (int x = 0; x < CellWidth; ++x) {
      select[bits][x] = (bits >> (CellWidth - 1 - x)) & 1 ? ~0u : 0u;
    }
  }
  return select;
}
constexpr PixelSelect Select = BuildPixelSelect();

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) {
  constexpr uint32_t Opaque = 0xFF;
  if constexpr (std::endian::native == std::endian::little) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | Opaque << 24;
  } else {
    return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | Opaque;
  }
}

uint32_t DacRgba(const DacEntry& entry) {
  return Rgba(DacLevelTo8Bit(entry[0]), DacLevelTo8Bit(entry[1]), DacLevelTo8Bit(entry[2]));
}

// The scan lines the cursor covers in a 16-line cell, first > last when none.
struct ScanLines {
  int first;
  int last;
};

// A shape whose lines all lie within the 8-line cell of the colour adapter is scaled the way
// the VGA BIOS's cursor emulation does it, so that programs written for that adapter keep
// their cursor. With the bottom line B = 15 of the 16-line cell:
//  - a shape ending by line 3 (an overline): kept as it is;
//  - a tall cursor (end more than 2 lines below start): from start to B, or the lower half
//    (8 to B) when it starts below line 2;
//  - a short one: as many lines as it had, ending one line above B. The power-on 0607h
//    becomes 0D0Eh, the same lines the text-mode set programs into the adapter itself.
// Other shapes are taken as the lines they name: an end past the cell stops at its bottom,
// and a start below the end shows nothing, as on the VGA.
ScanLines CursorScanLines(uint16_t shape) {
  constexpr int LineBits = 0x1F;
  constexpr int EmulatedHeight = 8;
  constexpr int Bottom = CellHeight - 1;
  constexpr int LastOverlineLine = 3;
  constexpr int TallLines = 4;
  constexpr int HalfBlockBelow = 2;  // a tall cursor starting below this line: the lower half
  int first = (shape >> 8) & LineBits;
  int last = shape & LineBits;
  if (first <= last && last < EmulatedHeight && last > LastOverlineLine) {
    if (last - first + 1 >= TallLines) {
      if (first > HalfBlockBelow) first = (Bottom + 1) / 2;
      last = Bottom;
    } else {
      first = first - last + Bottom - 1;
      last = Bottom - 1;
    }
  }
  if (last > Bottom) last = Bottom;
  return {first, last};
}

VgaScreen::Shown Capture(const VideoState& video, const MouseDriverState& mouse, bool cursorOn) {
  VgaScreen::Shown shown{};
  shown.memory = video.memory;
  shown.colors = TextColors(video.dac);
  shown.cursorCell = -1;
  const ScanLines lines = CursorScanLines(video.cursorShape);
  const bool onScreen = video.cursorColumn >= 1 && video.cursorColumn <= ScreenColumns &&
                        video.cursorRow >= 1 && video.cursorRow <= ScreenRows;
  if (cursorOn && (video.cursorShape & CursorHiddenBit) == 0 && lines.first <= lines.last &&
      onScreen) {
    shown.cursorCell = (video.cursorRow - 1) * ScreenColumns + video.cursorColumn - 1;
    shown.cursorFirst = lines.first;
    shown.cursorLast = lines.last;
  }
  shown.pointerCell = -1;
  if (PointerShown(mouse)) {
    auto cell = [](int units, int max) {
      return (units < 0 ? 0 : units > max ? max : units) / MouseUnitsPerCell;
    };
    shown.pointerCell = cell(mouse.y, MouseMaxY) * ScreenColumns + cell(mouse.x, MouseMaxX);
  }
  return shown;
}

uint32_t* CellPixels(uint32_t* pixels, int cell) {
  return pixels + (cell / ScreenColumns) * CellHeight * FrameWidth +
         (cell % ScreenColumns) * CellWidth;
}

// Whether a cell looks different in now than before, the colours being the same.
bool CellDiffers(const VgaScreen::Shown& before, const VgaScreen::Shown& now, int cell) {
  if (before.memory[cell * 2] != now.memory[cell * 2] ||
      before.memory[cell * 2 + 1] != now.memory[cell * 2 + 1])
    return true;
  if ((cell == before.pointerCell) != (cell == now.pointerCell)) return true;
  const bool cursorBefore = cell == before.cursorCell;
  if (cursorBefore != (cell == now.cursorCell)) return true;
  return cursorBefore &&
         (before.cursorFirst != now.cursorFirst || before.cursorLast != now.cursorLast);
}

// What a render touched: the cells it drew, and the pixels whose value it changed.
struct Drawn {
  FrameArea redrawn{FrameWidth, FrameHeight, 0, 0};
  FrameArea changed{FrameWidth, FrameHeight, 0, 0};
};

void Extend(FrameArea& area, int left, int top, int right, int bottom) {
  area.left = std::min(area.left, left);
  area.top = std::min(area.top, top);
  area.right = std::max(area.right, right);
  area.bottom = std::max(area.bottom, bottom);
}

// Draws the cells that differ from before (all of them without before). With compare, the
// pixels there hold the frame before, and the ones whose value changes are noted; without,
// everything drawn counts as changed.
Drawn Render(const VgaScreen::Shown& shown, uint32_t* pixels, const VgaScreen::Shown* before,
             bool compare) {
  std::array<uint32_t, 16> rgba;
  for (int color = 0; color < 16; ++color) rgba[color] = DacRgba(shown.colors[color]);
  const RowMasks& masks = Masks();
  Drawn drawn;
  for (int cell = 0; cell < ScreenCells; ++cell) {
    if (before && !CellDiffers(*before, shown, cell)) continue;
    const int left = cell % ScreenColumns * CellWidth;
    const int top = cell / ScreenColumns * CellHeight;
    Extend(drawn.redrawn, left, top, left + CellWidth, top + CellHeight);
    uint8_t attribute = shown.memory[cell * 2 + 1];
    if (cell == shown.pointerCell) attribute = PointerAttribute(attribute);
    const uint32_t bg = rgba[BackgroundColor(attribute)];
    const uint32_t fg = rgba[ForegroundColor(attribute)];
    const bool cursorHere = cell == shown.cursorCell;
    const auto& rows = masks[shown.memory[cell * 2]];
    uint32_t* out = CellPixels(pixels, cell);
    for (int line = 0; line < CellHeight; ++line, out += FrameWidth) {
      std::array<uint32_t, CellWidth> now;
      if (cursorHere && line >= shown.cursorFirst && line <= shown.cursorLast) {
        now.fill(fg);
      } else {
        const auto& pick = Select[rows[line]];
        for (int x = 0; x < CellWidth; ++x) now[x] = bg ^ ((fg ^ bg) & pick[x]);
      }
      if (compare) {
        int first = 0;
        while (first < CellWidth && out[first] == now[first]) ++first;
        if (first < CellWidth) {
          int last = CellWidth;
          while (out[last - 1] == now[last - 1]) --last;
          Extend(drawn.changed, left + first, top + line, left + last, top + line + 1);
        }
      }
      std::copy(now.begin(), now.end(), out);
    }
  }
  if (!compare) drawn.changed = drawn.redrawn;
  return drawn;
}

}  // namespace

namespace {

constexpr uint64_t BlinkFramesPerSecond = 70;
constexpr uint64_t BlinkFramesPerPhase = 16;
constexpr uint64_t MsPerSecond = 1000;
// A phase of the blink in ms, times the frame rate: whole phases since 0 are
// ms * BlinkFramesPerSecond / PhaseLength.
constexpr uint64_t PhaseLength = MsPerSecond * BlinkFramesPerPhase;

uint64_t BlinkPhase(uint64_t nowMs) {
  return nowMs * BlinkFramesPerSecond / PhaseLength;
}

}  // namespace

bool CursorBlinkOn(uint64_t nowMs) {
  return BlinkPhase(nowMs) % 2 == 0;
}

uint64_t NextCursorBlinkEdge(uint64_t nowMs) {
  // The first whole ms at or after the start of the next phase.
  const uint64_t nextStart = (BlinkPhase(nowMs) + 1) * PhaseLength;
  return (nextStart + BlinkFramesPerSecond - 1) / BlinkFramesPerSecond;
}

bool ScreenShowsNothing(const VideoState& video) {
  const RowMasks& masks = Masks();
  const int background = BackgroundColor(video.memory[1]);
  for (int cell = 0; cell < ScreenCells; ++cell) {
    if (BackgroundColor(video.memory[cell * 2 + 1]) != background) return false;
    const auto& rows = masks[video.memory[cell * 2]];
    if (std::any_of(rows.begin(), rows.end(), [](uint16_t bits) { return bits != 0; }))
      return false;
  }
  return true;
}

void RenderVgaFrame(const VideoState& video, const MouseDriverState& mouse, bool cursorOn,
                    uint32_t* pixels) {
  Render(Capture(video, mouse, cursorOn), pixels, nullptr, false);
}

VgaScreen::VgaScreen() : pixels_(FrameWidth * FrameHeight) {}

bool VgaScreen::Update(const VideoState& video, const MouseDriverState& mouse, uint64_t nowMs) {
  const Shown now = Capture(video, mouse, CursorBlinkOn(nowMs));
  if (valid_ && now == shown_) return false;
  // With the same colours only the cells that changed are drawn again (a blink is one).
  const Drawn drawn = Render(now, pixels_.data(),
                             valid_ && now.colors == shown_.colors ? &shown_ : nullptr, valid_);
  redrawn_ = drawn.redrawn;
  changed_ = drawn.changed;
  shown_ = now;
  valid_ = true;
  return true;
}
