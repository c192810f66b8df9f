// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/png_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks EncodePng byte for byte on a tiny image, then takes a large one apart by hand: chunk,
// zlib header, stored blocks and checksum. Pixels copies RGBA bytes unchanged into the 32-bit
// words the encoder takes, so the tests can state images in byte order; the byte count must be a
// multiple of four.
std::vector<uint32_t> Pixels(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> pixels(bytes.size() / 4);
  std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return pixels;
}

// Reads a PNG length or checksum, which are stored high byte first; at + 3 must lie inside the
// vector.
uint32_t BigEndian(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Checked against Python's zlib: chunk CRCs, and the image data inflates to the rows below.
TEST(EncodePng, SmallImageMatchesAReferenceFile) {
  const std::vector<uint8_t> rgba = {0xFF, 0, 0,    0xFF, 0, 0xFF, 0, 0xFF,
                                     0,    0, 0xFF, 0x80, 4, 3,    2, 1};
  const std::vector<uint8_t> expected = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                          // signature
      0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02,  // IHDR
      0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D,
      0x24, 0x00, 0x00, 0x00, 0x1D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01,  // IDAT
      0x01, 0x12, 0x00, 0xED, 0xFF,                                      // one final stored block
      0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,              // row 1
      0x00, 0x00, 0x00, 0xFF, 0x80, 0x04, 0x03, 0x02, 0x01,              // row 2
      0x3D, 0x75, 0x05, 0x86, 0x7F, 0x0A, 0xB2, 0x7B,                    // Adler-32, CRC
      0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,  // IEND
  };
  EXPECT_EQ(EncodePng(Pixels(rgba).data(), 2, 2), expected);
}

// Past 64 KiB the data needs several stored blocks; each must say its length right and
// only the last may be final.
TEST(EncodePng, LargeImageSplitsIntoStoredBlocks) {
  // 300 * 4 bytes plus a filter byte, times 100 rows, is 120100 bytes: more than the 65535 one
  // stored block can hold, and few enough for two.
  constexpr int Width = 300;
  constexpr int Height = 100;
  std::vector<uint8_t> rgba(Width * Height * 4);
  // The i / 1000 term breaks the 256-byte cycle of i * 7, so misplaced data does not match by
  // accident.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + i / 1000);
  const std::vector<uint8_t> png = EncodePng(Pixels(rgba).data(), Width, Height);

  // The signature, then the IHDR chunk: 12 bytes of length, type and CRC around 13 of data.
  const std::size_t idat = 8 + 12 + 13;
  ASSERT_EQ(std::memcmp(&png[idat + 4], "IDAT", 4), 0);
  const std::size_t idatEnd = idat + 8 + BigEndian(png, idat);
  std::vector<uint8_t> inflated;
  // Skips the chunk's length and type, then the two-byte zlib header.
  std::size_t at = idat + 8 + 2;
  int blocks = 0;
  bool final = false;
  while (!final && at + 5 <= idatEnd) {
    final = png[at] & 1;
    EXPECT_EQ(png[at] >> 1, 0) << "stored";
    // Deflate stores the length low byte first, followed by its complement, so the two XOR to
    // 0xFFFF.
    const unsigned length = png[at + 1] | png[at + 2] << 8;
    const unsigned check = png[at + 3] | png[at + 4] << 8;
    EXPECT_EQ(length ^ check, 0xFFFFu) << "block " << blocks;
    inflated.insert(inflated.end(), png.begin() + at + 5, png.begin() + at + 5 + length);
    at += 5 + length;
    ++blocks;
  }
  EXPECT_TRUE(final);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(at + 4, idatEnd) << "Adler-32 closes the data";

  std::vector<uint8_t> rows;
  for (int y = 0; y < Height; ++y) {
    // Each row starts with filter type 0, meaning its bytes are stored unfiltered.
    rows.push_back(0);
    rows.insert(rows.end(), rgba.begin() + y * Width * 4, rgba.begin() + (y + 1) * Width * 4);
  }
  EXPECT_EQ(inflated, rows);
  // Adler-32 worked out independently over the uncompressed rows; at now points to the stored sum,
  // whose high half is b.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(BigEndian(png, at), b << 16 | a);
}

}  // namespace
