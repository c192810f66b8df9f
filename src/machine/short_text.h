// SPDX-License-Identifier: GPL-2.0-or-later
// ShortText: up to 255 bytes of code-page-437 text, what a length-prefixed string with a
// one-byte length holds. A std::string whose producers keep it within the limit.
#pragma once

#include <string>
#include <string_view>

using ShortText = std::string;
inline constexpr std::size_t ShortTextLimit = 255;

// An ASCII digit, whatever the locale says.
constexpr bool IsDigit(unsigned char ch) {
  return ch >= '0' && ch <= '9';
}

// A concatenation that would pass 255 characters is cut at 255.
inline ShortText CutShortText(std::string_view text) {
  return ShortText(text.substr(0, ShortTextLimit));
}
inline ShortText JoinShortText(std::string_view a, std::string_view b) {
  ShortText out(a.substr(0, ShortTextLimit));
  out.append(b.substr(0, ShortTextLimit - out.size()));
  return out;
}
