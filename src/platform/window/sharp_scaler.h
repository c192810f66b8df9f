// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sharp filter on the CPU, for machines whose OpenGL is drawn in software:
// what a graphics card does with a texture blown up by whole factors and then linearly
// filtered down to the picture's size, worked out with integer tables. Each output pixel
// is a weighted mix of at most 2x2 source pixels, so only the part of the picture that
// a change reaches is drawn again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/geometry.h"

// Where the source's R, G, B and A bytes go in a 32-bit output pixel (byte offsets 0-3).
struct ByteLayout {
  int red = 0, green = 1, blue = 2, alpha = 3;
};

class SharpScaler {
 public:
  SharpScaler(int sourceWidth, int sourceHeight);

  // The picture's size in the output; the tables are made again only when it changes.
  void Resize(int outputWidth, int outputHeight);
  int OutputWidth() const { return static_cast<int>(columns_.size()); }
  int OutputHeight() const { return static_cast<int>(rows_.size()); }
  // The whole-factor blow-up the smoothing starts from.
  int FactorX() const { return factorX_; }
  int FactorY() const { return factorY_; }

  // The output pixels (picture coordinates) that depend on this rectangle of the source.
  PixelRect Reach(const PixelRect& source) const;

  // Draws the output rectangle area (picture coordinates) from source (sourceWidth x
  // sourceHeight pixels, bytes R, G, B, A) into picture, which points at the picture's
  // top-left output pixel, pitch bytes a row.
  void Draw(const uint32_t* source, const PixelRect& area, const ByteLayout& layout,
            uint8_t* picture, int pitch);

  // Per output column or row: the first source pixel, the next one, and the next one's
  // share in 256ths (0 when both are the same pixel).
  struct Tap {
    int first;
    int next;
    int weight;
  };
  const std::vector<Tap>& Columns() const { return columns_; }
  const std::vector<Tap>& Rows() const { return rows_; }

 private:
  // One source row smoothed across, in output bytes times 256.
  struct Line {
    int sourceRow = -1;
    std::vector<uint16_t> values;
  };
  const uint16_t* Across(const uint32_t* source, int sourceRow, int otherRow, const PixelRect& area,
                         const ByteLayout& layout);

  int sourceWidth_;
  int sourceHeight_;
  int factorX_ = 1;
  int factorY_ = 1;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  Line lines_[2];
};
