// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/probe.h"

#include <optional>
#include <string>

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

constexpr int PaletteColors = 16;
constexpr std::string_view StringTerminator = "\x1b\\";
constexpr std::string_view Bell = "\x07";
constexpr std::string_view StatusRequest = "\x1b[5n";
// A colour the terminal reported comes back to it only in the form xterm reports it, so
// that an odd answer can never send it anything else.
constexpr std::size_t LongestColorName = 32;

bool IsColorName(std::string_view name) {
  if (name.empty() || name.size() > LongestColorName || !name.starts_with("rgb:")) return false;
  for (char c : name.substr(4)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '/') return false;
  }
  return true;
}

// A palette answer: "]4;<colour>;<name>", or "]4;<name>" without the colour's number.
struct PaletteAnswer {
  int color;  // -1 when left out
  std::string_view name;
};
std::optional<PaletteAnswer> ReadPaletteAnswer(const TerminalAnswer& answer) {
  constexpr std::string_view Prefix = "]4;";
  if (answer.kind != TerminalAnswer::Kind::ControlString) return std::nullopt;
  std::string_view text = answer.text;
  if (!text.starts_with(Prefix)) return std::nullopt;
  text.remove_prefix(Prefix.size());
  if (IsColorName(text)) return PaletteAnswer{-1, text};
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos || !AllDigits(text.substr(0, semicolon)) || semicolon > 2)
    return std::nullopt;
  const int color = std::stoi(std::string(text.substr(0, semicolon)));
  const std::string_view name = text.substr(semicolon + 1);
  if (color >= PaletteColors || !IsColorName(name)) return std::nullopt;
  return PaletteAnswer{color, name};
}

bool IsStatusReport(const TerminalAnswer& answer) {
  return answer.kind == TerminalAnswer::Kind::StatusReport;
}

bool StartsWith(const char* value, std::string_view prefix) {
  return value && std::string_view(value).substr(0, prefix.size()) == prefix;
}

bool Equals(const char* value, std::string_view text) {
  return value && text == value;
}

}  // namespace

bool ProbeAnswered(const std::vector<TerminalAnswer>& answers) {
  return CursorPosition(answers) != nullptr;
}

bool ShowsUtf8(const std::vector<TerminalAnswer>& answers) {
  const TerminalAnswer* position = CursorPosition(answers);
  return position == nullptr || position->values[1] != ColumnAfterTwoCharacters;
}

std::string CursorStyleRestore(const std::vector<TerminalAnswer>& answers, bool kittyNumbers) {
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
    if (kittyNumbers && (text == "0" || text == "1")) text = text == "0" ? "1" : "0";
    return "\x1b[" + std::string(text) + " q";
  }
  return std::string(DefaultCursorStyle);
}

// Which terminals take which path:
//  - inside tmux or GNU screen: TrueColor. tmux takes OSC 4 itself but its own captures and
//    some outer terminals never see the change; screen ignores OSC 4.
//  - the Linux console: LinuxPalette.
//  - xterm, rxvt, VTE (GNOME Terminal and friends), kitty, foot, alacritty, WezTerm,
//    iTerm2: Palette.
//  - macOS Terminal and Konsole (no OSC 4) and anything unknown: TrueColor.
ColorPath ChooseColorPath(const EnvLookup& env) {
  const char* term = env("TERM");
  const char* tmux = env("TMUX");
  if ((tmux && *tmux) || StartsWith(term, "tmux") || StartsWith(term, "screen"))
    return ColorPath::TrueColor;
  if (Equals(term, "linux")) return ColorPath::LinuxPalette;
  const char* program = env("TERM_PROGRAM");
  if (Equals(program, "Apple_Terminal") || env("KONSOLE_VERSION")) return ColorPath::TrueColor;
  if (env("VTE_VERSION") || Equals(program, "iTerm.app") || Equals(program, "WezTerm"))
    return ColorPath::Palette;
  for (std::string_view family : {"xterm", "rxvt", "foot", "alacritty", "kitty", "wezterm"}) {
    if (StartsWith(term, family)) return ColorPath::Palette;
  }
  return ColorPath::TrueColor;
}

