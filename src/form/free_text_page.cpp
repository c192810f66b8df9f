// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/free_text_page.h"

#include <vector>

#include "form/form_page.h"
#include "form/state.h"
#include "input/console.h"
#include "input/editors.h"
#include "machine/key_codes.h"
#include "platform/backend.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

constexpr uint8_t PageFadeMs = 5;
constexpr int TextColumn = 3;    // where position 1 of every line is
constexpr int FirstTextRow = 8;  // where line 1 is
constexpr int LastTextRow = FirstTextRow + FreeTextLineCount - 1;
constexpr int LastTextColumn = 78;
constexpr uint8_t EndOfLine = 255;

constexpr int RowOfLine(int line) {
  return FirstTextRow + line - 1;
}
constexpr int LineOfRow(int row) {
  return row - FirstTextRow + 1;
}
constexpr int PositionOfColumn(int column) {
  return column - TextColumn + 1;
}

// What a display that speaks says of a line when the focus comes to it.
constexpr std::string_view LineLabel = "Free text, line ";

// Fades the page in over whatever was on the screen, the lines drawn.
void BringUpPage() {
  HideCursor();
  FadeOut(PageFadeMs);
  ShowScreen(FreeTextScreen);
  DrawFreeTextLines();
  std::vector<ClickZone> lines;
  for (int line = 1; line <= FreeTextLineCount; ++line)
    lines.push_back({RowOfLine(line), TextColumn, LastTextColumn});
  AnnounceClickZones(lines);
  FadeIn(PageFadeMs);
}

}  // namespace

void DrawFreeTextLines() {
  for (int i = 1; i <= FreeTextLineCount; ++i) {
    SetTextColor(7);
    MoveCursor(TextColumn, RowOfLine(i));
    WriteText(FreeTextLines[i]);
  }
}

void RunFreeTextPage(SaveApplication save, uint8_t line, uint8_t column) {
  BringUpPage();
  FreeTextInFocus = true;
  CurrentLine = line;
  MoveCursor(TextColumn, RowOfLine(CurrentLine));
  ShowCursor();
  for (int i = 1; i <= FreeTextLineCount; ++i)
    LineColumns[i] = static_cast<uint8_t>(FreeTextLines[i].size() + 1);
  if (column != 0) LineColumns[CurrentLine] = column;

  do {
    SetTextColor(7);
    MoveCursor(TextColumn, RowOfLine(CurrentLine));
    AnnounceFocus(ShortText(LineLabel) + std::to_string(CurrentLine), FreeTextLines[CurrentLine]);
    if (WatchProgress) WatchProgress(false);
    LastKey = EditFreeLine(FreeTextLines[CurrentLine], TextChars, LineColumns[CurrentLine]);
    switch (LastKey) {
      case ScanDown:  // Down keeps the column, or lands at the end of a shorter line
        if (CurrentLine < FreeTextLineCount) {
          LineColumns[CurrentLine + 1] = LineColumns[CurrentLine];
          ++CurrentLine;
        }
        break;
      case ScanUp:
        if (CurrentLine > 1) {
          std::size_t above = FreeTextLines[CurrentLine - 1].size();
          LineColumns[CurrentLine - 1] = LineColumns[CurrentLine] <= above
                                             ? LineColumns[CurrentLine]
                                             : static_cast<uint8_t>(above + 1);
          --CurrentLine;
        }
        break;
      case KeyEnter:  // Enter: start of the next line; lines are never split
        if (CurrentLine < FreeTextLineCount) {
          ++CurrentLine;
          LineColumns[CurrentLine] = 1;
        }
        break;
      case KeyTab:  // Tab: end of the next line
        if (CurrentLine < FreeTextLineCount) {
          ++CurrentLine;
          LineColumns[CurrentLine] = EndOfLine;
        }
        break;
      case ScanShiftTab:  // Shift-Tab: end of the previous line
        if (CurrentLine > 1) {
          --CurrentLine;
          LineColumns[CurrentLine] = EndOfLine;
        }
        break;
      case MouseKey: {
        int row = MouseRow();
        int column = MouseColumn();
        if (row >= FirstTextRow && row <= LastTextRow && column >= TextColumn &&
            column <= LastTextColumn) {
          CurrentLine = static_cast<uint8_t>(LineOfRow(row));
          LineColumns[CurrentLine] = static_cast<uint8_t>(PositionOfColumn(column));
        }
        break;
      }
      case ScanAltS:
        // Back here only when the save failed: the page again, the focus where it was.
        save(CollectApplication());
        BringUpPage();
        ShowCursor();
        break;
      default:
        break;
    }
  } while (LastKey != ScanPageUp);

  FreeTextInFocus = false;
  FadeOut(PageFadeMs);
  ShowScreen(FormScreenOf(SelectedType));
  DrawForm();
  HideCursor();
  FadeIn(PageFadeMs);
  ShowCursor();
}
