// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/form_page.h"

#include <array>
#include <vector>

#include "form/state.h"
#include "input/console.h"
#include "input/editors.h"
#include "machine/key_codes.h"
#include "platform/backend.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

// Runs the form as two loops that edit one field, move the focus by the key that ended the editor,
// and redraw. RunCommonLoop handles fields 1 to 17 and calls RunSection once the focus goes past
// them; RunSection returns when the focus drops below 18, or on Page Down or Escape. They share
// CurrentField and LastKey, and LastKey outlives the hand-over: an Escape in the section also ends
// the common loop, and a Page Down there is carried out by MoveCommonFocus.
constexpr uint8_t FormFadeInMs = 8;

constexpr uint8_t KeyMouse = MouseKey;

// The screens carry a number template in these three fields; dots cover it.
struct DotRun {
  int column;
  int row;
};
constexpr std::array<DotRun, 3> NumberTemplates = {{{18, 4}, {66, 4}, {18, 12}}};
constexpr std::string_view TemplateDots = ".............";

// Fields whose whole answer is written over ShowFieldValue's clipped one.
constexpr int AgeField = 8;
constexpr int BbsYearsField = 9;
constexpr int WholeAnswerFields[] = {AbbreviationField, AgeField, BbsYearsField, BbsField};

// Spins until the button is released, so that a click still held from the last move is not taken
// for a new one by the next editor.
void WaitForButtonUp() {
  while (MouseButtonDown() != 0) {
  }
}

void MoveToField(int field) {
  const FieldLayout layout = LayoutOf(field);
  MoveCursor(layout.column, layout.row);
}

// A field takes a click on its cells and on the one at each side of them.
ClickZone ZoneOf(int field) {
  const FieldLayout layout = LayoutOf(field);
  return {layout.row, layout.column - 1, layout.column + layout.width};
}

bool IsUnderPointer(int field, int column, int row) {
  const ClickZone zone = ZoneOf(field);
  return row == zone.row && column >= zone.firstColumn && column <= zone.lastColumn;
}

// Where a click selects a field as the form stands: the fields SelectFieldAtMouse looks at.
void AnnounceFormZones() {
  std::vector<ClickZone> zones;
  const SectionInfo& section = CurrentSection();
  for (int field = FirstSectionField; field <= section.lastSectionField; ++field)
    if (field != section.followUpField || IsFieldEnabled(field)) zones.push_back(ZoneOf(field));
  for (int field = 1; field <= BbsField; ++field) zones.push_back(ZoneOf(field));
  if (IsFieldEnabled(FirstBbsField))
    for (int field = FirstBbsField; field <= CommonFieldCount; ++field)
      zones.push_back(ZoneOf(field));
  AnnounceClickZones(zones);
}

// The focus is on field now: said to a display that speaks, and kept.
void FocusOnField(int field) {
  AnnounceFocus(QuestionOf(field), AnswerTable[field]);
  if (WatchProgress) WatchProgress(false);
}

// Runs the editor of a common field, or none for a disabled one (LastKey then stays the key
// that brought the focus here) and for a section field after a Page Down.
void EditCommonField(int field) {
  if (field > CommonFieldCount || !IsFieldEnabled(field)) return;
  FocusOnField(field);
  ShortText& answer = AnswerTable[field];
  switch (EditorOf(field)) {
    case Editor::Text:
      LastKey = EditField(answer, AllowedCharsOf(field), LayoutOf(field).width, true, FormExitKeys);
      break;
    case Editor::Short:
      LastKey = EditShortField(answer, AllowedCharsOf(field), ShortFieldLength, true);
      break;
    case Editor::YesNo:
      LastKey = EditYesNo(answer);
      break;
    case Editor::None:
      break;
  }
}

void MoveCommonFocus(SaveApplication save) {
  const bool common = CurrentField >= 1 && CurrentField <= CommonFieldCount;
  switch (LastKey) {
    case ScanRight:
    case KeyEnter:
    case KeyTab:
      ++CurrentField;
      break;
    case ScanLeft:
    case ScanShiftTab:
      if (CurrentField > 1) --CurrentField;
      break;
    case ScanDown:
      if (common) CurrentField = Below[CurrentField];
      break;
    case ScanUp:
      if (common) CurrentField = Above[CurrentField];
      break;
    case KeyMouse:
      SelectFieldAtMouse();
      break;
    case ScanPageDown:
      RunFreeTextPage(save);
      break;
    default:
      break;
  }
}

}  // namespace

const ScreenImage& FormScreenOf(uint8_t appType) {
  // Row 0 would pass FactsOf, but its formScreen is null and must not be dereferenced.
  if (!IsAppType(appType)) __builtin_trap();  // only the menu picks a type
  return *FactsOf(appType).formScreen;
}

namespace {

// The form of SelectedType faded in as the answers and CurrentField stand.
void BringUpForm() {
  FreeTextInFocus = false;
  MouseShow();
  ShowScreen(FormScreenOf(SelectedType));
  DrawForm();
  HideCursor();
  FadeIn(FormFadeInMs);
  ShowCursor();
}

}  // namespace

