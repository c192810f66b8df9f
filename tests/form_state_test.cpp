// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "form/state.h"

namespace {

// The fields a key visits from a field until it leaves the common part or holds.
std::vector<int> Chain(int from, const std::array<uint8_t, CommonFieldCount + 1>& next) {
  std::vector<int> fields{from};
  for (int field = from; field <= CommonFieldCount && next[field] != field;) {
    field = next[field];
    fields.push_back(field);
  }
  return fields;
}

TEST(FormStateTest, DownAndUpFollowTheTwoColumnsOfTheForm) {
  EXPECT_EQ(Chain(1, Below), (std::vector<int>{1, 4, 6, 8, 10, 14, 16, 18}));
  EXPECT_EQ(Chain(3, Below), (std::vector<int>{3, 5, 7, 9, 11, 12, 13, 15, 17, 18}));
  EXPECT_EQ(Chain(16, Above), (std::vector<int>{16, 14, 10, 8, 6, 4, 1}));
  EXPECT_EQ(Chain(17, Above), (std::vector<int>{17, 15, 13, 12, 11, 9, 7, 5, 3}));
  EXPECT_EQ(Below[2], 2);
  EXPECT_EQ(Above[2], 2);
}

// The text set is a rule, printable ASCII but the apostrophe and the left brace and ten
// code-page letters; its listing must follow it.
TEST(FormStateTest, TextCharsAreTheRulesCharacters) {
  for (int code = 0; code < 256; ++code) {
    const bool expected = (code >= 32 && code <= 126 && code != '\'' && code != '{') ||
                          std::string_view("\x84\x86\x8E\x8F\x94\x99\x9C\xCF\xEF\xF9")
                                  .find(static_cast<char>(code)) != std::string_view::npos;
    EXPECT_EQ(TextChars.find(static_cast<char>(code)) != std::string_view::npos, expected) << code;
  }
}

TEST(FormStateTest, FollowUpFieldsNeedTheirYesNoAnswerToBeY) {
  const struct {
    AppType type;
    int yesNo;
    std::vector<int> followUps;
  } sections[] = {
      {Artist, 22, {23}}, {Composer, 21, {22}}, {Courier, 20, {21}}, {Coder, 14, {15, 16, 17}}};
  const struct {
    const char* answer;
    bool enabled;
  } answers[] = {{"Y", true}, {"y", true}, {"N", false}, {"", false}, {"YY", false}, {"Y ", false}};
  for (const auto& s : sections) {
    for (const auto& a : answers) {
      ClearApplication();
      SelectedType = s.type;
      AnswerTable[s.yesNo] = a.answer;
      for (int field : s.followUps)
        EXPECT_EQ(IsFieldEnabled(field), a.enabled)
            << s.type << " field " << field << " " << a.answer;
      // Nothing else depends on that answer.
      for (int field = 1; field <= MaxFieldNumber; ++field)
        if (field != 15 && field != 16 && field != 17 && field != CurrentSection().followUpField) {
          EXPECT_TRUE(IsFieldEnabled(field)) << s.type << " field " << field;
        }
    }
  }
}

// The mouse takes each field with its two bracket cells, so those zones must stay apart
// and on the screen, and each field has the editor its kind calls for.
TEST(FormStateTest, FieldZonesOfEachTypeDoNotOverlap) {
  for (AppType type : {Artist, Coder, Composer, Courier}) {
    SelectedType = type;
    const SectionInfo& section = CurrentSection();
    std::set<std::pair<int, int>> taken;
    for (int field = 1; field <= section.lastSectionField; ++field) {
      const FieldLayout layout = LayoutOf(field);
      ASSERT_GE(layout.width, 1) << type << " field " << field;
      EXPECT_GE(layout.column - 1, 1) << type << " field " << field;
      EXPECT_LE(layout.column + layout.width, 80) << type << " field " << field;
      for (int column = layout.column - 1; column <= layout.column + layout.width; ++column)
        EXPECT_TRUE(taken.insert({layout.row, column}).second)
            << type << " field " << field << " overlaps at column " << column;
      const bool yesNo = field == 14 || field == section.yesNoField;
      EXPECT_EQ(layout.width == 1, yesNo) << type << " field " << field;
      EXPECT_EQ(EditorOf(field), yesNo               ? Editor::YesNo
                                 : layout.width == 2 ? Editor::Short
                                                     : Editor::Text)
          << type << " field " << field;
    }
    EXPECT_EQ(LayoutOf(section.lastSectionField + 1).width, 0) << type;
  }
}

TEST(FormStateTest, ClearingEmptiesAnswersAndLinesButNotTheCursor) {
  AnswerTable[23] = "x";
  FreeTextLines[15] = "y";
  LineColumns[3] = 7;
  ClearApplication();
  for (const auto& answer : AnswerTable) EXPECT_EQ(answer, "");
  for (const auto& line : FreeTextLines) EXPECT_EQ(line, "");
  EXPECT_EQ(LineColumns[3], 7);
}

}  // namespace
