// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/form_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/closing_sequence.h"
#include "flow/type_menu.h"
#include "form/state.h"
#include "form_script.h"
#include "input/console.h"
#include "input/editors.h"
#include "platform/memory_console.h"

namespace {

// The page runs on the in-memory console. A test scripts some input and lets the page run
// until it waits for more: the field whose editor is then polling has the focus.
class FormPageTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(Artist); }

  static void Reset(AppType type) {
    InstallMemoryConsole();
    SetScriptIdleLimit(200);
    MouseReset();
    MouseShow();
    SetTextBackground(0);
    SetTextColor(7);
    ClearScreen();
    ClearApplication();
    SelectedType = type;
    LastKey = 0;
  }

  // Runs the page from a field until the script is used up; returns the field that has
  // the focus then.
  static int RunUntilIdle() {
    EXPECT_THROW(RunCommonLoop(SaveAndClose), ScriptExhausted);
    EXPECT_TRUE(ScriptFinished());
    return CurrentField;
  }
};

constexpr int Up = 72, Down = 80, Left = 75, Right = 77, ShiftTab = 15, PageUp = 73, PageDown = 81;

// Where a field's zone puts the pointer: its bracket cells and one cell further out.
int BracketBefore(int field) {
  return LayoutOf(field).column - 1;
}
int BracketAfter(int field) {
  return LayoutOf(field).column + LayoutOf(field).width;
}

struct FocusCase {
  const char* name;
  AppType type;
  int from;
  const char* bbs;      // answer of field 14
  const char* program;  // answer of the section's Y/N field
  std::vector<InputStep> keys;
  int to;
};

