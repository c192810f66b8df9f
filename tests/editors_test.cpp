// SPDX-License-Identifier: GPL-2.0-or-later
#include "input/editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/form_page.h"
#include "form/state.h"
#include "form_script.h"
#include "input/console.h"
#include "platform/memory_console.h"

namespace {

// Drives the field editors on an in-memory console. A test queues keys, waits or button steps and
// then calls an editor, which reads them until one ends the edit, so the queue has to be filled
// before the call and must hold an exit key. Afterwards the test compares the returned code, the
// stored text, the screen cells and the cursor. Console, script and cursor are shared state, so
// the table loops reset them before each case.
constexpr int Row = 5;
constexpr int Start = 11;
// Stands in the expected cell strings for a cell the editor never wrote. The text set accepts this
// character too, so no case may type it.
constexpr uint8_t Untouched = '#';

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // A fresh console with the editor's row painted, so cells it leaves alone show.
  static void Reset() {
    InstallMemoryConsole();
    MouseReset();
    // Shown once after the reset, so an editor that hides the pointer while drawing has to show it
    // again for the level to read 0 at the end.
    MouseShow();
    SetTextBackground(0);
    SetTextColor(7);
    ClearScreen();
    // Painted after ClearScreen, which would wipe it. The colour differs from the 0x07 set above,
    // so attributes also tell written cells from untouched ones.
    for (int column = 1; column <= 80; ++column) PokeCell(column, Row, Untouched, 0x0E);
    // The editors get no position argument: they take the cursor's place as the first cell of the
    // field, so this comes last.
    MoveCursor(Start, Row);
  }

  // RowText takes an inclusive last column: 20 cells from column 11 read columns 11 to 30.
  static std::string Cells(int count, int from = Start) {
    return RowText(Row, from, from + count - 1);
  }
  static int CursorOffset(int from = Start) { return CursorColumn() - from; }
};

// Neighbouring characters always differ, so a window that is off by one cell shows up in a
// comparison.
std::string Letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

TEST_F(EditorTest, UpperCaseTextCutsAt79AndOnlyTouchesAToZ) {
  // The backquote and the brace sit just outside a to z, the at sign and the bracket just outside
  // A to Z, which catches a range check that is off by one. These 7 characters plus 72 of the
  // padding make the 79 that are kept.
  std::string text = "\x84`az{@[";
  text += std::string(100 - text.size(), 'q');
  const ShortText upper = UpperCaseText(text);
  ASSERT_EQ(upper.size(), 79u);
  EXPECT_EQ(upper.substr(0, 7), "\x84`AZ{@[");
  EXPECT_EQ(upper.substr(7), std::string(72, 'Q'));
  EXPECT_EQ(UpperCaseText("y"), "Y");
}