// REP (ESC [ N b) where it is known to work, for ASCII at least: tmux, xterm itself, VTE,
// kitty and foot. Many terminals call themselves xterm and drop it, so TERM=xterm alone is
// not enough.
bool TakesRepeat(const EnvLookup& env) {
  const char* term = env("TERM");
  const char* tmux = env("TMUX");
  if ((tmux && *tmux) || StartsWith(term, "tmux")) return true;
  if (StartsWith(term, "screen") || Equals(term, "linux")) return false;
  const char* program = env("TERM_PROGRAM");
  if (Equals(program, "Apple_Terminal") || env("KONSOLE_VERSION")) return false;
  if (env("XTERM_VERSION") || env("VTE_VERSION") || env("KITTY_WINDOW_ID")) return true;
  return StartsWith(term, "xterm-kitty") || StartsWith(term, "foot");
}

bool CanShowScreen(const EnvLookup& env) {
  const char* term = env("TERM");
  return !Equals(term, "dumb") && !StartsWith(term, "dumb-");
}

std::string PaletteQuery(bool endWithBell) {
  std::string query;
  for (int c = 0; c < PaletteColors; ++c) {
    query += "\x1b]4;" + std::to_string(c) + ";?";
    query += endWithBell ? Bell : StringTerminator;
    query += StatusRequest;
  }
  return query;
}

const std::string PaletteQueryWithSt = PaletteQuery(false);

bool IsKitty(const EnvLookup& env) {
  return StartsWith(env("TERM"), "xterm-kitty") || env("KITTY_WINDOW_ID");
}

bool IsRxvt(const EnvLookup& env) {
  return StartsWith(env("TERM"), "rxvt");
}

std::string PaletteGiveBack(const std::vector<TerminalAnswer>& answers) {
  std::string_view colors[PaletteColors] = {};
  // Answers without their colour's number, by the question they came after.
  std::string_view unnumbered[PaletteColors] = {};
  int statuses = 0;
  for (const TerminalAnswer& answer : answers) {
    if (IsStatusReport(answer)) ++statuses;
    const auto reported = ReadPaletteAnswer(answer);
    if (!reported) continue;
    if (reported->color >= 0) {
      colors[reported->color] = reported->name;
    } else if (statuses < PaletteColors) {
      unnumbered[statuses] = reported->name;
    }
  }
  // Only a terminal that answered every status can be read by them.
  if (statuses >= PaletteColors) {
    for (int c = 0; c < PaletteColors; ++c) {
      if (colors[c].empty()) colors[c] = unnumbered[c];
    }
  }
  std::string out;
  int setCount = 0;
  int resetCount = 0;
  std::string reset;
  for (int c = 0; c < PaletteColors; ++c) {
    if (colors[c].empty()) {
      if (resetCount++ % MostResetsPerSequence == 0 && resetCount > 1)
        reset += std::string(StringTerminator) + "\x1b]104";
      reset += ";" + std::to_string(c);
      continue;
    }
    if (setCount++ % MostColorsPerSequence == 0) {
      if (setCount > 1) out += StringTerminator;
      out += "\x1b]4";
    }
    out += ";" + std::to_string(c) + ";" + std::string(colors[c]);
  }
  if (setCount > 0) out += StringTerminator;
  // Every colour unreported: the whole table back to the terminal's own.
  if (setCount == 0) reset.clear();
  if (setCount == 0 || resetCount > 0) out += "\x1b]104" + reset + std::string(StringTerminator);
  return out;
}

bool InsideMultiplexer(const EnvLookup& env) {
  const char* term = env("TERM");
  const char* tmux = env("TMUX");
  return (tmux && *tmux) || StartsWith(term, "tmux") || StartsWith(term, "screen");
}

bool MayAskToGrow(const EnvLookup& env) {
  return !InsideMultiplexer(env) && !Equals(env("TERM"), "linux");
}

std::string ResizeRequest(int columns, int rows) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}
