// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/type_menu.h"

#include "form/form_page.h"
#include "form/state.h"
#include "input/console.h"
#include "input/editors.h"
#include "machine/key_codes.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

constexpr int ItemCount = static_cast<int>(std::size(MenuItems)) - 1;  // 1-based
constexpr int FirstItemRow = 19;                                       // where item 1 is
constexpr int LastItemRow = FirstItemRow + ItemCount - 1;
constexpr int ItemColumn = 26;
constexpr int ClickFirstColumn = 31;
constexpr int ClickLastColumn = 50;
constexpr uint8_t StartFadeMs = 8;
constexpr uint8_t BackFadeMs = 10;

// Colours of the plain items and of the bar over the highlighted one.
constexpr int LetterColor = 7;  // the lower-case initials
constexpr int WordColor = 15;
constexpr int PlainBackground = 0;
constexpr int BarColor = 7;
constexpr int BarBackground = 1;

constexpr int RowOfItem(int item) {
  return FirstItemRow + item - 1;
}
constexpr int ItemOfRow(int row) {
  return row - FirstItemRow + 1;
}

// The plain look of each item: lower-case initials in colour 7, the rest in 15.
struct PlainItem {
  std::string_view initial;  // five blanks and the type's initial
  std::string_view word;     // rest of the type word, padded to 8
};
constexpr std::array<PlainItem, std::size(MenuItems)> PlainItems = {{
    {"", ""},
    {"     a", "RTIST   "},
    {"     c", "ODER    "},
    {"     c", "OMPOSER "},
    {"     c", "OURIER  "},
}};

void WritePiece(int color, std::string_view text) {
  SetTextColor(color);
  WriteText(ShortText(text));
}

}  // namespace

void ShowTypeMenu() {
  SetTextBackground(PlainBackground);
  for (int item = 1; item <= ItemCount; ++item) {
    MoveCursor(ItemColumn, RowOfItem(item));
    WritePiece(LetterColor, PlainItems[item].initial);
    WritePiece(WordColor, PlainItems[item].word);
    WritePiece(LetterColor, "a");
    WritePiece(WordColor, "PPLICATION     ");
  }
  SetTextBackground(BarBackground);
  SetTextColor(BarColor);
  MoveCursor(ItemColumn, RowOfItem(CurrentField));
  WriteText(ShortText(MenuItems[CurrentField]));
  SetTextBackground(PlainBackground);
  MouseHide();
  MouseShow();
}

void StartForm() {
  FadeOut(StartFadeMs);
  RunForm();
  // Escape on the form: back to the title, with the first item lit.
  CurrentField = 1;
  FadeOut(BackFadeMs);
  ShowScreen(TitleScreen);
  FadeIn(BackFadeMs);
  ShowTypeMenu();
}

void RunTypeMenu() {
  CurrentField = 1;
  ShowTypeMenu();
  for (;;) {
    uint8_t key = NoKey;  // nothing read in this pass
    uint8_t scan = 0;
    if (KeyWaiting()) {
      key = ReadKeyCode();
      if (key == 0) scan = ReadKeyCode();
    }
    if (scan == ScanDown && CurrentField < ItemCount) {
      ++CurrentField;
      ShowTypeMenu();
    }
    if (scan == ScanUp && CurrentField > 1) {
      --CurrentField;
      ShowTypeMenu();
    }
    if (key == KeyEnter) {
      SelectedType = CurrentField;
      StartForm();
      key = NoKey;
    }
    if (MouseButtonDown() == 1) {
      int column = MouseColumn();
      if (column >= ClickFirstColumn && column <= ClickLastColumn) {
        int row = MouseRow();
        if (row >= FirstItemRow && row <= LastItemRow) {
          if (ItemOfRow(row) == CurrentField) {
            SelectedType = CurrentField;
            StartForm();
          } else {
            CurrentField = static_cast<uint8_t>(ItemOfRow(row));
          }
        }
        ShowTypeMenu();
        while (MouseButtonDown() == 1) {
        }
      }
    }
    if (key == KeyEscape) return;
  }
}
