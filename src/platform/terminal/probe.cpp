// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/probe.h"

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

// The colour name of an OSC answer "]<prefix><name>", or empty.
std::string_view ReportedColor(const TerminalAnswer& answer, std::string_view prefix) {
  if (answer.kind != TerminalAnswer::Kind::ControlString) return {};
  std::string_view text = answer.text;
  if (!text.starts_with(']') || !text.substr(1).starts_with(prefix)) return {};
  text.remove_prefix(1 + prefix.size());
  return IsColorName(text) ? text : std::string_view();
}

std::string BuildPaletteQuery() {
  std::string query = "\x1b]4";
  for (int c = 0; c < PaletteColors; ++c) query += ";" + std::to_string(c) + ";?";
  query += StringTerminator;
  return query;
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

const std::string PaletteQuery = BuildPaletteQuery();

std::string PaletteGiveBack(const std::vector<TerminalAnswer>& answers) {
  std::string_view colors[PaletteColors] = {};
  for (const TerminalAnswer& answer : answers) {
    for (int c = 0; c < PaletteColors; ++c) {
      const std::string prefix = "4;" + std::to_string(c) + ";";
      if (const std::string_view name = ReportedColor(answer, prefix); !name.empty())
        colors[c] = name;
    }
  }
  std::string out;
  std::string set;
  std::string reset;
  for (int c = 0; c < PaletteColors; ++c) {
    if (colors[c].empty()) {
      reset += ";" + std::to_string(c);
    } else {
      set += ";" + std::to_string(c) + ";" + std::string(colors[c]);
    }
  }
  if (!set.empty()) out += "\x1b]4" + set + std::string(StringTerminator);
  // Every colour unreported: the whole table back to the terminal's own.
  if (set.empty()) reset.clear();
  if (set.empty() || !reset.empty()) out += "\x1b]104" + reset + std::string(StringTerminator);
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
