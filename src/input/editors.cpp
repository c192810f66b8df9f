// SPDX-License-Identifier: GPL-2.0-or-later
#include "input/editors.h"

#include <algorithm>
#include <iterator>

#include "input/console.h"
#include "machine/key_codes.h"
#include "platform/backend.h"

ProgressWatch WatchProgress = nullptr;

namespace {

constexpr std::size_t UpperCaseLimit = 79;

// What one pass read: the key code (the editor's idle code when nothing waited) and the
// scan code of an extended key (0 otherwise).
struct Keystroke {
  bool read;
  uint8_t code;
  uint8_t scan;
};

Keystroke ReadPassKey(uint8_t idleCode) {
  Keystroke key{false, idleCode, 0};
  if (KeyWaiting()) {
    key.read = true;
    key.code = ReadKeyCode();
    if (key.code == 0) key.scan = ReadKeyCode();
  }
  return key;
}

bool Contains(std::string_view set, uint8_t code) {
  return set.find(static_cast<char>(code)) != std::string_view::npos;
}

// Only a real keystroke types a character: never an idle pass, nor the 0 that opens an
// extended key, whatever a caller's set holds.
bool IsTyped(const Keystroke& key, std::string_view allowed) {
  return key.read && key.code != 0 && Contains(allowed, key.code);
}

bool IsExtended(const Keystroke& key, std::string_view scanCodes) {
  return key.read && key.code == 0 && key.scan != 0 && Contains(scanCodes, key.scan);
}

// A key was taken: the text as it now stands is told to the display and to the watch.
void KeyTaken(const Keystroke& key, const ShortText& text) {
  if (!key.read) return;
  AnnounceFieldEdited(text);
  if (WatchProgress) WatchProgress(true);
}

// Drawn text must come out from under the pointer.
void RefreshPointer() {
  MouseHide();
  MouseShow();
}

ShortText LastChars(const ShortText& text, std::size_t count) {
  return text.size() > count ? text.substr(text.size() - count) : text;
}

// Writes the line from its start cell, then steps the cursor back onto position column.
void RedrawAfterDelete(const ShortText& line, int startColumn, int startRow, uint8_t column) {
  MoveCursor(startColumn, startRow);
  WriteText(line);
  WriteChar(' ');  // blanks the cell the old last character used
  WriteChar(KeyBackspace);
  for (std::size_t i = column; i <= line.size(); ++i) WriteChar(KeyBackspace);
  RefreshPointer();
}

// Scan codes that end each editor, in the order its exit test lists them.
constexpr char ShortFieldExitCodes[] = {ScanDown,     ScanUp,     ScanLeft,    ScanRight,
                                        ScanPageDown, ScanPageUp, ScanShiftTab};
constexpr char YesNoExitCodes[] = {ScanUp,    ScanDown,     ScanLeft,
                                   ScanRight, ScanPageDown, ScanShiftTab};
constexpr char FreeLineExitCodes[] = {ScanDown, ScanUp, ScanPageUp, ScanShiftTab, ScanAltS};
constexpr std::string_view ShortFieldExits{ShortFieldExitCodes, std::size(ShortFieldExitCodes)};
constexpr std::string_view YesNoExits{YesNoExitCodes, std::size(YesNoExitCodes)};
constexpr std::string_view FreeLineExits{FreeLineExitCodes, std::size(FreeLineExitCodes)};

}  // namespace

