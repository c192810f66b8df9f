// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What reaches a terminal can print, but never act: no escape sequence, no C1 control in
// either form, no stray byte that a terminal might take for one.
TEST(EscapeControlBytes, LeavesTextAndEscapesWhatATerminalWouldObey) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"window", "window"},
      {"", ""},
      {"\x1b]0;pwned\a\x1b[31mRED", "\\x1b]0;pwned\\x07\\x1b[31mRED"},
      {"tab\tnew\nline\r\x7f", "tab\\x09new\\x0aline\\x0d\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // CSI as UTF-8
      {"\x9b"
       "31m",
       "\\x9b31m"},  // CSI as a raw byte
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8e\xb5"},
      {"\xc2\xa0", "\xc2\xa0"},             // the first printable one after C1
      {"\xc0\x9b", "\\xc0\\x9b"},           // an overlong CSI
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"cut \xe2\x94", "cut \\xe2\\x94"},   // a sequence cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapeControlBytes(c.in), c.out);
  }
}

}  // namespace