std::vector<FocusCase> FocusCases() {
  // clang-format off
  const std::vector<FocusCase> cases = {
      // The common chains.
      {"Right moves by number, onto the next row", Artist, 3, "Y", "", {Scan(Right)}, 4},
      {"Enter moves on", Artist, 1, "Y", "", {Key(13)}, 2},
      {"Tab moves on", Artist, 12, "Y", "", {Key(9)}, 13},
      {"Left moves back", Artist, 5, "Y", "", {Scan(Left)}, 4},
      {"Left holds at 1", Artist, 1, "Y", "", {Scan(Left)}, 1},
      {"Shift-Tab holds at 1", Artist, 1, "Y", "", {Scan(ShiftTab)}, 1},
      {"Shift-Tab moves back", Artist, 9, "Y", "", {Scan(ShiftTab)}, 8},
      {"Up holds at 1", Artist, 1, "Y", "", {Scan(Up)}, 1},
      {"Up holds at 2", Artist, 2, "Y", "", {Scan(Up)}, 2},
      {"Down holds at 2", Artist, 2, "Y", "", {Scan(Down)}, 2},
      {"Up holds at 3", Artist, 3, "Y", "", {Scan(Up)}, 3},
      {"Down on the left column", Artist, 10, "Y", "", {Scan(Down)}, 14},
      {"Down on the right column", Artist, 11, "Y", "", {Scan(Down)}, 12},
      {"Up on the left column", Artist, 14, "Y", "", {Scan(Up)}, 10},
      {"Up on the right column", Artist, 12, "Y", "", {Scan(Up)}, 11},
      {"Down on a short field", Artist, 8, "Y", "", {Scan(Down)}, 10},
      {"Page Up from a short field keeps the focus", Artist, 8, "Y", "", {Scan(PageUp)}, 8},
      {"Page Up on a text field keeps the focus", Artist, 6, "Y", "", {Scan(PageUp)}, 6},
      {"Down on 15 with 14 Y", Artist, 15, "Y", "", {Scan(Down)}, 17},
      // Into the section.
      {"Right on 17", Coder, 17, "Y", "", {Scan(Right)}, 18},
      {"Enter on 17", Composer, 17, "Y", "", {Key(13)}, 18},
      {"Tab on 17", Courier, 17, "Y", "", {Key(9)}, 18},
      {"Down on 16", Artist, 16, "Y", "", {Scan(Down)}, 18},
      {"Down on 17", Courier, 17, "Y", "", {Scan(Down)}, 18},
      // Passing over the disabled 15 to 17.
      {"Right on 14 passes 15-17", Artist, 14, "N", "", {Scan(Right)}, 18},
      {"Enter on 14 passes 15-17", Coder, 14, "", "", {Key(13)}, 18},
      {"Tab on 14 passes 15-17", Courier, 14, "N", "", {Key(9)}, 18},
      {"Down on 13 passes 15 and 17", Composer, 13, "N", "", {Scan(Down)}, 18},
      {"Down on 14 passes 16", Artist, 14, "N", "", {Scan(Down)}, 18},
      {"Shift-Tab on 18 passes back to 14", Artist, 18, "N", "", {Scan(ShiftTab)}, 14},
      {"Shift-Tab on 18 passes back to 14, Coder", Coder, 18, "N", "", {Scan(ShiftTab)}, 14},
      {"Shift-Tab on 18 lands on 17 when enabled", Courier, 18, "Y", "", {Scan(ShiftTab)}, 17},
      // Up on 18 per type.
      {"Up on 18, Artist, 17 enabled", Artist, 18, "Y", "", {Scan(Up)}, 17},
      {"Up on 18, Artist, 17 disabled", Artist, 18, "N", "", {Scan(Up)}, 14},
      {"Up on 18, Coder", Coder, 18, "Y", "", {Scan(Up)}, 17},
      {"Up on 18, Coder, passing 17 and 15", Coder, 18, "N", "", {Scan(Up)}, 13},
      {"Up on 18, Composer, passing 17 and 15", Composer, 18, "", "", {Scan(Up)}, 13},
      {"Up on 18, Courier, passing 17 and 15", Courier, 18, "N", "", {Scan(Up)}, 13},
      // Section rules.
      {"Down in a section", Artist, 18, "Y", "", {Scan(Down)}, 19},
      {"Enter in a section", Coder, 19, "Y", "", {Key(13)}, 20},
      {"Up in a section", Composer, 20, "Y", "", {Scan(Up)}, 19},
      {"Shift-Tab in a section", Courier, 19, "Y", "", {Scan(ShiftTab)}, 18},
      {"Left and Right keep a section field", Artist, 19, "Y", "", {Scan(Left), Scan(Right)}, 19},
      {"Down holds at the last field, Coder", Coder, 20, "Y", "", {Scan(Down)}, 20},
      {"Tab holds at the last field, Artist", Artist, 23, "Y", "Y", {Key(9)}, 23},
      {"Down onto the Y/N field and no further", Artist, 21, "Y", "", {Scan(Down), Scan(Down)}, 22},
      {"Down holds on the Y/N field, Artist", Artist, 22, "Y", "N", {Scan(Down)}, 22},
      {"Down onto the follow-up, Artist", Artist, 22, "Y", "y", {Scan(Down)}, 23},
      {"Up from the follow-up, Artist", Artist, 23, "Y", "Y", {Scan(Up)}, 22},
      {"Tab holds on the Y/N field, Composer", Composer, 21, "Y", "", {Key(9)}, 21},
      {"Enter onto the follow-up, Composer", Composer, 21, "Y", "Y", {Key(13)}, 22},
      {"Enter holds at the last field, Composer", Composer, 22, "Y", "Y", {Key(13)}, 22},
      {"Down holds on the Y/N field, Courier", Courier, 20, "Y", "N", {Scan(Down)}, 20},
      {"Down onto the follow-up, Courier", Courier, 20, "Y", "Y", {Scan(Down)}, 21},
      {"answering Y opens the way", Courier, 20, "Y", "", {Key('y'), Scan(Down)}, 21},
      // Clicks: the zone takes in both bracket cells and nothing more.
      {"click on the bracket before a field", Artist, 5, "Y", "", {Click(BracketBefore(1), 3)}, 1},
      {"click on the bracket after a field", Artist, 5, "Y", "", {Click(BracketAfter(1), 3)}, 1},
      {"click on a field", Artist, 1, "Y", "", {Click(20, 7)}, 10},
      {"click beside the brackets", Artist, 5, "Y", "", {Click(BracketBefore(1) - 1, 3)}, 5},
      {"click on the Y/N field", Artist, 1, "N", "", {Click(30, 11)}, 14},
      {"click on a disabled field", Artist, 3, "N", "", {Click(60, 11)}, 3},
      {"click on a disabled field 17", Artist, 3, "", "", {Click(59, 12)}, 3},
      {"click on an enabled field 15 from a section", Artist, 19, "Y", "", {Click(60, 11)}, 15},
      {"click on a section field", Artist, 2, "Y", "", {Click(50, 16)}, 20},
      {"click on a long section field", Coder, 4, "Y", "", {Click(4, 17)}, 20},
      {"click on a disabled follow-up", Artist, 1, "Y", "N", {Click(50, 20)}, 1},
      {"click on an enabled follow-up", Artist, 3, "Y", "Y", {Click(78, 20)}, 23},
      {"click on an enabled follow-up, Courier", Courier, 19, "N", "Y", {Click(41, 18)}, 21},
      {"click on a section field from a section", Composer, 22, "Y", "Y", {Click(41, 18)}, 21},
      {"click past the last Coder field", Coder, 19, "Y", "", {Click(50, 20)}, 19},
      // The focus goes where the button went down, not where it was dragged later.
      {"a drag", Artist, 5, "Y", "", {PointerTo(15, 3), ButtonDown(), Wait(100), PointerTo(60, 3), ButtonUp()}, 1},
  };
  // clang-format on
  return cases;
}

