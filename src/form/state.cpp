// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/state.h"

#include "input/editors.h"

std::array<ShortText, MaxFieldNumber + 1> AnswerTable;
std::array<ShortText, FreeTextLineCount + 1> FreeTextLines;
std::array<uint8_t, FreeTextLineCount + 1> LineColumns{};
uint8_t CurrentLine = 0;
uint8_t CurrentField = 0;
uint8_t SelectedType = 0;
uint8_t LastKey = 0;
bool FreeTextInFocus = false;

// Empties only the texts; the focus variables, LineColumns and SelectedType keep their values.
void ClearApplication() {
  for (auto& answer : AnswerTable) answer.clear();
  for (auto& line : FreeTextLines) line.clear();
}

const SectionInfo& CurrentSection() {
  // A SelectedType that is no application type falls back to entry 0, which keeps the index in
  // range.
  return Sections[IsAppType(SelectedType) ? SelectedType : 0];
}

FieldLayout LayoutOf(int field) {
  if (field >= 1 && field <= CommonFieldCount) return CommonLayout[field];
  if (field >= FirstSectionField && field <= CurrentSection().lastSectionField)
    return SectionFieldOf(SelectedType, field).layout;
  // An unknown field gets width 0, for which ShowFieldValue draws nothing.
  return {0, 0, 0};
}

namespace {
// Returns the Y/N field that gates this one, or 0 when nothing does: 15 to 17 give 14.
int YesNoFieldOf(int field) {
  if (field >= FirstBbsField && field <= CommonFieldCount) return BbsField;
  const SectionInfo& section = CurrentSection();
  if (section.followUpField != 0 && field == section.followUpField) return section.yesNoField;
  return 0;
}
}  // namespace

bool IsFieldEnabled(int field) {
  int yesNo = YesNoFieldOf(field);
  return yesNo == 0 || UpperCaseText(AnswerTable[yesNo]) == "Y";
}

Editor EditorOf(int field) {
  if (field >= 1 && field <= CommonFieldCount) return CommonKinds[field].editor;
  const SectionInfo& section = CurrentSection();
  if (field >= FirstSectionField && field <= section.lastSectionField)
    return field == section.yesNoField ? Editor::YesNo : Editor::Text;
  return Editor::None;
}

std::string_view QuestionOf(int field) {
  if (field >= 1 && field <= CommonFieldCount) return CommonQuestions[field];
  if (field >= FirstSectionField && field <= CurrentSection().lastSectionField)
    return SectionFieldOf(SelectedType, field).question;
  return {};
}

std::string_view AllowedCharsOf(int field) {
  if (field >= 1 && field <= CommonFieldCount) return CommonKinds[field].allowed;
  return TextChars;
}

ApplicationData CollectApplication() {
  ApplicationData application;
  application.typeCode = FactsOf(SelectedType).typeCode;
  application.title = FactsOf(SelectedType).fileTitle;
  application.abbreviation = AnswerTable[AbbreviationField];
  auto add = [&](int field) {
    application.blocks.push_back({QuestionOf(field), AnswerTable[field]});
  };
  auto yes = [](int field) { return UpperCaseText(AnswerTable[field]) == "Y"; };
  for (int field = 1; field <= LastUngatedCommonField; ++field) add(field);
  if (yes(BbsField))
    for (int field = FirstBbsField; field <= CommonFieldCount; ++field) add(field);
  const SectionInfo& section = CurrentSection();
  const int lastUngated =
      section.followUpField != 0 ? section.yesNoField : section.lastSectionField;
  for (int field = FirstSectionField; field <= lastUngated; ++field) add(field);
  if (section.followUpField != 0 && yes(section.yesNoField)) add(section.followUpField);
  for (int line = 1; line <= FreeTextLineCount; ++line)
    application.freeText[line - 1] = FreeTextLines[line];
  return application;
}
