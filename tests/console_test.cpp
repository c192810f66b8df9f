// SPDX-License-Identifier: GPL-2.0-or-later
#include "input/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "input/error_report.h"
#include "machine/program_end.h"
#include "platform/memory_console.h"
#include "presentation/palette.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMemoryConsole();
    SetTextColor(7);
    SetTextBackground(0);
    ClearScreen();
  }
};

TEST_F(ConsoleTest, WriteWrapsAtColumn80AndScrollsFromTheLastCell) {
  MoveCursor(80, 3);
  WriteChar('a');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4);

  MoveCursor(1, 1);
  for (int i = 0; i < 2000; ++i) WriteChar(static_cast<uint8_t>('A' + (i / 80) % 26));
  // Row 1 ('A') is lost; what was row 2 ('B') is now row 1, and row 25 is blank.
  EXPECT_EQ(CharAt(1, 1), 'B');
  EXPECT_EQ(CharAt(80, 24), 'A' + 24 % 26);
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleTest, BackspaceMovesLeftWithoutErasing) {
  MoveCursor(1, 5);
  WriteChar(8);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CharAt(1, 5), ' ');

  MoveCursor(9, 5);
  WriteChar('x');
  ASSERT_EQ(CursorColumn(), 10);
  WriteChar(8);
  EXPECT_EQ(CursorColumn(), 9);
  EXPECT_EQ(CharAt(9, 5), 'x');
}

TEST_F(ConsoleTest, LineEndGoesToColumnOneOfTheNextRowAndScrollsAtTheBottom) {
  MoveCursor(40, 10);
  WriteText("\r\n");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 11);

  MoveCursor(1, 1);
  WriteText("top");
  MoveCursor(5, 25);
  WriteText("\r\n");
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(RowText(1, 1, 3), "   ");
}

TEST_F(ConsoleTest, ColourSettersKeepTheOtherHalfOfTheAttribute) {
  SetTextBackground(1);
  SetTextColor(15);
  EXPECT_EQ(CurrentAttribute(), 0x1F);
  SetTextBackground(0);
  EXPECT_EQ(CurrentAttribute(), 0x0F);
  SetTextColor(0x8C);  // only the low four bits count; blink stays clear
  EXPECT_EQ(CurrentAttribute(), 0x0C);
  WriteChar('z');
  EXPECT_EQ(AttrAt(1, 1), 0x0C);
}

TEST_F(ConsoleTest, ExtendedKeyIsZeroThenItsScanCode) {
  ScriptExtended(72);
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 72);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, MouseCellsFromVirtualUnits) {
  struct Case {
    int x, y, column, row;
  } cases[] = {{0, 0, 1, 1}, {639, 199, 80, 25}, {7, 0, 1, 1}, {8, 8, 2, 2}};
  for (const Case& c : cases) {
    MouseDriver.x = c.x;
    MouseDriver.y = c.y;
    EXPECT_EQ(MouseColumn(), c.column) << c.x;
    EXPECT_EQ(MouseRow(), c.row) << c.y;
  }
}

TEST_F(ConsoleTest, ResetPutsThePointerInTheMiddleOfTheScreen) {
  MouseDriver.x = 16;
  MouseDriver.y = 24;
  EXPECT_EQ(MouseReset(), 1);
  EXPECT_EQ(MouseColumn(), 41);
  EXPECT_EQ(MouseRow(), 13);
}

TEST_F(ConsoleTest, PointerHideAndShowNest) {
  EXPECT_EQ(MouseReset(), 1);
  EXPECT_EQ(MouseDriver.pointerLevel, -1);  // hidden after a reset
  MouseShow();
  MouseShow();  // shows never go above visible
  EXPECT_EQ(MouseDriver.pointerLevel, 0);
  MouseHide();
  MouseHide();
  MouseShow();
  EXPECT_EQ(MouseDriver.pointerLevel, -1);
}

TEST_F(ConsoleTest, CursorShapes) {
  HideCursor();
  EXPECT_EQ(Video.cursorShape, 0x2000);
  SetCursorShape(0x0105);
  ShowCursor();
  EXPECT_EQ(Video.cursorShape, 0x0E0F);
}

