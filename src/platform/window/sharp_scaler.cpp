// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/sharp_scaler.h"

#include <algorithm>

namespace {

// Shares are in 256ths: a mix of two bytes then fits 16 bits, a mix of two such 24 bits.
constexpr int WeightBits = 8;
constexpr int WeightOne = 1 << WeightBits;
constexpr int BytesPerPixel = 4;

// Where a linear filter samples the picture blown up by factor, for each output pixel:
// the blown-up pixel under the output pixel's centre, less half a pixel, and how far on
// towards the next one, clamped at the edge as a texture is.
std::vector<SharpScaler::Tap> MakeTaps(int source, int output, int factor) {
  const int64_t big = static_cast<int64_t>(source) * factor;
  const int64_t den = 2 * static_cast<int64_t>(output);
  std::vector<SharpScaler::Tap> taps(static_cast<std::size_t>(output));
  for (int x = 0; x < output; ++x) {
    // (x + 0.5) * big / output - 0.5, as a fraction over den; never below 0, as big is at
    // least output.
    const int64_t at = (2 * static_cast<int64_t>(x) + 1) * big - output;
    int64_t first = at / den;
    int64_t share = ((at % den) * 2 * WeightOne + den) / (2 * den);
    if (share == WeightOne) {
      ++first;
      share = 0;
    }
    first = std::min(first, big - 1);
    const int64_t next = std::min(first + 1, big - 1);
    SharpScaler::Tap tap{static_cast<int>(first / factor), static_cast<int>(next / factor),
                         static_cast<int>(share)};
    if (tap.next == tap.first) tap.weight = 0;
    taps[static_cast<std::size_t>(x)] = tap;
  }
  return taps;
}

// The output pixels whose taps touch source pixels [from, to).
void Span(const std::vector<SharpScaler::Tap>& taps, int from, int to, int& begin, int& end) {
  begin = static_cast<int>(taps.size());
  end = 0;
  for (int x = 0; x < static_cast<int>(taps.size()); ++x) {
    const SharpScaler::Tap& t = taps[static_cast<std::size_t>(x)];
    const bool touches =
        (t.first >= from && t.first < to) || (t.weight != 0 && t.next >= from && t.next < to);
    if (touches) {
      begin = std::min(begin, x);
      end = x + 1;
    }
  }
}

}  // namespace

SharpScaler::SharpScaler(int sourceWidth, int sourceHeight)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {}

void SharpScaler::Resize(int outputWidth, int outputHeight) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  if (outputWidth == OutputWidth() && outputHeight == OutputHeight()) return;
  // Blown up to at least the size it is shown at, so the smoothing never spans more than
  // one output pixel.
  factorX_ = CeilDiv(outputWidth, sourceWidth_);
  factorY_ = CeilDiv(outputHeight, sourceHeight_);
  columns_ = MakeTaps(sourceWidth_, outputWidth, factorX_);
  rows_ = MakeTaps(sourceHeight_, outputHeight, factorY_);
}

PixelRect SharpScaler::Reach(const PixelRect& source) const {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  Span(columns_, source.x, source.x + source.w, x0, x1);
  Span(rows_, source.y, source.y + source.h, y0, y1);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

const uint16_t* SharpScaler::Across(const uint32_t* source, int sourceRow, int otherRow,
                                    const PixelRect& area, const ByteLayout& layout) {
  for (Line& line : lines_) {
    if (line.sourceRow == sourceRow) return line.values.data();
  }
  // Rows are asked for top to bottom: the older line goes, unless it is the other one.
  Line* line = &lines_[lines_[0].sourceRow <= lines_[1].sourceRow ? 0 : 1];
  if (line->sourceRow == otherRow) line = line == &lines_[0] ? &lines_[1] : &lines_[0];
  line->sourceRow = sourceRow;
  const uint8_t* from = reinterpret_cast<const uint8_t*>(source + sourceRow * sourceWidth_);
  uint16_t* to = line->values.data();
  const Tap* taps = columns_.data() + area.x;
  for (int x = 0; x < area.w; ++x, to += BytesPerPixel) {
    const Tap& t = taps[x];
    const uint8_t* a = from + t.first * BytesPerPixel;
    const uint8_t* b = from + t.next * BytesPerPixel;
    const int w = t.weight;
    const int keep = WeightOne - w;
    to[layout.red] = static_cast<uint16_t>(a[0] * keep + b[0] * w);
    to[layout.green] = static_cast<uint16_t>(a[1] * keep + b[1] * w);
    to[layout.blue] = static_cast<uint16_t>(a[2] * keep + b[2] * w);
    to[layout.alpha] = static_cast<uint16_t>(a[3] * keep + b[3] * w);
  }
  return line->values.data();
}

void SharpScaler::Draw(const uint32_t* source, const PixelRect& area, const ByteLayout& layout,
                       uint8_t* picture, int pitch) {
  const PixelRect whole{0, 0, OutputWidth(), OutputHeight()};
  const int x0 = std::max(area.x, whole.x);
  const int y0 = std::max(area.y, whole.y);
  const int x1 = std::min(area.x + area.w, whole.w);
  const int y1 = std::min(area.y + area.h, whole.h);
  if (x1 <= x0 || y1 <= y0) return;
  const PixelRect clipped{x0, y0, x1 - x0, y1 - y0};
  const std::size_t count = static_cast<std::size_t>(clipped.w) * BytesPerPixel;
  for (Line& line : lines_) {
    line.sourceRow = -1;
    line.values.resize(count);
  }
  constexpr uint32_t HalfByte = WeightOne / 2;
  constexpr uint32_t HalfWord = WeightOne * WeightOne / 2;
  for (int y = y0; y < y1; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    uint8_t* __restrict out = picture + static_cast<std::ptrdiff_t>(y) * pitch + x0 * BytesPerPixel;
    const uint16_t* __restrict a = Across(source, t.first, t.next, clipped, layout);
    if (t.weight == 0) {
      for (std::size_t k = 0; k < count; ++k)
        out[k] = static_cast<uint8_t>((a[k] + HalfByte) >> WeightBits);
    } else {
      const uint16_t* __restrict b = Across(source, t.next, t.first, clipped, layout);
      const uint32_t w = static_cast<uint32_t>(t.weight);
      const uint32_t keep = WeightOne - w;
      for (std::size_t k = 0; k < count; ++k)
        out[k] = static_cast<uint8_t>((a[k] * keep + b[k] * w + HalfWord) >> (2 * WeightBits));
    }
  }
}
