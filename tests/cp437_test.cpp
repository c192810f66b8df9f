// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// The Debian reference tables: glibc's charmap (package locales) for the printable range
// and the console font map (package console-data) for the control-range glyphs.
constexpr const char* CharmapPath = "/usr/share/i18n/charmaps/IBM437.gz";
constexpr const char* ConsoleMapPath = "/usr/share/consoletrans/cp437.sfm.gz";

// A missing file or a failing gzip yields an empty string rather than an error, so the callers'
// size and empty checks are what report an absent package.
std::string Unzipped(const char* path) {
  std::string command = std::string("gzip -dc ") + path + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  if (!pipe) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
  return text;
}

// "<U00C7>     /x80   LATIN CAPITAL LETTER C WITH CEDILLA"
std::map<int, char32_t> ReadCharmap() {
  std::map<int, char32_t> map;
  std::istringstream lines(Unzipped(CharmapPath));
  std::string line;
  while (std::getline(lines, line)) {
    unsigned unicode = 0;
    unsigned code = 0;
    // Requiring both conversions skips the header and other lines that are not mappings.
    if (std::sscanf(line.c_str(), "<U%x> /x%x", &unicode, &code) == 2) map[code] = unicode;
  }
  return map;
}

// "0x10	U+25b6 U+25ba": every Unicode character the console shows with that code.
std::map<int, std::set<char32_t>> ReadConsoleMap() {
  std::map<int, std::set<char32_t>> map;
  std::istringstream lines(Unzipped(ConsoleMapPath));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.rfind("0x", 0) != 0) continue;
    const int code = std::stoi(first, nullptr, 16);
    std::string word;
    while (words >> word) {
      // Words without the U+ prefix are passed over, and a code may collect several characters.
      if (word.rfind("U+", 0) == 0) map[code].insert(std::stoul(word.substr(2), nullptr, 16));
    }
  }
  return map;
}

// Handles one to three bytes, enough for every character in the code page: E2 82 AC gives 2000 +
// 80 + 2C = 20AC hex. Other lengths return a value no glyph has, so the comparison fails.
char32_t DecodeUtf8(std::string_view bytes) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  switch (bytes.size()) {
    case 1:
      return b(0);
    case 2:
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
      return 0xFFFFFFFF;
  }
}

TEST(Cp437, PrintableRangeMatchesGlibcCharmap) {
  const auto charmap = ReadCharmap();
  ASSERT_EQ(charmap.size(), 256u) << "install the locales package (" << CharmapPath << ")";
  for (int code = 0x20; code <= 0xFF; ++code) {
    // The charmap gives the delete control here, while the glyph table holds a picture; the next
    // test checks that one.
    if (code == 0x7F) continue;
    EXPECT_EQ(static_cast<char32_t>(Cp437Glyphs[code]), charmap.at(code)) << "code " << code;
  }
}

TEST(Cp437, ControlRangeShowsTheConsoleGlyphs) {
  const auto console = ReadConsoleMap();
  ASSERT_FALSE(console.empty()) << "install the console-data package (" << ConsoleMapPath << ")";
  // Covers 0x01 to 0x1F, then jumps to 0x7F and stops at 0x80.
  for (int code = 0x01; code <= 0x7F; code = code == 0x1F ? 0x7F : code + 1) {
    ASSERT_TRUE(console.count(code)) << "code " << code;
    // Membership, not equality, because the console map may list several characters for one code.
    EXPECT_TRUE(console.at(code).count(Cp437Glyphs[code])) << "code " << code;
  }
  EXPECT_EQ(Cp437Glyphs[0x00], U' ');
}

TEST(Cp437, Utf8AndTypedCharactersRoundTrip) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(DecodeUtf8(Cp437Utf8(static_cast<uint8_t>(code))),
              static_cast<char32_t>(Cp437Glyphs[code]))
        << "code " << code;
    // Codes below 0x20 and 0x7F have pictures that cannot be typed. Code 0 shows a blank, which as
    // a typed character belongs to 0x20.
    if (code >= 0x20 && code != 0x7F) {
      EXPECT_EQ(Cp437FromUnicode(Cp437Glyphs[code]), code) << "code " << code;
    }
  }
  EXPECT_EQ(Cp437FromUnicode(U'€'), -1);
  EXPECT_EQ(Cp437FromUnicode(U'☺'), -1);  // a screen picture, not a key
}

}  // namespace
