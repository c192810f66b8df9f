// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/type_menu.h"

#include <vector>

#include "flow/closing_sequence.h"
#include "form/form_page.h"
#include "form/kept_application.h"
#include "form/state.h"
#include "input/console.h"
#include "input/editors.h"
#include "machine/key_codes.h"
#include "platform/backend.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

constexpr int ItemCount = AppTypeCount;  // one item per type
constexpr int FirstItemRow = 19;         // where item 1 is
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

// The plain look of an item, left to right: the lower-case initials in one colour, the
// rest in the other; the bar over the highlighted item is the same text in one colour.
struct ItemPiece {
  std::size_t length;
  int color;
};
constexpr ItemPiece PlainPieces[] = {
    {6, LetterColor},  // five blanks and the type's initial
    {8, WordColor},    // the rest of the type word, padded
    {1, LetterColor},  // "a"
    {15, WordColor},   // "PPLICATION" and blanks
};
constexpr bool PiecesCoverEveryItem() {
  std::size_t width = 0;
  for (const ItemPiece& piece : PlainPieces) width += piece.length;
  for (std::size_t item = 1; item < std::size(MenuItems); ++item)
    if (MenuItems[item].size() != width) return false;
  return true;
}
static_assert(PiecesCoverEveryItem());

void WritePiece(int color, std::string_view text) {
  SetTextColor(color);
  WriteText(ShortText(text));
}

// The application in progress goes to the back-end to keep from the first key the form
// takes until it is left: a focus that moves before any key keeps nothing.
bool KeyTaken = false;
void KeepProgress(bool afterKey) {
  KeyTaken = KeyTaken || afterKey;
  if (KeyTaken) AnnounceKeptApplication(KeepApplication());
}

}  // namespace

void ShowTypeMenu() {
  SetTextBackground(PlainBackground);
  for (int item = 1; item <= ItemCount; ++item) {
    MoveCursor(ItemColumn, RowOfItem(item));
    std::size_t at = 0;
    for (const ItemPiece& piece : PlainPieces) {
      WritePiece(piece.color, MenuItems[item].substr(at, piece.length));
      at += piece.length;
    }
  }
  SetTextBackground(BarBackground);
  SetTextColor(BarColor);
  MoveCursor(ItemColumn, RowOfItem(CurrentField));
  WriteText(ShortText(MenuItems[CurrentField]));
  SetTextBackground(PlainBackground);
  MouseHide();
  MouseShow();
  AnnounceFocus(MenuItems[CurrentField], {});
  std::vector<ClickZone> items;
  for (int item = 1; item <= ItemCount; ++item)
    items.push_back({RowOfItem(item), ClickFirstColumn, ClickLastColumn});
  AnnounceClickZones(items);
}

void StartForm(const KeptFocus* resume) {
  AnnounceApplicationInProgress(true);
  KeyTaken = resume != nullptr;
  WatchProgress = KeepProgress;
  FadeOut(StartFadeMs);
  if (resume)
    ResumeForm(SaveAndClose, *resume);
  else
    RunForm(SaveAndClose);
  // Escape on the form: back to the title, with the first item lit, and nothing typed kept.
  WatchProgress = nullptr;
  AnnounceApplicationInProgress(false);
  CurrentField = 1;
  FadeOut(BackFadeMs);
  ShowScreen(TitleScreen);
  FadeIn(BackFadeMs);
  ShowTypeMenu();
}

void RunTypeMenu() {
  CurrentField = 1;
  ShowTypeMenu();
  // An application a run before this one was filling in when it was thrown away.
  KeptFocus focus;
  if (RestoreApplication(TakeKeptApplication(), focus)) {
    AnnounceApplicationRestored();
    StartForm(&focus);
  }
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
