// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/type_menu.h"

#include "form/form_page.h"
#include "form/state.h"
#include "input/console.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

constexpr int FirstItemRow = 19;  // item i is on row 18 + i
constexpr int ItemColumn = 26;
constexpr int ClickFirstColumn = 31;
constexpr int ClickLastColumn = 50;
constexpr uint8_t StartFadeMs = 8;
constexpr uint8_t BackFadeMs = 10;

// The plain look of each item: lower-case initials in colour 7, the rest in 15.
struct PlainItem {
  std::string_view initial;  // five blanks and the type's initial
  std::string_view word;     // rest of the type word, padded to 8
};
constexpr std::array<PlainItem, 5> PlainItems = {{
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
  SetTextBackground(0);
  for (int item = 1; item <= 4; ++item) {
    MoveCursor(ItemColumn, item + 18);
    WritePiece(7, PlainItems[item].initial);
    WritePiece(15, PlainItems[item].word);
    WritePiece(7, "a");
    WritePiece(15, "PPLICATION     ");
  }
  SetTextBackground(1);
  SetTextColor(7);
  MoveCursor(ItemColumn, CurrentField + 18);
  WriteText(ShortText(MenuItems[CurrentField]));
  SetTextBackground(0);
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
    uint8_t key = 0xFF;  // nothing read in this pass
    uint8_t scan = 0;
    if (KeyWaiting()) {
      key = ReadKeyCode();
      if (key == 0) scan = ReadKeyCode();
    }
    if (scan == 80 && CurrentField < 4) {
      ++CurrentField;
      ShowTypeMenu();
    }
    if (scan == 72 && CurrentField > 1) {
      --CurrentField;
      ShowTypeMenu();
    }
    if (key == 13) {
      SelectedType = CurrentField;
      StartForm();
      key = 0xFF;
    }
    if (MouseButtonDown() == 1) {
      int column = MouseColumn();
      if (column >= ClickFirstColumn && column <= ClickLastColumn) {
        int row = MouseRow();
        if (row >= FirstItemRow && row <= FirstItemRow + 3) {
          if (row - 18 == CurrentField) {
            SelectedType = CurrentField;
            StartForm();
          } else {
            CurrentField = static_cast<uint8_t>(row - 18);
          }
        }
        ShowTypeMenu();
        while (MouseButtonDown() == 1) {
        }
      }
    }
    if (key == 27) return;
  }
}
