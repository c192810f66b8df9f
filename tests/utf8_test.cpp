// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each length at both its ends, and every one read back as the same character.
TEST(Utf8, EncodesEachLengthToItsLastCharacter) {
  const struct {
    char32_t ch;
    std::string bytes;
  } cases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x263A, "\xe2\x98\xba"},  // ☺
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.ch));
    EXPECT_EQ(EncodeUtf8(c.ch).View(), c.bytes);
    const Utf8Char back = DecodeUtf8(c.bytes);
    EXPECT_EQ(back.status, Utf8Char::Status::Whole);
    EXPECT_EQ(back.length, c.bytes.size());
    EXPECT_EQ(back.ch, c.ch);
  }
  EXPECT_EQ(EncodeUtf8(0x110000).length, 0);
}

}  // namespace
