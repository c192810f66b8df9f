// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/png_encode.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// Turns an RGBA pixel buffer into a complete PNG held in memory. EncodePng lays the rows out as
// scanlines, wraps them in a zlib stream, then appends the chunks to the signature in the order
// readers expect. PutChunk frames each one with its length and CRC, and PutBigEndian writes the
// integers.
constexpr uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BitDepth = 8;
constexpr uint8_t ColorTypeRgba = 6;
constexpr int BytesPerPixel = 4;
constexpr uint8_t FilterNone = 0;
constexpr uint8_t ZlibMethod = 0x78;  // deflate, 32 KiB window
constexpr uint8_t ZlibFlags = 0x01;   // fastest; makes the header a multiple of 31
constexpr std::size_t LongestStoredBlock = 0xFFFF;
constexpr uint32_t AdlerModulus = 65521;

// Each entry is the CRC remainder of one byte value, low bit first, so PutChunk can take a byte
// per step instead of a bit.
constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> Crc = CrcTable();

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  // Marked after the length field, because the CRC covers only the type and the data.
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = start; i < out.size(); ++i) crc = Crc[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
  PutBigEndian(out, crc ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint32_t* rgba, int width, int height) {
  // The extra byte is the filter type that starts every scanline: a width of 100 gives 401 bytes.
  const std::size_t rowBytes = 1 + static_cast<std::size_t>(width) * BytesPerPixel;
  std::vector<uint8_t> raw(rowBytes * height);
  for (int y = 0; y < height; ++y) {
    raw[y * rowBytes] = FilterNone;
    std::memcpy(&raw[y * rowBytes + 1], rgba + static_cast<std::size_t>(y) * width, rowBytes - 1);
  }

  std::vector<uint8_t> zlib = {ZlibMethod, ZlibFlags};
  std::size_t done = 0;
  // A stored block's length has 16 bits, so 80200 raw bytes go out as blocks of 65535 and 14665.
  // Testing at the end gives empty data its final block too.
  do {
    const std::size_t length = std::min(LongestStoredBlock, raw.size() - done);
    const bool last = done + length == raw.size();
    zlib.push_back(last ? 1 : 0);  // BFINAL, stored
    zlib.push_back(static_cast<uint8_t>(length));
    zlib.push_back(static_cast<uint8_t>(length >> 8));
    // The length's complement follows it, low byte first, as a check for the reader.
    zlib.push_back(static_cast<uint8_t>(~length));
    zlib.push_back(static_cast<uint8_t>(~length >> 8));
    zlib.insert(zlib.end(), raw.begin() + done, raw.begin() + done + length);
    done += length;
  } while (done < raw.size());
  uint32_t a = 1;
  uint32_t b = 0;
  // Adler-32 runs over the raw scanlines, filter bytes included, not over the block headers.
  for (uint8_t byte : raw) {
    a = (a + byte) % AdlerModulus;
    b = (b + a) % AdlerModulus;
  }
  // Both sums stay below 65521, so each fits its 16-bit half.
  PutBigEndian(zlib, b << 16 | a);

  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  header.insert(header.end(),
                {BitDepth, ColorTypeRgba, 0, 0, 0});  // deflate, no filter, no interlace

  std::vector<uint8_t> png(std::begin(Signature), std::end(Signature));
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}
