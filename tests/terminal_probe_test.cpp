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
  const struct {
    std::vector<TerminalAnswer> answers;
    bool kitty;
    const char* restore;
  } cases[] = {
      {{Control("P1$r2 q"), Position(1, 2)}, false, "\x1b[2 q"},
      {{Control("P0$r4 q")}, false, "\x1b[4 q"},  // the older terminals' valid answer
      {{Control("P0$r")}, false, "\x1b[0 q"},     // did not understand the question
      {{Control("P1$r q")}, false, "\x1b[0 q"},
      {{Control("P1$r1;2 q")}, false, "\x1b[0 q"},
      {{Control("]11;rgb:0000/0000/0000")}, false, "\x1b[0 q"},
      {{}, false, "\x1b[0 q"},
      {{Control("P1$r1 q")}, false, "\x1b[1 q"},
      // kitty reports its own default as 1, and 1 once set as 0.
      {{Control("P1$r1 q")}, true, "\x1b[0 q"},
      {{Control("P1$r0 q")}, true, "\x1b[1 q"},
      {{Control("P1$r4 q")}, true, "\x1b[4 q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CursorStyleRestore(c.answers, c.kitty), c.restore)
        << (c.answers.empty() ? "(none)" : c.answers[0].text) << (c.kitty ? " (kitty)" : "");
  }
}

}  // namespace

TEST(TerminalProbe, TheEndGivesBackExactlyTheColoursTheTerminalReported) {
  using Kind = TerminalAnswer::Kind;
  auto osc = [](std::string body) { return TerminalAnswer{Kind::ControlString, {}, "]" + body}; };
  const TerminalAnswer status{Kind::StatusReport, {0}, {}};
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
       {osc("4;3;rgb:00/00/00\x1b[2J"), osc("4;5;red"), osc("4;99;rgb:00/00/00")},
       "\x1b]104\x1b\\"},
      // tmux leaves the number out and answers only the colours it knows: each answer
      // belongs to the question before the next status.
      {"answers without their number, placed by the statuses",
       [&] {
         std::vector<TerminalAnswer> answers;
         for (int c = 0; c < 16; ++c) {
           if (c == 1) answers.push_back(osc("4;rgb:8080/0000/0000"));
           if (c == 15) answers.push_back(osc("4;rgb:ffff/ffff/ffff"));
           answers.push_back(status);
         }
         return answers;
       }(),
       "\x1b]4;1;rgb:8080/0000/0000;15;rgb:ffff/ffff/ffff\x1b\\"
       "\x1b]104;0;2;3;4;5;6;7;8;9;10;11;12;13;14\x1b\\"},
      {"every colour reported: seven to a sequence, as alacritty reads them",
       [&] {
         std::vector<TerminalAnswer> answers;
         for (int c = 0; c < 16; ++c)
           answers.push_back(osc("4;" + std::to_string(c) + ";rgb:1/2/3"));
         return answers;
       }(),
       "\x1b]4;0;rgb:1/2/3;1;rgb:1/2/3;2;rgb:1/2/3;3;rgb:1/2/3;4;rgb:1/2/3;5;rgb:1/2/3;6;rgb:1/2/3"
       "\x1b\\\x1b]4;7;rgb:1/2/3;8;rgb:1/2/3;9;rgb:1/2/3;10;rgb:1/2/3;11;rgb:1/2/3;12;rgb:1/2/3;"
       "13;rgb:1/2/3\x1b\\\x1b]4;14;rgb:1/2/3;15;rgb:1/2/3\x1b\\"},
      {"without every status they cannot be placed",
       {osc("4;rgb:8080/0000/0000"), status, osc("4;2;rgb:00/80/00")},
       "\x1b]4;2;rgb:00/80/00\x1b\\\x1b]104;0;1;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\"},
  };
  for (const auto& c : cases) {
    std::vector<TerminalAnswer> all = c.answers;
    all.push_back({Kind::CursorPosition, {1, 2}, {}});
    EXPECT_EQ(PaletteGiveBack(all), c.giveBack) << c.what;
  }
}

// Every colour is asked on its own, followed by a status request; rxvt is asked with BEL.
TEST(TerminalProbe, ThePaletteQueryAsksEachColourAndEndsAsTheTerminalAnswers) {
  const std::string st = PaletteQuery(false);
  const std::string bell = PaletteQuery(true);
  EXPECT_TRUE(st.starts_with("\x1b]4;0;?\x1b\\\x1b[5n\x1b]4;1;?\x1b\\")) << st;
  EXPECT_TRUE(bell.ends_with("\x1b]4;15;?\x07\x1b[5n")) << bell;
  EXPECT_EQ(bell.find("\x1b\\"), std::string::npos);
  auto env = [](const char* term) {
    return [term](const char* name) -> const char* {
      return std::string_view(name) == "TERM" ? term : nullptr;
    };
  };
  EXPECT_TRUE(IsRxvt(env("rxvt-unicode-256color")));
  EXPECT_FALSE(IsRxvt(env("xterm-256color")));
}
