// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/terminal/modes.h"

namespace {

// The private modes a text sets, by number: the last letter of each "ESC [ ? n x" sequence
// (h set, l reset, s saved, r restored).
std::map<int, std::string> PrivateModes(std::string_view text) {
  std::map<int, std::string> modes;
  constexpr std::string_view Lead = "\x1b[?";
  for (std::size_t at = text.find(Lead); at != std::string_view::npos;
       at = text.find(Lead, at + 1)) {
    std::size_t end = at + Lead.size();
    int number = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
      number = number * 10 + (text[end++] - '0');
    if (end < text.size()) modes[number] += text[end];
  }
  return modes;
}

// Whatever the program switches, the give-back text switches back: a mode it saved first is
// restored, one it only set or reset gets the other.
TEST(TerminalModes, TheGiveBackTextUndoesEveryModeTheProgramSets) {
  std::map<int, std::string> taken = PrivateModes(SetupModes);
  for (const auto& [number, letters] : PrivateModes(MouseOn)) taken[number] += letters;
  const std::map<int, std::string> given = PrivateModes(RestoreModes);
  ASSERT_FALSE(taken.empty());
  for (const auto& [number, letters] : taken) {
    SCOPED_TRACE("mode " + std::to_string(number) + " taken as " + letters);
    ASSERT_TRUE(given.count(number));
    const char last = letters.back();
    const std::string want = letters.front() == 's' ? "r" : last == 'h' ? "l" : "h";
    EXPECT_EQ(given.at(number), want);
  }
}

// The text cursor, which the program hides at times, is shown again.
TEST(TerminalModes, TheGiveBackTextShowsTheCursor) {
  EXPECT_EQ(PrivateModes(RestoreModes)[25], "h");
}

}  // namespace
