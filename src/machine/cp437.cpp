// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/cp437.h"

#include <algorithm>

#include "machine/utf8.h"

namespace {

// Encoded at compile time, so painting a cell is a copy.
constexpr std::array<Utf8Bytes, 256> Utf8Glyphs = [] {
  std::array<Utf8Bytes, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = EncodeUtf8(Cp437Glyphs[i]);
  return table;
}();

}  // namespace

std::string_view Cp437Utf8(uint8_t code) {
  return Utf8Glyphs[code].View();
}

int Cp437FromUnicode(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  auto upper = Cp437Glyphs.begin() + 0x80;
  auto it = std::find(upper, Cp437Glyphs.end(), ch);
  // A glyph held only by a code below 0x80 also gives -1.
  return it == Cp437Glyphs.end() ? -1 : static_cast<int>(it - Cp437Glyphs.begin());
}
