// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/probe.h"

namespace {

using Kind = TerminalAnswer::Kind;

// Checks what is concluded from a terminal's answers at startup: whether it shows UTF-8, and which
// bytes give back its cursor style and colours at the end. The tests build lists of TerminalAnswer
// by hand and pass them to the probe functions, so no terminal is needed.
TerminalAnswer Position(int row, int column) {
  return {Kind::CursorPosition, {row, column}, ""};
}

TerminalAnswer Control(std::string text) {
  return {Kind::ControlString, {}, std::move(text)};
}

TEST(TerminalProbe, UnicodeIsShownUnlessTheLetterTookTwoCells) {
  // Only the column matters: 2 means the test letter took one cell, 3 that it took two. Without a
  // position the probe is unanswered and UTF-8 is assumed.
  const struct {
    const char* terminal;
    std::vector<TerminalAnswer> answers;
    bool answered;
    bool utf8;
  } cases[] = {
      {"UTF-8", {Control("P1$r2 q"), Position(7, 2)}, true, true},
      {"Latin-1", {Position(7, 3)}, true, false},
      {"after other answers", {{Kind::DeviceAttributes, {62}, ""}, Position(1, 3)}, true, false},
      {"silent", {}, false, true},
      {"style only", {Control("P1$r2 q")}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProbeAnswered(c.answers), c.answered) << c.terminal;
    EXPECT_EQ(ShowsUtf8(c.answers), c.utf8) << c.terminal;
  }
}

TEST(TerminalProbe, TheCursorStyleComesBackAsTheTerminalSaidIt) {
  // A single number before " q" is sent back, whether the answer starts with P0 or P1. Anything
  // else restores style 0.
  const struct {
    std::vector<TerminalAnswer> answers;
    const char* restore;
  } cases[] = {
      {{Control("P1$r2 q"), Position(1, 2)}, "\x1b[2 q"},
      {{Control("P0$r4 q")}, "\x1b[4 q"},  // the older terminals' valid answer
      {{Control("P0$r")}, "\x1b[0 q"},     // did not understand the question
      {{Control("P1$r q")}, "\x1b[0 q"},
      {{Control("P1$r1;2 q")}, "\x1b[0 q"},
      {{Control("]11;rgb:0000/0000/0000")}, "\x1b[0 q"},
      {{}, "\x1b[0 q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CursorStyleRestore(c.answers), c.restore)
        << (c.answers.empty() ? "(none)" : c.answers[0].text);
  }
}

}  // namespace

TEST(TerminalProbe, TheEndGivesBackExactlyTheColoursTheTerminalReported) {
  using Kind = TerminalAnswer::Kind;
  // The text of a control string keeps its introducer, here the "]".
  auto osc = [](std::string body) { return TerminalAnswer{Kind::ControlString, {}, "]" + body}; };
  // Colours 0 and 12 were reported, so the reset list leaves them out. It keeps 11, because the
  // "11;rgb" answer is about the background, not colour 11.
  const struct {
    const char* what;
    std::vector<TerminalAnswer> answers;
    std::string giveBack;
  } cases[] = {
      {"nothing reported: everything reset", {}, "\x1b]104\x1b\\"},
      {"some colours: those set, the others reset",
       {osc("4;0;rgb:1c1c/1c1c/1c1c"), osc("4;12;rgb:aa/bb/cc"), osc("11;rgb:ffff/ffff/dddd")},
       "\x1b]4;0;rgb:1c1c/1c1c/1c1c;12;rgb:aa/bb/cc\x1b\\"
       "\x1b]104;1;2;3;4;5;6;7;8;9;10;11;13;14;15\x1b\\"},
      {"an answer that is no colour name is not sent back",
       {osc("4;3;rgb:00/00/00\x1b[2J"), osc("4;5;red")},
       "\x1b]104\x1b\\"},
  };
  for (const auto& c : cases) {
    std::vector<TerminalAnswer> all = c.answers;
    // A cursor report ends every list, so answers of another kind must be passed over.
    all.push_back({Kind::CursorPosition, {1, 2}, {}});
    EXPECT_EQ(PaletteGiveBack(all), c.giveBack) << c.what;
  }
}
