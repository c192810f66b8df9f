// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/shown_text.h"

#include <cstdint>

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t Delete = 0x7f;
constexpr uint32_t LastC1Control = 0x9f;

void AppendEscaped(std::string& out, uint8_t byte) {
  out += "\\x";
  out += HexDigits[byte >> 4];
  out += HexDigits[byte & 0xf];
}

// The length of the well-formed UTF-8 sequence at the start of text (shortest form, no
// surrogates, up to U+10FFFF) and its code point; 0 when there is none.
std::size_t Utf8SequenceAt(std::string_view text, uint32_t& codePoint) {
  const auto lead = static_cast<uint8_t>(text[0]);
  std::size_t length = 0;
  uint32_t lowest = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, codePoint = lead & 0x1f, lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, codePoint = lead & 0x0f, lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, codePoint = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3f);
  }
  const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
  if (codePoint < lowest || surrogate || codePoint > 0x10ffff) return 0;
  return length;
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto byte = static_cast<uint8_t>(text[0]);
    if (byte < 0x80) {
      if (byte < FirstPrintable || byte == Delete) {
        AppendEscaped(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      text.remove_prefix(1);
      continue;
    }
    uint32_t codePoint = 0;
    const std::size_t length = Utf8SequenceAt(text, codePoint);
    if (length == 0 || codePoint <= LastC1Control) {
      const std::size_t bad = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < bad; ++i) AppendEscaped(out, static_cast<uint8_t>(text[i]));
      text.remove_prefix(bad);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}
