// SPDX-License-Identifier: GPL-2.0-or-later
// The membership types and everything that differs between them: the menu's item, the
// application file's type code and title, the form screen and the section fields. A new
// type is a new name below and a new row of AppTypes (and its form screen's artwork).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "presentation/screen.h"

enum AppType : uint8_t { Artist = 1, Coder = 2, Composer = 3, Courier = 4 };

inline constexpr int CommonFieldCount = 17;
inline constexpr int FirstSectionField = CommonFieldCount + 1;
inline constexpr int MaxSectionFields = 6;  // the longest section, the Artist's
inline constexpr int MaxFieldNumber = CommonFieldCount + MaxSectionFields;
inline constexpr int BbsField = 14;  // the common Y/N field, before fields 15..17

struct FieldLayout {
  uint8_t column;  // first cell after the opening bracket
  uint8_t row;
  uint8_t width;  // cells up to the closing bracket
};

// What a section field is to the page: a text field, the Y/N field, or the text field
// that only a "Y" there enables.
enum class SectionRole : uint8_t { None, Text, YesNo, FollowUp };

struct SectionField {
  FieldLayout layout;
  SectionRole role;
  std::string_view question;  // as the application file asks it, at most 40 characters
};

struct AppTypeFacts {
  std::string_view menuItem;   // the menu's item, 30 characters as the bar shows them
  std::string_view typeCode;   // names the application file
  std::string_view fileTitle;  // 47 characters between the bars of the file's title line
  const ScreenImage* formScreen;
  uint8_t upWithoutBbs;  // where Up on field 18 goes while the BBS fields are off
  std::array<SectionField, MaxSectionFields> fields;  // 18 upward; unused rows are empty
};

// clang-format off
// Indexed by AppType; row 0 stands for no type.
inline constexpr AppTypeFacts AppTypes[] = {
    {},
    {.menuItem = "     aRTIST   aPPLICATION     ",
     .typeCode = "ARTI",
     .fileTitle = "             aRTiST aPPLiFiCATi0N              ",
     .formScreen = &ArtistScreen,
     .upWithoutBbs = BbsField,  // straight to the BBS question
     .fields = {{
         {{41, 14, 22}, SectionRole::Text,     "hOW lONG hAVE yOU bEEN aRTIST?"},
         {{41, 15, 22}, SectionRole::Text,     "tYPE oF aRT yOU dRAW?"},
         {{41, 16, 22}, SectionRole::Text,     "hOW lONG yOU sPEND oN oNE wORK?"},
         {{41, 17, 22}, SectionRole::Text,     "lARGEST pIC yOU hAVE mADE?"},
         {{41, 19,  1}, SectionRole::YesNo,    "dO yOU pROGRAM?"},
         {{41, 20, 38}, SectionRole::FollowUp, "wHICH lANGUAGES yOU cAN dEAL wITH?"},
     }}},
    {.menuItem = "     cODER    aPPLICATION     ",
     .typeCode = "CODE",
     .fileTitle = "             cODER aPPLiFiCATi0N               ",
     .formScreen = &CoderScreen,
     .upWithoutBbs = CommonFieldCount,  // the form then passes over the disabled fields
     .fields = {{
         {{36, 14, 31}, SectionRole::Text,     "dO yOU cODE wITH pPLC?"},
         {{36, 15, 31}, SectionRole::Text,     "aLL lANGUAGES yOU cAN cODE wITH?"},
         {{ 4, 17, 63}, SectionRole::Text,     "tYPES oF eFFECTS yOU cAN cODE?"},
     }}},
    {.menuItem = "     cOMPOSER aPPLICATION     ",
     .typeCode = "COMP",
     .fileTitle = "           cOMPoSER aPPLiFiCATi0N              ",
     .formScreen = &ComposerScreen,
     .upWithoutBbs = CommonFieldCount,
     .fields = {{
         {{41, 14, 22}, SectionRole::Text,     "hOW lONG hAVE yOU bEEN cOMPOSING?"},
         {{41, 15, 22}, SectionRole::Text,     "tYPE oF mUSIC yOU cOMPOSE?"},
         {{41, 16, 22}, SectionRole::Text,     "hOW lONG dO yOU sPEND oN oNE sONG?"},
         {{41, 18,  1}, SectionRole::YesNo,    "dO yOU pROGRAM?"},
         {{41, 19, 38}, SectionRole::FollowUp, "wHICH lANGUAGES yOU cAN dEAL wITH?"},
     }}},
    {.menuItem = "     cOURIER  aPPLICATION     ",
     .typeCode = "COUR",
     .fileTitle = "            cOURiER aPPLiFiCATi0N              ",
     .formScreen = &CourierScreen,
     .upWithoutBbs = CommonFieldCount,
     .fields = {{
         {{42, 14, 22}, SectionRole::Text,     "cAN yOU dEAL wITH lONG dISTANCE cALLS?"},
         {{42, 15, 22}, SectionRole::Text,     "hOW oFTEN yOU cAN mAKE cALLS?"},
         {{42, 17,  1}, SectionRole::YesNo,    "dO yOU pROGRAM?"},
         {{42, 18, 37}, SectionRole::FollowUp, "wHICH lANGUAGES yOU cAN dEAL wITH?"},
     }}},
};
// clang-format on