TEST_F(EditorTest, ShowFieldValueKeepsTheLastCellFree) {
  // clang-format off
  const struct {
    const char* text;
    // At most width - 1 characters show: 4 of "abcde" in a width of 5, and none of "Y" in a width
    // of 1.
    uint8_t width;
    const char* cells;  // the field and the cell after it
  } cases[] = {
      {"abcd", 5, "abcd##"},
      {"abcde", 5, "abcd##"},
      {"abcdefgh", 5, "abcd##"},
      {"", 5, "######"},
      {"Y", 1, "##"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Reset();
    ShowFieldValue(c.text, c.width);
    // Reads one cell beyond the field, so a value that spills over its width is caught as well.
    EXPECT_EQ(Cells(c.width + 1), c.cells) << c.text;
    EXPECT_EQ(MouseDriver.pointerLevel, 0);
  }
}

TEST_F(EditorTest, EditFieldScrollsItsWindowAndErasesWithTheFiller) {
  const std::string a25 = Letters(25);
  // clang-format off
  const struct {
    const char* name;
    std::string answer;
    std::vector<InputStep> keys;  // then Enter
    bool filler;
    std::string stored;
    // Once the answer outgrows 19 characters the window holds its last 19: for 25 characters that
    // is index 6 to 24, and after a Backspace index 5 to 23. The 20th cell is kept for the cursor
    // and stays unpainted.
    std::string cells;  // the 20 cells of the field
    int cursor;         // offset from the field's first cell
  } cases[] = {
      {"19 characters fill the field", "", {Text(a25.substr(0, 19))}, true, a25.substr(0, 19),
       a25.substr(0, 19) + "#", 19},
      {"the 20th scrolls it", a25.substr(0, 19), {Text("t")}, true, a25.substr(0, 20),
       a25.substr(1, 19) + "#", 19},
      {"25 characters show their last 19", a25, {}, true, a25, a25.substr(6, 19) + "#", 19},
      {"Backspace on 25 shows the last 19 of 24, no filler", a25, {Key(8)}, true,
       a25.substr(0, 24), a25.substr(5, 19) + "#", 19},
      {"Backspace on 20 shows all 19", a25.substr(0, 20), {Key(8)}, true, a25.substr(0, 19),
       a25.substr(0, 19) + "#", 19},
      {"Backspace on 5 leaves a dot under the cursor", "abcde", {Key(8)}, true, "abcd",
       "abcd." + std::string(15, '#'), 4},
      {"without the filler a space", "abcde", {Key(8)}, false, "abcd",
       "abcd " + std::string(15, '#'), 4},
      {"Backspace on an empty answer does nothing", "", {Key(8)}, true, "", std::string(20, '#'),
       0},
      {"characters outside the set are dropped", "", {Text("a'{\x01\xFF" "b")}, true, "ab",
       "ab" + std::string(18, '#'), 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    Reset();
    ShortText answer = c.answer;
    ScriptSteps(c.keys);
    // Ends the edit; without an exit key the editor would go on waiting for input after the case's
    // own keys.
    ScriptKey(13);
    EXPECT_EQ(EditField(answer, TextChars, 20, c.filler, FormExitKeys), 13) << c.name;
    EXPECT_EQ(answer, c.stored) << c.name;
    EXPECT_EQ(Cells(20), c.cells) << c.name;
    EXPECT_EQ(CursorOffset(), c.cursor) << c.name;
    EXPECT_EQ(CursorRow(), Row) << c.name;
    // An empty answer writes nothing to the first cell, which then still has the colour of the
    // painted row.
    if (!c.stored.empty()) {
      EXPECT_EQ(AttrAt(Start, Row), 0x07) << c.name;
    }
    // The filler dot is dark grey, unlike the answer's own characters, so a dot that was typed
    // would not pass for one.
    if (c.cells[c.cursor] == '.') {
      EXPECT_EQ(AttrAt(Start + c.cursor, Row), 0x08) << c.name;
    }
    EXPECT_EQ(Video.cursorShape, NormalCursorShape) << c.name;
    EXPECT_EQ(MouseDriver.pointerLevel, 0) << c.name;
  }
}

TEST_F(EditorTest, EditFieldNeitherStoresNorShowsWhatA255CharacterAnswerCannotTake) {
  // One short of the 255 characters a ShortText can hold, so X fits and Y is refused.
  ShortText answer = Letters(254);
  ScriptText("XY");
  ScriptKey(13);
  EXPECT_EQ(EditField(answer, TextChars, 20, true, FormExitKeys), 13);
  EXPECT_EQ(answer, Letters(254) + "X");
  // The last 19 characters start at index 236 and end in X. Had the refused Y been drawn or
  // scrolled the window, these cells would differ.
  EXPECT_EQ(Cells(19), answer.substr(255 - 19));
  EXPECT_EQ(CursorOffset(), 19);
}

TEST_F(EditorTest, PhoneAndDigitSetsTakeOnlyTheirCharacters) {
  ShortText phone;
  ScriptText("+358 (9) 12-a3x");
  ScriptKey(9);
  EXPECT_EQ(EditField(phone, PhoneChars, 20, true, FormExitKeys), 9);
  EXPECT_EQ(phone, "+358 (9) 12-3");

  Reset();
  ShortText age;
  // The short field throws away codes already waiting when it starts, so the text has to arrive a
  // little later.
  ScriptWait(10);
  ScriptText("a1 2");
  ScriptKey(13);
  EXPECT_EQ(EditShortField(age, DigitChars, 2, true), 13);
  EXPECT_EQ(age, "12");
}

// Which keys end which editor. 0: the key is ignored and the Enter after it ends the edit.
TEST_F(EditorTest, ExitKeysOfEachEditor) {
  // clang-format off
  const struct {
    const char* name;
    std::vector<InputStep> keys;
    // The code each editor returns. Plain keys and scan codes share one number range, so Escape
    // and extended 27 both give 27 in the text field; the button gives 1, even with Escape
    // waiting.
    int field, shortField, yesNo, freeLine;
  } cases[] = {
      {"Enter", {Key(13)}, 13, 13, 13, 13},
      {"Tab", {Key(9)}, 9, 9, 9, 9},
      {"Escape", {Key(27)}, 27, 27, 27, 0},
      {"Shift-Tab", {Scan(15)}, 15, 15, 15, 15},
      {"Up", {Scan(72)}, 72, 72, 72, 72},
      {"Down", {Scan(80)}, 80, 80, 80, 80},
      {"Left", {Scan(75)}, 75, 75, 75, 0},
      {"Right", {Scan(77)}, 77, 77, 77, 0},
      {"Page Down", {Scan(81)}, 81, 81, 81, 0},
      {"Page Up", {Scan(73)}, 0, 73, 0, 73},
      {"Alt-S", {Scan(31)}, 0, 0, 0, 31},
      {"extended 27", {Scan(27)}, 27, 0, 0, 0},
      {"Home, End, Delete, Backspace", {Scan(71), Scan(79), Scan(83), Key(8)}, 0, 0, 0, 0},
      {"a character outside the set", {Key('{')}, 0, 0, 0, 0},
      {"the button", {ButtonDown()}, 1, 1, 1, 1},
      {"Escape with the button down", {ButtonDown(), Key(27)}, 1, 1, 1, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Same order as the switch below, which the loop index selects from.
    const int expected[] = {c.field, c.shortField, c.yesNo, c.freeLine};
    for (int editor = 0; editor < 4; ++editor) {
      // Needed for each editor, not just each case: when a case's own key ends the edit, the Enter
      // queued after it is left unread.
      Reset();
      // The short field drops keys already waiting, and the line editor waits for the
      // button to be up, so the keys come a little after the start.
      ScriptWait(10);
      ScriptSteps(c.keys);
      ScriptWait(10);
      ScriptKey(13);
      ShortText text;
      uint8_t column = 1;
      uint8_t result = 0;
      switch (editor) {
        case 0:
          result = EditField(text, TextChars, 10, true, FormExitKeys);
          break;
        case 1:
          result = EditShortField(text, TextChars, 2, true);
          break;
        case 2:
          result = EditYesNo(text);
          break;
        case 3:
          result = EditFreeLine(text, TextChars, column);
          break;
      }
      const bool ignored = expected[editor] == 0;
      EXPECT_EQ(result, ignored ? 13 : expected[editor]) << c.name << ", editor " << editor;
      // No key in the table may change the answer, whether it ends the edit or is ignored.
      EXPECT_EQ(text, "") << c.name << ", editor " << editor;
    }
  }
}

TEST_F(EditorTest, EditFieldExitsOnlyOnTheScanCodesItIsGiven) {
  ShortText answer;
  ScriptExtended(72);
  ScriptExtended(81);
  // The set holds one code, 0x51, which is 81. Scan code 72 is missing from it and is skipped,
  // though FormExitKeys would have ended the edit there.
  EXPECT_EQ(EditField(answer, TextChars, 10, true, "\x51"), 81);
  EXPECT_TRUE(ScriptFinished());
}

TEST_F(EditorTest, EditShortFieldKeepsItsLimitAndDropsTypedAheadCodes) {
  // clang-format off
  const struct {
    const char* name;
    std::string answer;
    // Raw buffer codes, where an extended key is a 0 followed by its scan code. Strings with a 0
    // inside need an explicit length, or they would end at it. Two codes are dropped, so "xyz"
    // leaves z; a third goes only when it completes an extended key.
    std::string typedAhead;  // waiting when the editor starts
    std::vector<InputStep> keys;
    std::string stored;
    std::string cells;
    int cursor;
  } cases[] = {
      {"a third character is ignored", "", "", {Text("abc")}, "ab", "ab#", 2},
      {"a full answer takes nothing", "ab", "", {Text("c")}, "ab", "ab#", 2},
      {"Backspace leaves a dot under the cursor", "ab", "", {Key(8)}, "a", "a.#", 1},
      {"Backspace on an empty answer does nothing", "", "", {Key(8)}, "", "###", 0},
      {"two waiting codes are dropped", "", "xyz", {}, "z", "z##", 1},
      {"an extended key waiting is dropped whole", "", std::string("\0\x48", 2), {Text("q")},
       "q", "q##", 1},
      // Its scan code 72 must not turn into the letter H.
      {"a key and half an extended key: the rest goes too", "", std::string("Z\0\x48", 3),
       {Text("q")}, "q", "q##", 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    Reset();
    ShortText answer = c.answer;
    // Filled directly instead of through the script, so the codes are there before the editor
    // first looks. It must follow Reset, which sets up the console.
    KeyBuffer.assign(c.typedAhead.begin(), c.typedAhead.end());
    ScriptWait(10);
    ScriptSteps(c.keys);
    ScriptKey(13);
    EXPECT_EQ(EditShortField(answer, TextChars, 2, true), 13) << c.name;
    EXPECT_EQ(answer, c.stored) << c.name;
    EXPECT_EQ(Cells(3), c.cells) << c.name;
    EXPECT_EQ(CursorOffset(), c.cursor) << c.name;
    if (c.cells[c.cursor] == '.') {
      EXPECT_EQ(AttrAt(Start + c.cursor, Row), 0x08) << c.name;
    }
  }
}

TEST_F(EditorTest, EditYesNoKeepsItsLetterUnderTheCursor) {
  // clang-format off
  const struct {
    std::string answer;
    std::vector<InputStep> keys;
    // Letters are stored in upper case and a later one replaces the earlier, so "yN" gives N.
    // Backspace does not clear the answer.
    std::string stored;
  } cases[] = {
      {"", {Key('y')}, "Y"},          {"", {Key('n')}, "N"},
      {"Y", {Key('n')}, "N"},         {"", {Text("yN")}, "N"},
      {"N", {Text("\bx 1")}, "N"},    {"", {Text("xq")}, ""},
      {"N", {}, "N"},                 {"Y", {Scan(73), Scan(83)}, "Y"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Reset();
    ShortText answer = c.answer;
    ScriptSteps(c.keys);
    ScriptKey(13);
    EXPECT_EQ(EditYesNo(answer), 13) << c.answer;
    EXPECT_EQ(answer, c.stored) << c.answer;
    EXPECT_EQ(CharAt(Start, Row), c.stored.empty() ? Untouched : c.stored[0]) << c.answer;
    EXPECT_EQ(CharAt(Start + 1, Row), Untouched) << c.answer;
    EXPECT_EQ(CursorOffset(), 0) << c.answer;
  }
}

TEST_F(EditorTest, EditFreeLineInsertsAndDeletesAtItsColumn) {
  // One below the limit of 76 characters: y is inserted, z is refused and the column moves only
  // once.
  const std::string a75 = Letters(75);
  constexpr int LineStart = 3;  // where the free-text page puts its lines
  // clang-format off
  const struct {
    const char* name;
    std::string line;
    // Counts from 1 and names the character to insert before; length + 1 is the end. Values
    // outside are pulled in: 0 becomes 1, and 50 on a line of 10 becomes 11.
    uint8_t column;
    std::vector<InputStep> keys;  // then Enter
    std::string stored;
    uint8_t finalColumn;
  } cases[] = {
      {"typing inserts at the column", "abc", 2, {Key('x')}, "axbc", 3},
      {"Home then Delete removes the first", "abc", 3, {Scan(71), Scan(83)}, "bc", 1},
      {"End goes past the last", "abc", 1, {Scan(79)}, "abc", 4},
      {"Left at column 1 does nothing", "abc", 1, {Scan(75), Key('x')}, "xabc", 2},
      {"Right past the end does nothing", "abc", 4, {Scan(77), Key('x')}, "abcx", 5},
      {"Left and Right move", "abc", 4, {Scan(75), Scan(75), Scan(77), Key('x')}, "abxc", 4},
      {"Delete in the middle", "abc", 2, {Scan(83)}, "ac", 2},
      {"Delete at the end does nothing", "abc", 4, {Scan(83)}, "abc", 4},
      {"Backspace at the end", "abc", 4, {Key(8)}, "ab", 3},
      {"Backspace in the middle", "abc", 2, {Key(8)}, "bc", 1},
      {"Backspace at column 1 does nothing", "abc", 1, {Key(8)}, "abc", 1},
      {"a column past the end comes back to the end", "abcdefghij", 50, {}, "abcdefghij", 11},
      {"column 255 is the end", "abc", 255, {Key('x')}, "abcx", 5},
      {"column 0 is the start", "abc", 0, {Key('x')}, "xabc", 2},
      {"the 76th character fits, the 77th not", a75, 1, {Text("yz")}, "y" + a75, 2},
      {"Escape and Page Down are ignored", "ab", 3, {Key(27), Scan(81), Key('c')}, "abc", 4},
      {"characters outside the set are dropped", "", 1, {Text("'a{")}, "a", 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    Reset();
    ShortText line = c.line;
    uint8_t column = c.column;
    // Overrides the start set by Reset. From column 3 a full line of 76 ends in column 78, so the
    // cursor behind it still fits on the row.
    MoveCursor(LineStart, Row);
    ScriptSteps(c.keys);
    ScriptKey(13);
    EXPECT_EQ(EditFreeLine(line, TextChars, column), 13) << c.name;
    EXPECT_EQ(line, c.stored) << c.name;
    // The editor writes the column back through its reference, so the caller can resume at the
    // same place.
    EXPECT_EQ(column, c.finalColumn) << c.name;
    EXPECT_EQ(CursorOffset(LineStart), c.finalColumn - 1) << c.name;
    EXPECT_EQ(Cells(static_cast<int>(line.size()), LineStart), line) << c.name;
    // A shortened line blanks the cell its old last character used.
    if (line.size() < c.line.size()) {
      EXPECT_EQ(CharAt(LineStart + static_cast<int>(line.size()), Row), ' ') << c.name;
    }
    EXPECT_EQ(MouseDriver.pointerLevel, 0) << c.name;
  }
}

}  // namespace
