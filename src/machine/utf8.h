// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8, the hosts' text: written from the screen's characters, read as it arrives from a
// host one character at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A character's UTF-8 bytes.
struct Utf8Bytes {
  char bytes[4];
  uint8_t length;  // 0 for a number past Unicode's last character
  constexpr std::string_view View() const { return {bytes, length}; }
};

constexpr Utf8Bytes EncodeUtf8(char32_t ch) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (ch < 0x80) return {{byte(ch)}, 1};
  if (ch < 0x800) return {{byte(0xC0 | (ch >> 6)), byte(0x80 | (ch & 0x3F))}, 2};
  if (ch < 0x10000)
    return {{byte(0xE0 | (ch >> 12)), byte(0x80 | ((ch >> 6) & 0x3F)), byte(0x80 | (ch & 0x3F))},
            3};
  if (ch < 0x110000)
    return {{byte(0xF0 | (ch >> 18)), byte(0x80 | ((ch >> 12) & 0x3F)),
             byte(0x80 | ((ch >> 6) & 0x3F)), byte(0x80 | (ch & 0x3F))},
            4};
  return {{}, 0};
}

struct Utf8Char {
  enum class Status : unsigned char { Whole, Broken, Unfinished };
  Status status;
  // Whole: the character's bytes. Broken: the bytes to drop; the byte after them (one
  // that cannot continue the character) starts something new. Unfinished: all of them.
  std::size_t length;
  char32_t ch;  // when whole
};

// The character at the start of bytes, which is not empty.
constexpr Utf8Char DecodeUtf8(std::string_view bytes) {
  using Status = Utf8Char::Status;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t ch = 0;
  if (lead < 0x80) {
    return {Status::Whole, 1, lead};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return {Status::Broken, 1, 0};  // a continuation byte or no lead byte at all
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {Status::Unfinished, i, 0};
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return {Status::Broken, i, 0};
    ch = (ch << 6) | (b & 0x3F);
  }
  return {Status::Whole, length, ch};
}

// Every whole character of text, in order; broken ones are skipped.
template <typename Take>
void ForEachCodePoint(std::string_view text, Take take) {
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    if (c.status == Utf8Char::Status::Whole) take(c.ch);
    text.remove_prefix(c.length);
  }
}
