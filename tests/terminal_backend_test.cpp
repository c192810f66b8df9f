// SPDX-License-Identifier: GPL-2.0-or-later
// The real terminal back-end at its edges: what it leaves the terminal with.
#include <gtest/gtest.h>

#include <string>

#include "input/console.h"
#include "machine/program_end.h"
#include "presentation/palette.h"
#include "presentation/screen.h"
#include "virtual_terminal.h"

namespace {

int Count(const std::string& text, std::string_view what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TerminalBackend, AnXtermGetsBackTheColoursItReportedResetsOnlyTheOthersAndKeepsItsBackground) {
  ResetHardwareState();
  VirtualTerminal link(
      {.delayMs = 0,
       .answers = true,
       .term = "xterm-256color",
       .paletteAnswers = {"\x1b]4;1;rgb:8080/0000/0000\x1b\\", "\x1b]11;rgb:ffff/ffff/eeee\x07"}});
  ASSERT_TRUE(link.Open()) << link.refusal;
  ActiveBackend = link.backend.get();
  SavePalette();
  ShowScreen(TitleScreen);
  FadeOut(1);
  link.backend.reset();
  ActiveBackend = nullptr;
  link.Collect();
  const std::string end = link.received.substr(link.received.rfind('\x18'));
  EXPECT_NE(end.find("\x1b]4;1;rgb:8080/0000/0000\x1b\\"), std::string::npos) << end;
  EXPECT_NE(end.find("\x1b]104;0;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\"), std::string::npos)
      << end;
  EXPECT_EQ(Count(link.received, "\x1b]11"), 0) << "the terminal's own background left alone";
}

// A terminal that stopped reading (a link far behind) when the run ends: only the restore
// goes out, so that at most the one answer already asked for is still to come.
TEST(TerminalBackend, AnEndBehindASlowLinkLeavesAtMostOneAnswerOnItsWay) {
  ResetHardwareState();
  VirtualTerminal link({.delayMs = 0, .answers = true});
  ASSERT_TRUE(link.Open()) << link.refusal;
  ActiveBackend = link.backend.get();
  SavePalette();
  ShowScreen(TitleScreen);
  Pause(10);
  link.SetDelay(10'000);
  FadeOut(8);
  const int answeredBefore = link.answersSent;
  const int requestsBefore = Count(link.received, FrameAnswerRequest);
  link.backend.reset();
  ActiveBackend = nullptr;
  link.Collect();
  EXPECT_EQ(Count(link.received, FrameAnswerRequest), requestsBefore) << "no request at the end";
  link.ShowEverything();
  EXPECT_LE(link.answersSent - answeredBefore, 1);
}

// A default xterm is 80x24: it is asked to grow before anything is shown, and gets its
// size back at the end. One that does not grow shows all but the screen's last row (only
// the title has anything there), and nothing is written below; a smaller one shows what is
// needed.
TEST(TerminalBackend, ATerminalSmallerThanTheScreenIsAskedToGrowAndGetsItsSizeBack) {
  const struct {
    const char* what;
    int rows;
    bool grows;
    bool tooSmallLine;
  } cases[] = {{"grows", 24, true, false},
               {"stays at 80x24", 24, false, false},
               {"stays at 80x23", 23, false, true}};
  MiniTerminal fullScreen;
  for (const auto& c : cases) {
    ResetHardwareState();
    VirtualTerminal link({.term = "xterm", .columns = 80, .rows = c.rows, .grows = c.grows});
    ASSERT_TRUE(link.Open()) << link.refusal;
    ActiveBackend = link.backend.get();
    ShowScreen(TitleScreen);
    if (c.tooSmallLine) link.Type("\x03");  // Ctrl-C on the too-small line
    int exitCode = 0;
    try {
      Pause(10);
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, c.tooSmallLine ? 130 : 0) << c.what;
    link.Collect();
    const std::string request = "\x1b[8;25;80t";
    EXPECT_EQ(Count(link.received, request), 1) << c.what;
    const std::string tooSmall = "this one is 80x" + std::to_string(c.rows);
    EXPECT_EQ(link.received.find(tooSmall) != std::string::npos, c.tooSmallLine) << c.what;
    ActiveBackend = nullptr;
    link.backend.reset();
    link.Collect();
    const std::string sizeBack = "\x1b[8;" + std::to_string(c.rows) + ";80t";
    EXPECT_TRUE(link.received.ends_with(c.tooSmallLine ? sizeBack + "\x1b[25;1H\r\n" : sizeBack))
        << c.what;
    if (c.tooSmallLine) continue;
    // The request to grow is all it did not know.
    EXPECT_EQ(link.terminal.errors, "CSI 8;25;80t;") << c.what;
    if (c.grows) {
      fullScreen = link.terminal;
      continue;
    }
    for (int i = 0; i < ScreenCells; ++i) {
      const MiniTerminal::Cell& cell = link.terminal.cells[i];
      if (i < FewestRows * ScreenColumns) {
        EXPECT_EQ(cell.glyph, fullScreen.cells[i].glyph) << c.what << ", cell " << i;
        EXPECT_EQ(cell.bg, fullScreen.cells[i].bg) << c.what << ", cell " << i;
      } else {
        EXPECT_EQ(cell.glyph, U' ') << c.what << ": nothing on the row it lacks, cell " << i;
      }
    }
  }
}

// A link that splits each answer after its Escape: the answer is still read whole, never
// as the Escape key and what follows; a lone Escape typed when no answer is due still acts
// at once.
TEST(TerminalBackend, AnAnswerSplitAfterItsEscapeIsNoKey) {
  ResetHardwareState();
  VirtualTerminal link({.delayMs = 20, .answers = true, .answerGapMs = 150});
  ASSERT_TRUE(link.Open()) << link.refusal;
  ActiveBackend = link.backend.get();
  SavePalette();
  ShowScreen(TitleScreen);
  FadeOut(5);
  FadeIn(5);
  Pause(1000);
  EXPECT_GT(link.answersSent, 2);
  EXPECT_TRUE(KeyBuffer.empty()) << KeyBuffer.size() << " keys";
  link.Type("\x1b");
  Pause(40);
  ASSERT_EQ(KeyBuffer.size(), 1u);
  EXPECT_EQ(KeyBuffer.front(), 27);
  ActiveBackend = nullptr;
}

}  // namespace
