// SPDX-License-Identifier: GPL-2.0-or-later
// A frame as a PNG file, for screenshots and icons.
#pragma once

#include <cstdint>
#include <vector>

// rgba holds width * height pixels, bytes R, G, B, A in memory order, rows top first. The
// image data goes out in stored (uncompressed) deflate blocks: no compression library, and
// any PNG reader takes it.
std::vector<uint8_t> EncodePng(const uint32_t* rgba, int width, int height);