TEST_F(FormPageTest, FocusMoves) {
  for (const FocusCase& c : FocusCases()) {
    Reset(c.type);
    AnswerTable[14] = c.bbs;
    if (CurrentSection().yesNoField != 0) AnswerTable[CurrentSection().yesNoField] = c.program;
    CurrentField = static_cast<uint8_t>(c.from);
    // The short fields drop keys typed ahead of them.
    ScriptWait(20);
    ScriptSteps(c.keys);
    EXPECT_EQ(RunUntilIdle(), c.to) << c.name;
    // The editor of that field is the one running: the cursor stands in its first cell
    // (a Y/N letter keeps the cursor on it, and no text field reached holds an answer).
    EXPECT_EQ(CursorColumn(), LayoutOf(c.to).column) << c.name;
    EXPECT_EQ(CursorRow(), LayoutOf(c.to).row) << c.name;
  }
}

// What the form tells a touch screen of where clicks act is exactly where a click moves the
// focus: tried on every cell, with the BBS and follow-up fields on and off.
TEST_F(FormPageTest, TheClickZonesItTellsOfAreWhereAClickMovesTheFocus) {
  struct ZoneCase {
    AppType type;
    const char* bbs;
    const char* program;
  };
  const ZoneCase cases[] = {
      {Artist, "Y", "Y"}, {Artist, "N", "N"}, {Coder, "Y", ""}, {Courier, "N", "Y"}};
  const auto answer = [](const ZoneCase& c) {
    Reset(c.type);
    AnswerTable[14] = c.bbs;
    if (CurrentSection().yesNoField != 0) AnswerTable[CurrentSection().yesNoField] = c.program;
  };
  const auto inZone = [](const ClickZone& zone, int column, int row) {
    return row == zone.row && column >= zone.firstColumn && column <= zone.lastColumn;
  };
  constexpr int From = 5;
  for (const ZoneCase& c : cases) {
    answer(c);
    DrawForm();
    const std::vector<ClickZone> zones = ShownClickZones();
    ASSERT_FALSE(zones.empty());
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        answer(c);
        CurrentField = From;
        ScriptWait(20);
        ScriptClick(column, row);
        const int focus = RunUntilIdle();
        const bool zoned = std::any_of(zones.begin(), zones.end(), [&](const ClickZone& zone) {
          return inZone(zone, column, row);
        });
        const FieldLayout layout = LayoutOf(focus);
        const ClickZone focusZone{layout.row, layout.column - 1, layout.column + layout.width};
        if (zoned)
          EXPECT_TRUE(inZone(focusZone, column, row)) << c.type << " " << column << "," << row;
        else
          EXPECT_EQ(focus, From) << c.type << " " << column << "," << row;
      }
    }
  }
}

TEST_F(FormPageTest, PageDownOpensTheFreeTextPageAndPageUpComesBackToTheSameField) {
  for (int field : {6, 2, 19, 22}) {
    Reset(Composer);
    AnswerTable[21] = "Y";
    CurrentField = static_cast<uint8_t>(field);
    ScriptWait(20);
    ScriptExtended(PageDown);
    ScriptText("hi");  // typed on the first free-text line
    ScriptExtended(PageUp);
    EXPECT_EQ(RunUntilIdle(), field);
    EXPECT_EQ(FreeTextLines[1], "hi") << field;
    EXPECT_EQ(CursorRow(), LayoutOf(field).row) << field;
  }
}

TEST_F(FormPageTest, EscapeReturnsToTheMenuAndTheNextFormStartsEmpty) {
  for (bool extended : {false, true}) {
    Reset(Coder);
    ScriptText("handle");
    ScriptKey(9);
    ScriptWait(20);
    ScriptText("hd");
    ScriptExtended(Right);  // to the real name, a text field
    if (extended)
      ScriptExtended(27);  // in the page's exit codes: leaves like Escape
    else
      ScriptKey(27);
    StartForm();
    EXPECT_TRUE(ScriptFinished());
    EXPECT_EQ(CurrentField, 1);
    EXPECT_EQ(LastKey, 27);
    // The answers stay until the next form starts; the menu is up with item 1 lit.
    EXPECT_EQ(AnswerTable[1], "handle");
    EXPECT_EQ(AnswerTable[2], "hd");
    EXPECT_EQ(RowText(19, 26, 55), MenuItems[1]);
    EXPECT_EQ(AttrAt(26, 19), 0x17);

    SelectedType = Artist;
    ScriptWait(20);
    ScriptKey(27);
    StartForm();
    EXPECT_EQ(AnswerTable[1], "");
    EXPECT_EQ(AnswerTable[2], "");
  }
}

