// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/cp437.h"

#include <algorithm>

namespace {

// Converts between code page 437 codes and Unicode, both ways from the one table Cp437Glyphs.
// Cp437Utf8 returns a view into static storage, so it stays valid, but its bytes are not
// zero-terminated.
struct Utf8Glyph {
  char bytes[3];
  uint8_t length;
};

// Encoded at compile time, so painting a cell is a copy.
constexpr std::array<Utf8Glyph, 256> Utf8Glyphs = [] {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    unsigned u = Cp437Glyphs[i];
    Utf8Glyph& g = table[i];
    if (u < 0x80) {
      g = {{static_cast<char>(u)}, 1};
    } else if (u < 0x800) {
      g = {{static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))}, 2};
    } else {
      // U+2588, for example, splits into 2, 0x16 and 0x08 and becomes E2 96 88.
      g = {{static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
            static_cast<char>(0x80 | (u & 0x3F))},
           3};
    }
  }
  return table;
}();

}  // namespace

std::string_view Cp437Utf8(uint8_t code) {
  const Utf8Glyph& g = Utf8Glyphs[code];
  return {g.bytes, g.length};
}

int Cp437FromUnicode(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  auto upper = Cp437Glyphs.begin() + 0x80;
  auto it = std::find(upper, Cp437Glyphs.end(), ch);
  // A glyph held only by a code below 0x80 also gives -1.
  return it == Cp437Glyphs.end() ? -1 : static_cast<int>(it - Cp437Glyphs.begin());
}
