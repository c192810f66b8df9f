// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/kept_application.h"

#include <algorithm>
#include <array>
#include <vector>

#include "form/state.h"
#include "input/editors.h"

namespace {

// Bumped whenever the layout below changes: older text is then not read at all.
constexpr std::string_view KeptVersion = "appgen-kept-1";
constexpr char Separator = ' ';
constexpr char EmptyText = '-';
constexpr std::string_view HexDigits = "0123456789abcdef";
constexpr int HeadFields = 6;  // version, type, page, field, line, column
constexpr std::size_t TokenCount = HeadFields + MaxFieldNumber + FreeTextLineCount;

void AppendText(std::string& out, const ShortText& text) {
  out += Separator;
  if (text.empty()) out += EmptyText;
  for (unsigned char c : text) {
    out += HexDigits[c >> 4];
    out += HexDigits[c & 0x0F];
  }
}

bool ReadText(std::string_view token, std::size_t limit, ShortText& text) {
  text.clear();
  if (token == std::string_view(&EmptyText, 1)) return true;
  if (token.empty() || token.size() % 2 != 0 || token.size() / 2 > limit) return false;
  for (std::size_t i = 0; i < token.size(); i += 2) {
    const std::size_t high = HexDigits.find(token[i]);
    const std::size_t low = HexDigits.find(token[i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return false;
    text += static_cast<char>(high << 4 | low);
  }
  return true;
}

bool ReadNumber(std::string_view token, int low, int high, uint8_t& number) {
  if (token.empty() || token.size() > 3) return false;
  int value = 0;
  for (char c : token) {
    if (!IsDigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  number = static_cast<uint8_t>(value);
  return true;
}

std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(Separator, start);
    tokens.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return tokens;
    start = end + 1;
  }
}

}  // namespace

std::string KeepApplication() {
  const int line = CurrentLine >= 1 && CurrentLine <= FreeTextLineCount ? CurrentLine : 1;
  // The free text's column may say "the end of the line" in its own way.
  const std::size_t column =
      std::min<std::size_t>(std::max<int>(LineColumns[line], 1), FreeTextLines[line].size() + 1);
  std::string out(KeptVersion);
  for (int number : {int{SelectedType}, FreeTextInFocus ? 1 : 0, int{CurrentField}, line,
                     static_cast<int>(column)})
    out.append(1, Separator).append(std::to_string(number));
  for (int field = 1; field <= MaxFieldNumber; ++field) AppendText(out, AnswerTable[field]);
  for (int line = 1; line <= FreeTextLineCount; ++line) AppendText(out, FreeTextLines[line]);
  return out;
}

bool RestoreApplication(std::string_view kept, KeptFocus& focus) {
  const std::vector<std::string_view> tokens = Tokens(kept);
  if (tokens.size() != TokenCount || tokens[0] != KeptVersion) return false;
  uint8_t type = 0;
  uint8_t page = 0;
  KeptFocus read;
  if (!ReadNumber(tokens[1], 1, AppTypeCount, type) || !ReadNumber(tokens[2], 0, 1, page) ||
      !ReadNumber(tokens[3], 1, MaxFieldNumber, read.field) ||
      !ReadNumber(tokens[4], 1, FreeTextLineCount, read.line) ||
      !ReadNumber(tokens[5], 1, FreeLineLimit + 1, read.column))
    return false;
  read.onFreeText = page == 1;
  std::array<ShortText, MaxFieldNumber + 1> answers;
  std::array<ShortText, FreeTextLineCount + 1> lines;
  std::size_t at = HeadFields;
  for (int field = 1; field <= MaxFieldNumber; ++field)
    if (!ReadText(tokens[at++], ShortTextLimit, answers[field])) return false;
  for (int line = 1; line <= FreeTextLineCount; ++line)
    if (!ReadText(tokens[at++], FreeLineLimit, lines[line])) return false;

  // The focus goes back only to a field the form has.
  if (read.field > CommonFieldCount && read.field > Sections[type].lastSectionField) return false;
  SelectedType = type;
  AnswerTable = answers;
  FreeTextLines = lines;
  if (!IsFieldEnabled(read.field)) read.field = 1;
  if (read.column > FreeTextLines[read.line].size() + 1)
    read.column = static_cast<uint8_t>(FreeTextLines[read.line].size() + 1);
  focus = read;
  return true;
}