TEST_F(FormPageTest, EscapeInASectionLeavesTheForm) {
  Reset(Courier);
  // 1, 4, 6, 8, 10, 14, then past the disabled 16 to 18.
  for (int i = 0; i < 6; ++i) {
    ScriptWait(20);
    ScriptExtended(Down);
  }
  ScriptText("yes");
  ScriptKey(27);
  StartForm();
  EXPECT_TRUE(ScriptFinished());
  EXPECT_EQ(CurrentField, 1);
  EXPECT_EQ(AnswerTable[18], "yes");
}

TEST_F(FormPageTest, AFollowUpTextStaysShownWhenItsFieldIsDisabled) {
  CurrentField = 14;
  ScriptText("y");
  ScriptExtended(Right);
  ScriptText("the board");
  ScriptExtended(Left);
  ScriptText("n");
  ScriptExtended(Right);
  EXPECT_EQ(RunUntilIdle(), 18);
  EXPECT_EQ(AnswerTable[14], "N");
  EXPECT_EQ(AnswerTable[15], "the board");
  EXPECT_EQ(RowText(11, 53, 61), "the board");
  EXPECT_FALSE(IsFieldEnabled(15));
}

// One whole form per type, typed field after field, then checked where the answers show.
struct WholeForm {
  AppType type;
  std::vector<std::string> section;  // the answers typed into fields 18 upward
};

TEST_F(FormPageTest, AWholeFormShowsEveryAnswerInItsField) {
  const std::vector<std::string> common = {
      "",
      "The Quick Brown Fox Jumps",  // longer than its field: only its start shows
      "xy",
      "Real Name",
      "+358-9-123456",  // exactly the width: the last character does not show
      "555 1234",
      "Helsinki",
      "Finland",
      "19",
      "05",
      "Amiga 1200",
      "ZyXEL 19200",
      "someone@example.org via our bbs",
      "None",
      "y",
      "The Board",
      "(09) 555",
      "24h",
  };
  const WholeForm forms[] = {
      {Artist,
       {"Ten years and counting now", "ansi", "a week", "80x50", "y",
        "pascal, c and assembler, some basic too"}},
      {Coder,
       {"yes", "asm c pascal",
        "plasma, vector balls, fire, tunnels, rotozoom, stars and more wobbling"}},
      {Composer, {"since 1992", "techno", "two days", "Y", "basic"}},
      {Courier, {"sure", "daily", "n"}},
  };
  for (const WholeForm& form : forms) {
    Reset(form.type);
    std::vector<std::string> answers = common;
    answers.insert(answers.end(), form.section.begin(), form.section.end());
    for (std::size_t field = 1; field < answers.size(); ++field) {
      ScriptWait(50);
      ScriptText(answers[field]);
      ScriptKey(9);
    }
    // Out to the free-text page and back: the form is then painted afresh, all from the
    // stored answers.
    ScriptWait(50);
    ScriptExtended(81);
    ScriptExtended(73);
    ScriptWait(50);
    ScriptClick(43, 3);  // to the abbreviation, whose editor shows it whole
    EXPECT_THROW(RunForm(SaveAndClose), ScriptExhausted);
    EXPECT_TRUE(ScriptFinished()) << form.type;
    EXPECT_EQ(CurrentField, 2) << form.type;

    const SectionInfo& section = CurrentSection();
    for (int field = 1; field <= section.lastSectionField; ++field) {
      const bool yesNo = field == 14 || field == section.yesNoField;
      const std::string typed =
          static_cast<std::size_t>(field) < answers.size() ? answers[field] : "";
      const std::string stored = yesNo ? UpperCaseText(typed) : typed;
      EXPECT_EQ(AnswerTable[field], stored) << form.type << " field " << field;

      const FieldLayout layout = LayoutOf(field);
      const bool whole = yesNo || layout.width == 2;
      const std::string shown =
          !whole && stored.size() >= layout.width ? stored.substr(0, layout.width - 1) : stored;
      const int last = layout.column + static_cast<int>(shown.size()) - 1;
      EXPECT_EQ(RowText(layout.row, layout.column, last), shown) << form.type << " field " << field;
      for (int column = layout.column; column <= last; ++column)
        EXPECT_EQ(AttrAt(column, layout.row) & 0x0F, 7) << form.type << " field " << field;
      // The cells after the answer: dark grey dots where the page covers a number
      // template, otherwise whatever the screen has there.
      if (field == 4 || field == 5 || field == 16) {
        for (int column = last + 1; column < layout.column + 13; ++column) {
          EXPECT_EQ(CharAt(column, layout.row), '.') << form.type << " field " << field;
          EXPECT_EQ(AttrAt(column, layout.row) & 0x0F, 8) << form.type << " field " << field;
        }
      }
    }
    for (int field = section.lastSectionField + 1; field <= MaxFieldNumber; ++field)
      EXPECT_EQ(AnswerTable[field], "") << form.type << " field " << field;
  }
}

}  // namespace
