// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sharp filter as a graphics card works it out, in double precision: the
// picture blown up by whole factors to at least the output size, sampled with a linear
// filter at each output pixel's centre, clamped at the edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// One channel (0-3: the bytes R, G, B, A of a pixel) of output pixel x, y.
inline double SharpReference(const uint32_t* source, int sourceWidth, int sourceHeight, int width,
                             int height, int x, int y, int channel) {
  const int factorX = std::max(1, (width + sourceWidth - 1) / sourceWidth);
  const int factorY = std::max(1, (height + sourceHeight - 1) / sourceHeight);
  const int bigWidth = sourceWidth * factorX;
  const int bigHeight = sourceHeight * factorY;
  const double u = (x + 0.5) * bigWidth / width - 0.5;
  const double v = (y + 0.5) * bigHeight / height - 0.5;
  const double u0 = std::floor(u);
  const double v0 = std::floor(v);
  auto big = [&](double i, double j) {
    const int bi = std::clamp(static_cast<int>(i), 0, bigWidth - 1);
    const int bj = std::clamp(static_cast<int>(j), 0, bigHeight - 1);
    const uint32_t pixel = source[(bj / factorY) * sourceWidth + bi / factorX];
    return static_cast<double>((pixel >> (8 * channel)) & 0xFF);
  };
  const double fu = u - u0;
  const double fv = v - v0;
  return (1 - fv) * ((1 - fu) * big(u0, v0) + fu * big(u0 + 1, v0)) +
         fv * ((1 - fu) * big(u0, v0 + 1) + fu * big(u0 + 1, v0 + 1));
}
