// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_probe.h"

namespace {

// Where the cursor stands after the character when each of its bytes took a cell.
constexpr int ColumnAfterTwoCharacters = 3;
constexpr std::string_view DefaultCursorStyle = "\x1b[0 q";
// DECSCUSR styles are one digit; a second is allowed for terminals with more of them.
constexpr std::size_t LongestStyleNumber = 2;

const TerminalAnswer* CursorPosition(const std::vector<TerminalAnswer>& answers) {
  for (const TerminalAnswer& answer : answers) {
    if (answer.kind == TerminalAnswer::Kind::CursorPosition && answer.values.size() >= 2)
      return &answer;
  }
  return nullptr;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

}  // namespace

bool ProbeAnswered(const std::vector<TerminalAnswer>& answers) {
  return CursorPosition(answers) != nullptr;
}

bool ShowsUtf8(const std::vector<TerminalAnswer>& answers) {
  const TerminalAnswer* position = CursorPosition(answers);
  return position == nullptr || position->values[1] != ColumnAfterTwoCharacters;
}

std::string CursorStyleRestore(const std::vector<TerminalAnswer>& answers) {
  // "P", 1 (0 from terminals that followed the old manual's mix-up), "$r", the style's
  // number, " q". An unknown request comes back with nothing between "$r" and the end.
  constexpr std::string_view Reply = "$r";
  constexpr std::string_view Final = " q";
  for (const TerminalAnswer& answer : answers) {
    if (answer.kind != TerminalAnswer::Kind::ControlString) continue;
    std::string_view text = answer.text;
    if (text.size() < 2 || text[0] != 'P' || (text[1] != '0' && text[1] != '1')) continue;
    text.remove_prefix(2);
    if (!text.starts_with(Reply) || !text.ends_with(Final)) continue;
    text.remove_prefix(Reply.size());
    text.remove_suffix(Final.size());
    if (!AllDigits(text) || text.size() > LongestStyleNumber) continue;
    return "\x1b[" + std::string(text) + " q";
  }
  return std::string(DefaultCursorStyle);
}