inline constexpr int AppTypeCount = static_cast<int>(std::size(AppTypes)) - 1;

constexpr bool IsAppType(int type) {
  return type >= 1 && type <= AppTypeCount;
}
// The row of a type; row 0, with nothing in it, for anything else.
constexpr const AppTypeFacts& FactsOf(int type) {
  return AppTypes[IsAppType(type) ? type : 0];
}
constexpr const SectionField& SectionFieldOf(int type, int field) {
  return FactsOf(type).fields[field - FirstSectionField];
}

// The section of a type as the pages walk it. yesNoField and followUpField are 0 where
// there is none.
struct SectionInfo {
  uint8_t yesNoField;
  uint8_t followUpField;
  uint8_t lastSectionField;
};

constexpr SectionInfo SectionOfFacts(const AppTypeFacts& facts) {
  SectionInfo section{};
  for (int i = 0; i < MaxSectionFields; ++i) {
    const auto field = static_cast<uint8_t>(FirstSectionField + i);
    switch (facts.fields[i].role) {
      case SectionRole::Text:
        break;
      case SectionRole::YesNo:
        section.yesNoField = field;
        break;
      case SectionRole::FollowUp:
        section.followUpField = field;
        break;
      case SectionRole::None:
        continue;
    }
    section.lastSectionField = field;
  }
  return section;
}

// Indexed by AppType like the rows they come from.
inline constexpr auto Sections = [] {
  std::array<SectionInfo, std::size(AppTypes)> sections{};
  for (std::size_t type = 0; type < sections.size(); ++type)
    sections[type] = SectionOfFacts(AppTypes[type]);
  return sections;
}();

// The rows hold together: an item and a title of their lengths, a code that fits the 8.3
// name, and a section of text fields, then at most one Y/N field directly followed
// by the one follow-up field it enables, then nothing.
constexpr bool RowHoldsTogether(const AppTypeFacts& facts) {
  constexpr std::size_t MenuItemWidth = 30;
  constexpr std::size_t FileTitleWidth = 47;
  constexpr std::size_t TypeCodeLength = 4;
  constexpr std::size_t QuestionLimit = 40;
  if (facts.menuItem.size() != MenuItemWidth || facts.fileTitle.size() != FileTitleWidth ||
      facts.typeCode.size() != TypeCodeLength)
    return false;
  const SectionInfo section = SectionOfFacts(facts);
  bool ended = false;
  SectionRole previous = SectionRole::Text;
  for (const SectionField& field : facts.fields) {
    const SectionRole role = field.role;
    if (role == SectionRole::None) {
      ended = true;
      if (field.layout.width != 0 || !field.question.empty()) return false;
      continue;
    }
    if (ended || field.layout.width == 0 || field.question.empty() ||
        field.question.size() > QuestionLimit)
      return false;
    if (role == SectionRole::Text && previous != SectionRole::Text) return false;
    if ((role == SectionRole::FollowUp) != (previous == SectionRole::YesNo)) return false;
    previous = role;
  }
  return previous != SectionRole::YesNo && section.lastSectionField >= FirstSectionField &&
         (facts.upWithoutBbs == BbsField || facts.upWithoutBbs == CommonFieldCount);
}

constexpr bool AllRowsHoldTogether() {
  for (int type = 1; type <= AppTypeCount; ++type)
    if (!RowHoldsTogether(AppTypes[type])) return false;
  return true;
}
static_assert(AllRowsHoldTogether());
static_assert(
    [] {
      int longest = 0;
      for (const SectionInfo& section : Sections)
        longest = section.lastSectionField > longest ? section.lastSectionField : longest;
      return longest == MaxFieldNumber;
    }(),
    "MaxSectionFields is the longest section");
static_assert(AppTypeCount == Courier, "every AppType name has its row");