// A display tells a changed screen by the count of writes: every service that writes the
// screen counts, and one that only reads it does not.
TEST_F(ConsoleTest, EveryWriteToTheScreenIsCounted) {
  const struct {
    const char* what;
    std::function<void()> service;
    bool writes;
  } cases[] = {
      {"a letter", [] { WriteChar('x'); }, true},
      {"a backspace", [] { WriteChar(8); }, true},
      {"a line feed", [] { WriteChar(10); }, true},
      {"a carriage return", [] { WriteChar(13); }, true},
      {"a cell", [] { PokeCell(5, 5, 'y', 0x1F); }, true},
      {"a cursor move", [] { MoveCursor(3, 4); }, true},
      {"the cursor shape", [] { HideCursor(); }, true},
      {"the screen cleared", [] { ClearScreen(); }, true},
      {"a palette entry",
       [] {
         WritePaletteEntry(3, {1, 2, 3});
       },
       true},
      {"the error line", [] { ShowErrorLine("no"); }, true},
      {"the bell", [] { WriteChar(7); }, false},
      {"a colour chosen", [] { SetTextColor(4); }, false},
      {"the cursor read", [] { (void)CursorColumn(); }, false},
      {"the screen shown", [] { PresentScreen(); }, false},
  };
  for (const auto& c : cases) {
    const uint64_t before = Video.generation;
    c.service();
    EXPECT_EQ(Video.generation != before, c.writes) << c.what;
  }
}

TEST_F(ConsoleTest, ClickHoldsTheButtonBeforeReleasing) {
  ScriptClick(35, 20);
  while (!MouseButtonDown()) {
  }
  EXPECT_EQ(MouseButtonDown(), 1);  // a second look still sees the press
  EXPECT_EQ(MouseColumn(), 35);
  EXPECT_EQ(MouseRow(), 20);
  while (MouseButtonDown()) {
  }
  EXPECT_TRUE(ScriptFinished());
}

TEST_F(ConsoleTest, WaitingOnAnEmptyScriptFailsInsteadOfHanging) {
  EXPECT_THROW(ReadKeyCode(), ScriptExhausted);
}

// Busy polling (no wait per poll) must neither stall the script nor spin for ever.
TEST_F(ConsoleTest, PollsThatNeverWaitStillMoveTheScriptOn) {
  SetScriptIdleLimit(1000);
  ScriptWait(500);
  ScriptKey('a');
  for (int polls = 0; KeyBuffer.empty() && polls < 100'000; ++polls) ActiveBackend->PollInput(0);
  ASSERT_EQ(KeyBuffer.size(), 1u);
  EXPECT_EQ(KeyBuffer.front(), 'a');
  EXPECT_NO_THROW(ActiveBackend->PollInput(0));  // a key waiting: nothing to wait for
  KeyBuffer.clear();
  EXPECT_THROW(for (int polls = 0; polls < 100'000; ++polls) ActiveBackend->PollInput(0),
               ScriptExhausted);
}

// An end from outside (a signal, a hang-up) waits in the back-end; whichever service looks
// next ends the run with its code, once, wherever the run happens to be.
TEST_F(ConsoleTest, AnEndFromOutsideEndsTheRunAtTheNextService) {
  constexpr uint64_t ArrivesAtMs = 250;  // longer than one wait for input
  constexpr int Tries = 10'000;
  const struct {
    const char* service;
    void (*use)();
  } cases[] = {
      {"ReadKeyCode", [] { ReadKeyCode(); }},
      {"KeyWaiting",
       [] {
         for (int i = 0; i < Tries && !KeyWaiting(); ++i) {
         }
       }},
      {"MouseButtonDown",
       [] {
         for (int i = 0; i < Tries && !MouseButtonDown(); ++i) {
         }
       }},
      {"MouseColumn",
       [] {
         for (int i = 0; i < Tries; ++i) MouseColumn();
       }},
      {"MouseRow",
       [] {
         for (int i = 0; i < Tries; ++i) MouseRow();
       }},
      {"Pause", [] { Pause(2 * ArrivesAtMs); }},
  };
  for (const auto& c : cases) {
    SetUp();
    ScriptEndWhen(143, [] { return VirtualNowMs() >= ArrivesAtMs; });
    int exitCode = -1;
    try {
      c.use();
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, 143) << c.service;
    EXPECT_LE(VirtualNowMs(), 2 * ArrivesAtMs) << c.service;
    EXPECT_EQ(ActiveBackend->TakePendingEnd(), 0) << c.service << ": handed out twice";
  }
}

// The report names the number it ends with; a number that would read as success (or not
// fit an exit code) still ends the run as a failure.
TEST_F(ConsoleTest, IoFailureEndsWithItsErrorNumberAndNeverWithSuccess) {
  const struct {
    int given;
    int exitCode;
  } cases[] = {{EACCES, EACCES}, {ENOSPC, ENOSPC}, {0, EIO}, {-1, EIO}, {256, EIO}};
  for (const auto& c : cases) {
    InstallMemoryConsole();
    int exitCode = -1;
    try {
      IoFailure(c.given, "X.APP");
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, c.exitCode) << c.given;
    const std::string report = "I/O error " + std::to_string(c.exitCode) + ": ";
    EXPECT_EQ(RowText(1).substr(0, report.size()), report) << c.given;
  }
}

}  // namespace
