// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/free_text_page.h"

#include "form/form_page.h"
#include "form/state.h"
#include "input/console.h"
#include "input/editors.h"
#include "output/application_file.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

constexpr uint8_t PageFadeMs = 5;
constexpr int TextColumn = 3;    // position p of a line is screen column p + 2
constexpr int FirstTextRow = 8;  // line i is on row i + 7
constexpr int LastTextColumn = 78;
constexpr uint8_t EndOfLine = 255;

// Fades the page in over whatever was on the screen, the lines drawn.
void BringUpPage() {
  HideCursor();
  FadeOut(PageFadeMs);
  ShowScreen(FreeTextScreen);
  DrawFreeTextLines();
  FadeIn(PageFadeMs);
}

}  // namespace

void DrawFreeTextLines() {
  for (int i = 1; i <= FreeTextLineCount; ++i) {
    SetTextColor(7);
    MoveCursor(TextColumn, i + 7);
    WriteText(FreeTextLines[i]);
  }
}

void RunFreeTextPage() {
  BringUpPage();
  CurrentLine = 1;
  MoveCursor(TextColumn, FirstTextRow);
  ShowCursor();
  for (int i = 1; i <= FreeTextLineCount; ++i)
    LineColumns[i] = static_cast<uint8_t>(FreeTextLines[i].size() + 1);

  do {
    SetTextColor(7);
    MoveCursor(TextColumn, CurrentLine + 7);
    LastKey = EditFreeLine(FreeTextLines[CurrentLine], TextChars, LineColumns[CurrentLine]);
    switch (LastKey) {
      case 80:  // Down keeps the column, or lands at the end of a shorter line
        if (CurrentLine < FreeTextLineCount) {
          LineColumns[CurrentLine + 1] = LineColumns[CurrentLine];
          ++CurrentLine;
        }
        break;
      case 72:  // Up
        if (CurrentLine > 1) {
          std::size_t above = FreeTextLines[CurrentLine - 1].size();
          LineColumns[CurrentLine - 1] = LineColumns[CurrentLine] <= above
                                             ? LineColumns[CurrentLine]
                                             : static_cast<uint8_t>(above + 1);
          --CurrentLine;
        }
        break;
      case 13:  // Enter: start of the next line; lines are never split
        if (CurrentLine < FreeTextLineCount) {
          ++CurrentLine;
          LineColumns[CurrentLine] = 1;
        }
        break;
      case 9:  // Tab: end of the next line
        if (CurrentLine < FreeTextLineCount) {
          ++CurrentLine;
          LineColumns[CurrentLine] = EndOfLine;
        }
        break;
      case 15:  // Shift-Tab: end of the previous line
        if (CurrentLine > 1) {
          --CurrentLine;
          LineColumns[CurrentLine] = EndOfLine;
        }
        break;
      case 1: {
        int row = MouseRow();
        int column = MouseColumn();
        if (row >= FirstTextRow && row <= FirstTextRow + FreeTextLineCount - 1 &&
            column >= TextColumn && column <= LastTextColumn) {
          CurrentLine = static_cast<uint8_t>(row - 7);
          LineColumns[CurrentLine] = static_cast<uint8_t>(column - 2);
        }
        break;
      }
      case 31:
        // Back here only when the save failed: the page again, the focus where it was.
        WriteApplicationFile(CollectApplication());
        BringUpPage();
        ShowCursor();
        break;
      default:
        break;
    }
  } while (LastKey != 73);

  FadeOut(PageFadeMs);
  ShowScreen(FormScreenOf(SelectedType));
  DrawForm();
  HideCursor();
  FadeIn(PageFadeMs);
  ShowCursor();
}