ShortText UpperCaseText(std::string_view text) {
  ShortText out(text.substr(0, UpperCaseLimit));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void ShowFieldValue(const ShortText& text, uint8_t width) {
  if (width == 0) return;
  WriteText(text.size() >= width ? text.substr(0, width - 1u) : text);
  RefreshPointer();
}

uint8_t EditField(ShortText& answer, std::string_view allowed, uint8_t width, bool filler,
                  std::string_view exitCodes) {
  // The last cell is kept for the cursor; a field needs at least one cell of text.
  const std::size_t shownLimit = std::max<int>(width - 1, 1);
  const int startColumn = CursorColumn();
  SetTextColor(7);
  ShortText shown = answer.size() > shownLimit ? LastChars(answer, shownLimit) : answer;
  WriteText(shown);
  ShowCursor();
  RefreshPointer();

  for (;;) {
    const Keystroke key = ReadPassKey(NoKey);

    // A full answer takes nothing more, and what it does not take is not shown either.
    if (IsTyped(key, allowed) && answer.size() < ShortTextLimit) {
      if (shown.size() >= shownLimit) {
        HideCursor();
        MoveCursor(startColumn, CursorRow());
        shown.erase(0, 1);
        WriteText(shown);
        ShowCursor();
      }
      answer.push_back(static_cast<char>(key.code));
      shown.push_back(static_cast<char>(key.code));
      SetTextColor(7);
      WriteChar(key.code);
      RefreshPointer();
    }

    if (key.read && key.code == KeyBackspace && !answer.empty()) {
      HideCursor();
      answer.pop_back();
      shown = answer;
      if (shown.size() > shownLimit) {
        shown = LastChars(shown, shownLimit);
      } else {
        WriteChar(KeyBackspace);
        SetTextColor(8);
        WriteChar(filler ? '.' : ' ');
        SetTextColor(7);
      }
      MoveCursor(startColumn, CursorRow());
      WriteText(shown);
      ShowCursor();
      RefreshPointer();
    }
    KeyTaken(key, answer);

    if (IsExtended(key, exitCodes)) return key.scan;
    if (key.read && (key.code == KeyEnter || key.code == KeyTab)) return key.code;
    if (!(key.read && key.code == KeyEscape) && MouseButtonDown() != 1) continue;

    // Escape or a click. The button is read afresh: Escape with the button down is a click,
    // and a button let go in between leaves the code of this pass (NoKey when none).
    return MouseButtonDown() == 1 ? MouseKey : key.code;
  }
}

uint8_t EditShortField(ShortText& answer, std::string_view allowed, uint8_t lengthLimit,
                       bool filler) {
  // Whatever was typed ahead of the field is not for it: up to two codes, but never half
  // of an extended key, whose scan code would otherwise be read as a typed character.
  bool halfExtended = false;
  for (int i = 0; i < 2; ++i)
    if (KeyWaiting()) halfExtended = ReadKeyCode() == 0 && !halfExtended;
  if (halfExtended && KeyWaiting()) ReadKeyCode();

  WriteText(answer);
  RefreshPointer();

  for (;;) {
    const Keystroke key = ReadPassKey(NoKey);

    if (IsTyped(key, allowed) && answer.size() < lengthLimit) {
      answer.push_back(static_cast<char>(key.code));
      WriteChar(key.code);
      RefreshPointer();
    }

    if (key.read && key.code == KeyBackspace && !answer.empty()) {
      answer.pop_back();
      WriteChar(KeyBackspace);
      SetTextColor(8);
      WriteChar(filler ? '.' : ' ');
      SetTextColor(7);
      WriteChar(KeyBackspace);
      RefreshPointer();
    }
    KeyTaken(key, answer);

    if (MouseButtonDown() == 1) return MouseKey;
    if (IsExtended(key, ShortFieldExits)) return key.scan;
    if (key.read && (key.code == KeyEnter || key.code == KeyEscape || key.code == KeyTab))
      return key.code;
  }
}

uint8_t EditYesNo(ShortText& answer) {
  WriteText(answer);
  if (!answer.empty()) WriteChar(KeyBackspace);
  RefreshPointer();

  for (;;) {
    const Keystroke key = ReadPassKey(0);

    if (key.read) {
      const ShortText letter = UpperCaseText(ShortText(1, static_cast<char>(key.code)));
      if (letter == "Y" || letter == "N") {
        answer = letter;
        WriteText(answer);
        WriteChar(KeyBackspace);
        RefreshPointer();
      }
    }
    KeyTaken(key, answer);

    if (IsExtended(key, YesNoExits)) return key.scan;
    if (MouseButtonDown() == 1) return MouseKey;
    if (key.read && (key.code == KeyEnter || key.code == KeyTab || key.code == KeyEscape))
      return key.code;
  }
}

uint8_t EditFreeLine(ShortText& line, std::string_view allowed, uint8_t& column) {
  const int startColumn = CursorColumn();
  const int startRow = CursorRow();
  SetTextColor(7);
  WriteText(line);

  // Position 0 does not exist; treat it as the start of the line.
  if (column < 1) column = 1;
  if (column > line.size() + 1) column = static_cast<uint8_t>(line.size() + 1);
  MoveCursor(startColumn + column - 1, startRow);
  RefreshPointer();

  while (MouseButtonDown() != 0) {
  }
  RefreshPointer();

  for (;;) {
    const Keystroke key = ReadPassKey(0);
    const bool extended = key.read && key.code == 0;

    if (IsTyped(key, allowed) && line.size() < FreeLineLimit) {
      line.insert(line.begin() + (column - 1), static_cast<char>(key.code));
      MoveCursor(startColumn, startRow);
      WriteText(line);
      for (std::size_t i = column; i < line.size(); ++i) WriteChar(KeyBackspace);
      RefreshPointer();
      ++column;
    }

    if (extended && key.scan == ScanLeft && column > 1) {
      --column;
      WriteChar(KeyBackspace);
      RefreshPointer();
    }

    if (extended && key.scan == ScanRight && column <= line.size()) {
      ++column;
      MoveCursor(CursorColumn() + 1, CursorRow());
    }

    if (extended && key.scan == ScanDelete && column <= line.size()) {
      line.erase(column - 1u, 1);
      RedrawAfterDelete(line, startColumn, startRow, column);
    }

    if (key.read && key.code == KeyBackspace && column > 1) {
      --column;
      line.erase(column - 1u, 1);
      RedrawAfterDelete(line, startColumn, startRow, column);
    }

    if (extended && key.scan == ScanEnd) {
      column = static_cast<uint8_t>(line.size() + 1);
      MoveCursor(startColumn, startRow);
      WriteText(line);
      RefreshPointer();
    }

    if (extended && key.scan == ScanHome) {
      column = 1;
      MoveCursor(startColumn, startRow);
    }
    KeyTaken(key, line);

    if (IsExtended(key, FreeLineExits)) return key.scan;
    if (MouseButtonDown() == 1) return MouseKey;
    if (key.read && (key.code == KeyEnter || key.code == KeyTab)) {
      RefreshPointer();
      return key.code;
    }
  }
}
