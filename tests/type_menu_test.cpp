// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/type_menu.h"

#include <gtest/gtest.h>

#include "form/state.h"
#include "input/console.h"
#include "machine/key_codes.h"
#include "platform/memory_console.h"

namespace {

class TypeMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMemoryConsole();
    MouseReset();
    MouseShow();
    SelectedType = 0;
  }
  // Runs the menu over the scripted input and checks it was all used.
  void RunMenu() {
    RunTypeMenu();
    EXPECT_TRUE(ScriptFinished()) << ScriptStepsLeft() << " steps left";
  }
  static int HighlightedItem() {
    int found = 0;
    for (int item = 1; item <= 4; ++item)
      if (AttrAt(26, item + 18) == 0x17 && AttrAt(55, item + 18) == 0x17) found = found ? -1 : item;
    return found;
  }
};

TEST_F(TypeMenuTest, DrawsOneBarOverThePlainItems) {
  CurrentField = 3;
  ShowTypeMenu();
  EXPECT_EQ(RowText(21, 26, 55), MenuItems[3]);
  EXPECT_EQ(HighlightedItem(), 3);
  // Plain look of the others: initials in 7, the rest in 15, on black.
  EXPECT_EQ(RowText(19, 26, 55), MenuItems[1]);
  EXPECT_EQ(AttrAt(31, 19), 0x07);
  EXPECT_EQ(AttrAt(32, 19), 0x0F);
  EXPECT_EQ(AttrAt(40, 22), 0x07);
  EXPECT_EQ(AttrAt(41, 22), 0x0F);
  EXPECT_EQ(CurrentAttribute() & 0x70, 0);
  EXPECT_EQ(MouseDriver.pointerLevel, 0);
}

TEST_F(TypeMenuTest, KeysMoveTheHighlightWithoutWrapping) {
  struct Case {
    std::vector<uint8_t> scans;
    int item;
  } cases[] = {
      {{72}, 1},                  // Up on the first item
      {{80, 80, 80, 80, 80}, 4},  // Down past the last
      {{80, 80, 72}, 2},
      {{80, 27, 13, 81}, 2},  // extended keys never count as Esc or Enter
  };
  for (const Case& c : cases) {
    SetUp();
    for (uint8_t scan : c.scans) ScriptExtended(scan);
    ScriptKey(27);
    RunMenu();
    EXPECT_EQ(CurrentField, c.item);
    EXPECT_EQ(HighlightedItem(), c.item);
    EXPECT_EQ(SelectedType, 0);
  }
}

TEST_F(TypeMenuTest, ClicksMoveTheHighlightOnlyInsideTheClickArea) {
  struct Case {
    int column, row, item;
  } cases[] = {
      {31, 21, 3}, {50, 22, 4}, {30, 21, 1},
      {51, 21, 1}, {40, 18, 1},  // the frame row: redraws, nothing else
  };
  for (const Case& c : cases) {
    SetUp();
    ScriptClick(c.column, c.row);
    ScriptKey(27);
    RunMenu();
    EXPECT_EQ(CurrentField, c.item) << c.column << "," << c.row;
    EXPECT_EQ(SelectedType, 0);
  }
}

TEST_F(TypeMenuTest, EnterOrAClickOnTheBarStartsThatForm) {
  // Each form is left again with Esc, which brings the menu back on item 1.
  ScriptExtended(80);
  ScriptKey(13);
  ScriptKey(27);  // leaves the form
  ScriptKey(27);  // leaves the menu
  RunMenu();
  EXPECT_EQ(SelectedType, Coder);
  EXPECT_EQ(CurrentField, 1);

  SetUp();
  ScriptClick(45, 22);  // moves the bar
  ScriptClick(45, 22);  // starts the form
  ScriptKey(27);
  ScriptKey(27);
  RunMenu();
  EXPECT_EQ(SelectedType, Courier);
  EXPECT_EQ(HighlightedItem(), 1);
}

// The back-end hears of the application from its form's start until the applicant leaves
// it for the menu, and nothing while the menu is up.
TEST_F(TypeMenuTest, TheBackEndHearsWhileAnApplicationIsInProgress) {
  ScriptKey(KeyEnter);
  ScriptKey(KeyEscape);  // leaves the form
  ScriptKey(KeyEscape);  // leaves the menu
  RunMenu();
  EXPECT_EQ(InProgressTold(), (std::vector<bool>{true, false}));
}

}  // namespace