void RunForm(SaveApplication save) {
  ClearApplication();
  CurrentField = 1;
  BringUpForm();
  RunCommonLoop(save);
}

void ResumeForm(SaveApplication save, const KeptFocus& focus) {
  CurrentField = focus.field;
  BringUpForm();
  // Where the free text's Page Up would have brought the focus back from, or as though no
  // key had ended the last edit.
  LastKey = NoKey;
  if (focus.onFreeText) {
    RunFreeTextPage(save, focus.line, focus.column);
    LastKey = ScanPageUp;
  }
  RunCommonLoop(save);
}

void RunCommonLoop(SaveApplication save) {
  do {
    if (CurrentField <= CommonFieldCount) MoveToField(CurrentField);
    WaitForButtonUp();
    EditCommonField(CurrentField);
    if (LastKey == KeyEscape) break;
    MoveCommonFocus(save);
    DrawForm();
    if (CurrentField > CommonFieldCount) RunSection();
  } while (LastKey != KeyEscape);
}

void RunSection() {
  const SectionInfo& section = CurrentSection();
  for (;;) {
    MoveToField(CurrentField);
    WaitForButtonUp();
    ShortText& answer = AnswerTable[CurrentField];
    FocusOnField(CurrentField);
    if (CurrentField == section.yesNoField)
      LastKey = EditYesNo(answer);
    else
      LastKey = EditField(answer, TextChars, LayoutOf(CurrentField).width, true, FormExitKeys);
    if (LastKey == KeyEscape) return;

    switch (LastKey) {
      case ScanUp:
        if (CurrentField == FirstSectionField)
          CurrentField = IsFieldEnabled(CommonFieldCount) ? CommonFieldCount
                                                          : FactsOf(SelectedType).upWithoutBbs;
        else
          --CurrentField;
        break;
      case ScanDown:
      case KeyEnter:
      case KeyTab:
        ++CurrentField;
        break;
      case ScanShiftTab:
        --CurrentField;
        break;
      case KeyMouse:
        SelectFieldAtMouse();
        break;
      case ScanPageDown:
        return;
      default:
        break;
    }

    if (section.followUpField != 0 && CurrentField == section.followUpField &&
        !IsFieldEnabled(CurrentField))
      CurrentField = section.yesNoField;
    if (CurrentField > section.lastSectionField) CurrentField = section.lastSectionField;
    DrawForm();
    if (CurrentField < FirstSectionField) return;
  }
}

// Serves both loops, so a click can carry the focus between the common fields and the section. A
// click on no field, or on a disabled one, leaves CurrentField as it was and the same field is
// edited again.
void SelectFieldAtMouse() {
  const int column = MouseColumn();
  const int row = MouseRow();
  const SectionInfo& section = CurrentSection();

  bool inSection = false;
  for (int field = FirstSectionField; field <= section.lastSectionField; ++field) {
    // The follow-up field is left to the test after the loop, which also asks whether it is
    // enabled.
    if (field == section.followUpField || !IsUnderPointer(field, column, row)) continue;
    CurrentField = static_cast<uint8_t>(field);
    inSection = true;
    break;
  }
  if (!inSection && section.followUpField != 0 &&
      IsUnderPointer(section.followUpField, column, row) && IsFieldEnabled(section.followUpField))
    CurrentField = section.followUpField;

  for (int field = 1; field <= BbsField; ++field) {
    if (!IsUnderPointer(field, column, row)) continue;
    CurrentField = static_cast<uint8_t>(field);
    break;
  }

  // The first BBS field's state stands for all of them up to 17.
  if (IsFieldEnabled(FirstBbsField)) {
    for (int field = FirstBbsField; field <= CommonFieldCount; ++field) {
      if (!IsUnderPointer(field, column, row)) continue;
      CurrentField = static_cast<uint8_t>(field);
      break;
    }
  }
}

void DrawForm() {
  HideCursor();

  SetTextColor(8);
  for (const DotRun& dots : NumberTemplates) {
    MoveCursor(dots.column, dots.row);
    WriteText(ShortText(TemplateDots));
  }

  SetTextColor(7);
  for (int field = 1; field <= CommonFieldCount; ++field) {
    MoveToField(field);
    ShowFieldValue(AnswerTable[field], LayoutOf(field).width);
  }
  for (int field : WholeAnswerFields) {
    MoveToField(field);
    WriteText(AnswerTable[field]);
  }

  const SectionInfo& section = CurrentSection();
  for (int field = FirstSectionField; field <= section.lastSectionField; ++field) {
    MoveToField(field);
    if (field == section.yesNoField)
      WriteText(AnswerTable[field]);
    else
      ShowFieldValue(AnswerTable[field], LayoutOf(field).width);
  }

  MouseHide();
  MouseShow();
  ShowCursor();
  AnnounceFormZones();
}
