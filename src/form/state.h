// SPDX-License-Identifier: GPL-2.0-or-later
// The application in memory: answers, free-text lines, the focus variables the pages
// share, and the constant tables that describe the form.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "form/app_types.h"
#include "machine/short_text.h"
#include "output/application_file.h"

inline constexpr int FreeTextLineCount = 15;

// Global state; index 0 of the 1-based tables is unused.
extern std::array<ShortText, MaxFieldNumber + 1> AnswerTable;
extern std::array<ShortText, FreeTextLineCount + 1> FreeTextLines;
extern std::array<uint8_t, FreeTextLineCount + 1> LineColumns;  // 255: end of the line
extern uint8_t CurrentLine;
extern uint8_t CurrentField;
extern uint8_t SelectedType;
extern uint8_t LastKey;
extern bool FreeTextInFocus;  // the free-text page is up, over the form

enum class Editor : uint8_t { None, Text, Short, YesNo };

// Common fields that the pages and the file name by their part.
inline constexpr int AbbreviationField = 2;
inline constexpr int FirstBbsField = BbsField + 1;  // BBS name, number, other info: up to 17
inline constexpr int LastUngatedCommonField = BbsField;
inline constexpr uint8_t ShortFieldLength = 2;  // the short fields' most characters

// clang-format off
// Common fields 1..17, laid out like the form.
inline constexpr std::array<FieldLayout, CommonFieldCount + 1> CommonLayout = {{
    {0, 0, 0},
    {11, 3, 20}, {43, 3, 2},  {58, 3, 21},   // 1 handle, 2 abbreviation, 3 real name
    {18, 4, 13}, {66, 4, 13},                // 4 voice phone, 5 data phone
    {18, 5, 13}, {56, 5, 23},                // 6 city, 7 country
    {29, 6, 2},  {77, 6, 2},                 // 8 age, 9 years of BBSing
    {18, 7, 13}, {59, 7, 20},                // 10 computer, 11 modem
    {54, 8, 25},                             // 12 e-mail
    {44, 10, 35},                            // 13 other groups
    {30, 11, 1}, {53, 11, 26},               // 14 runs a BBS, 15 BBS name
    {18, 12, 13}, {59, 12, 20},              // 16 BBS number, 17 other BBS info
}};

// Allowed-character sets; the order within a set plays no part.
inline constexpr std::string_view TextChars =
    " !\"#$%&()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz|}~"
    "\x84\x86\x8E\x8F\x94\x99\x9C\xCF\xEF\xF9";
inline constexpr std::string_view PhoneChars = "1234567890+-() ";
inline constexpr std::string_view DigitChars = "1234567890";

// The editor and the characters of each common field.
struct CommonFieldKind {
  Editor editor;
  std::string_view allowed;
};
inline constexpr std::array<CommonFieldKind, CommonFieldCount + 1> CommonKinds = {{
    {Editor::None, {}},
    {Editor::Text, TextChars},  {Editor::Short, TextChars}, {Editor::Text, TextChars},  // 1-3
    {Editor::Text, PhoneChars}, {Editor::Text, PhoneChars},                             // 4-5
    {Editor::Text, TextChars},  {Editor::Text, TextChars},                              // 6-7
    {Editor::Short, DigitChars}, {Editor::Short, DigitChars},                           // 8-9
    {Editor::Text, TextChars},  {Editor::Text, TextChars},                              // 10-11
    {Editor::Text, TextChars},                                                          // 12
    {Editor::Text, TextChars},                                                          // 13
    {Editor::YesNo, TextChars}, {Editor::Text, TextChars},                              // 14-15
    {Editor::Text, PhoneChars}, {Editor::Text, TextChars},                              // 16-17
}};

// Up and Down neighbours of the common fields; 18 is the first section field.
inline constexpr std::array<uint8_t, CommonFieldCount + 1> Below = {
    0, 4, 2, 5, 6, 7, 8, 9, 10, 11, 14, 12, 13, 15, 16, 17, 18, 18};
inline constexpr std::array<uint8_t, CommonFieldCount + 1> Above = {
    0, 1, 2, 3, 1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10, 13, 14, 15};

inline constexpr std::array<std::string_view, CommonFieldCount + 1> CommonQuestions = {
    "",
    "hANDLE?",
    "aBBREVAT.?",
    "rEAL nAME?",
    "vOiCE pHONE?",
    "dATA pHONE?",
    "cITY, (sTATE)?",
    "cOUNTRY?",
    "aGE?",
    "yEARS oF bBSing?",
    "cOMPUTER tYPE?",
    "mODEM tYPE?",
    "yOUR e-mAIL aND/oR bBS wHERE yOU cAN bE cONTACTED?",
    "oTHER cOOL gROUPS yOU hAVE bEEN/aRE iN?",
    "dO yOU rUN bBS?",
    "bBS nAME?",
    "bBS nUMBER?",
    "oTHER bBS iNfO?",
};

// clang-format on

constexpr bool CommonQuestionsFit() {
  constexpr std::size_t QuestionLimit = 60;
  for (int field = 1; field <= CommonFieldCount; ++field)
    if (CommonQuestions[field].empty() || CommonQuestions[field].size() > QuestionLimit)
      return false;
  return true;
}
static_assert(CommonQuestionsFit());

// Clearing the application: every answer and free-text line becomes empty.
void ClearApplication();
// The layout of field n of the selected type (common or section).
FieldLayout LayoutOf(int field);
// The section description of the selected type.
const SectionInfo& CurrentSection();
// False only for a follow-up field whose Y/N answer, upper-cased, is not exactly "Y".
bool IsFieldEnabled(int field);
// The question of field n of the selected type.
std::string_view QuestionOf(int field);
// Which editor a field uses and which characters it accepts.
Editor EditorOf(int field);
std::string_view AllowedCharsOf(int field);
// The application as the file carries it: every question and answer of the selected type,
// the Y/N-gated ones only when their question was answered "Y", and the free text.
ApplicationData CollectApplication();
