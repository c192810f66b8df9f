// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

#include "machine/cp437.h"

namespace {

// The terminal's colour order has red as 1, the adapter's has blue as 1.
constexpr int AnsiIndex(int color) {
  return (color & 0b1010) | ((color & 1) << 2) | ((color >> 2) & 1);
}
static_assert(AnsiIndex(1) == 4 && AnsiIndex(4) == 1 && AnsiIndex(6) == 3 && AnsiIndex(9) == 12);

// Cells whose foreground cannot be seen: their foreground colour never forces a repaint.
constexpr bool IsBlank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// A run of unchanged cells this short is cheaper to send again than to jump over.
constexpr int LongestResend = 3;
// More changed cells than this and the cursor is hidden while they are drawn.
constexpr int HideCursorAbove = 8;

bool StartsWith(const char* value, std::string_view prefix) {
  return value && std::string_view(value).substr(0, prefix.size()) == prefix;
}

bool Equals(const char* value, std::string_view text) {
  return value && text == value;
}

void AppendNumber(std::string& out, unsigned value) {
  char buffer[12];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void AppendHex2(std::string& out, unsigned value) {
  constexpr char Digits[] = "0123456789abcdef";
  out += Digits[(value >> 4) & 15];
  out += Digits[value & 15];
}

uint32_t TextColorRgb(const VideoState& video, int color) {
  return DacRgb(video.dac[TextColorEntry[color]]);
}

struct WantedCell {
  uint8_t glyph;
  uint32_t fg;  // UnknownColor when it does not matter
  uint32_t bg;
};

WantedCell Wanted(const VideoState& video, ColorPath path, int index,
                  const std::array<uint32_t, 16>& rgb) {
  uint8_t ch = video.memory[index * 2];
  const uint8_t attribute = video.memory[index * 2 + 1];
  const int fg = ForegroundColor(attribute);
  const int bg = BackgroundColor(attribute);
  if (ch == 0x00) ch = 0x20;
  WantedCell cell{ch, static_cast<uint32_t>(fg), static_cast<uint32_t>(bg)};
  if (path == ColorPath::TrueColor) {
    cell.fg = rgb[fg];
    cell.bg = rgb[bg];
  }
  if (IsBlank(ch)) cell.fg = ShownScreen::UnknownColor;
  return cell;
}

bool Matches(const ShownScreen::Cell& shown, const WantedCell& wanted) {
  return shown.glyph == wanted.glyph && shown.bg == wanted.bg &&
         (wanted.fg == ShownScreen::UnknownColor || shown.fg == wanted.fg);
}

void AppendColor(std::string& out, ColorPath path, bool background, uint32_t key) {
  if (path == ColorPath::TrueColor) {
    out.append(background ? "48;2;" : "38;2;");
    AppendNumber(out, key >> 16);
    out += ';';
    AppendNumber(out, (key >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, key & 0xFF);
    return;
  }
  const int ansi = AnsiIndex(static_cast<int>(key));
  if (background) {
    AppendNumber(out, 40 + (ansi & 7));
  } else {
    AppendNumber(out, (ansi < 8 ? 30 : 90) + (ansi & 7));
  }
}

bool SgrFits(const ShownScreen& shown, const WantedCell& cell) {
  return shown.sgrBg == cell.bg && (cell.fg == ShownScreen::UnknownColor || shown.sgrFg == cell.fg);
}

void SetColors(ShownScreen& shown, ColorPath path, const WantedCell& cell, std::string& out) {
  const bool fg = cell.fg != ShownScreen::UnknownColor && shown.sgrFg != cell.fg;
  const bool bg = shown.sgrBg != cell.bg;
  if (!fg && !bg) return;
  out.append("\x1b[");
  if (fg) AppendColor(out, path, false, cell.fg);
  if (fg && bg) out += ';';
  if (bg) AppendColor(out, path, true, cell.bg);
  out += 'm';
  if (fg) shown.sgrFg = cell.fg;
  if (bg) shown.sgrBg = cell.bg;
}

void AppendPalette(const std::array<uint32_t, 16>& rgb, ColorPath path, ShownScreen& shown,
                   std::string& out) {
  bool open = false;
  for (int color = 0; color < 16; ++color) {
    if (shown.paletteKnown && shown.palette[color] == rgb[color]) continue;
    const uint32_t value = rgb[color];
    const int ansi = AnsiIndex(color);
    if (path == ColorPath::LinuxPalette) {
      out.append("\x1b]P");
      out += "0123456789abcdef"[ansi];
      AppendHex2(out, value >> 16);
      AppendHex2(out, value >> 8);
      AppendHex2(out, value);
    } else {
      // One OSC 4 holds as many entries as changed.
      out.append(open ? ";" : "\x1b]4;");
      open = true;
      AppendNumber(out, static_cast<unsigned>(ansi));
      out.append(";rgb:");
      AppendHex2(out, value >> 16);
      out += '/';
      AppendHex2(out, value >> 8);
      out += '/';
      AppendHex2(out, value);
    }
    shown.palette[color] = value;
  }
  if (open) out.append("\x1b\\");
  // The terminal's own background follows colour 0: it fills the border around the cells,
  // and xterm clears to it before redrawing on a palette change, which would flash
  // through a fade.
  if (path == ColorPath::Palette && !(shown.paletteKnown && shown.background == rgb[0])) {
    out.append("\x1b]11;rgb:");
    AppendHex2(out, rgb[0] >> 16);
    out += '/';
    AppendHex2(out, rgb[0] >> 8);
    out += '/';
    AppendHex2(out, rgb[0]);
    out.append("\x1b\\");
    shown.background = rgb[0];
  }
  shown.paletteKnown = true;
}

// A blank screen in colour 0: nothing on it is worth keeping.
bool IsEmptyScreen(const VideoState& video) {
  for (int i = 0; i < ScreenCells; ++i) {
    if (!IsBlank(video.memory[i * 2]) || BackgroundColor(video.memory[i * 2 + 1]) != 0)
      return false;
  }
  return true;
}

}  // namespace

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

bool CanShowScreen(const EnvLookup& env) {
  const char* term = env("TERM");
  return !Equals(term, "dumb") && !StartsWith(term, "dumb-");
}

std::string TooSmallLine(int columns, int rows) {
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string wordings[] = {
      "appgen needs an 80x25 terminal; this one is " + size + " (Ctrl-C quits)",
      "need 80x25, have " + size + "; Ctrl-C quits",
      "need 80x25, have " + size,
      "need 80x25",
      "80x25",
  };
  const auto width = static_cast<std::size_t>(std::max(columns, 0));
  for (const std::string& line : wordings) {
    if (line.size() <= width) return line;
  }
  return wordings[std::size(wordings) - 1].substr(0, width);
}

uint32_t DacRgb(const std::array<uint8_t, 3>& entry) {
  return uint32_t{DacLevelTo8Bit(entry[0])} << 16 | uint32_t{DacLevelTo8Bit(entry[1])} << 8 |
         DacLevelTo8Bit(entry[2]);
}

void ForgetShownScreen(ShownScreen& shown) {
  for (auto& cell : shown.cells) {
    cell = {ShownScreen::UnknownGlyph, ShownScreen::UnknownColor, ShownScreen::UnknownColor};
  }
  shown.paletteKnown = false;
  shown.column = 0;
  shown.row = 0;
  shown.sgrFg = ShownScreen::UnknownColor;
  shown.sgrBg = ShownScreen::UnknownColor;
  shown.cursorVisible = -1;
  shown.cursorStyleSent = false;
}

void MoveTerminalCursor(ShownScreen& shown, int column, int row, std::string& out) {
  const bool known = shown.row > 0;
  if (known && shown.row == row && shown.column == column) return;
  if (known && column == 1 && row == shown.row + 1) {
    out.append("\r\n");
  } else if (known && column == 1 && row == shown.row) {
    out += '\r';
  } else if (known && row == shown.row && column > shown.column) {
    out.append("\x1b[");
    if (column - shown.column > 1) AppendNumber(out, static_cast<unsigned>(column - shown.column));
    out += 'C';
  } else if (known && row == shown.row) {
    out.append("\x1b[");
    AppendNumber(out, static_cast<unsigned>(column));
    out += 'G';
  } else {
    out.append("\x1b[");
    if (row > 1 || column > 1) AppendNumber(out, static_cast<unsigned>(row));
    if (column > 1) {
      out += ';';
      AppendNumber(out, static_cast<unsigned>(column));
    }
    out += 'H';
  }
  shown.column = column;
  shown.row = row;
}

void RenderFrame(const VideoState& video, ColorPath path, ShownScreen& shown, std::string& out) {
  std::array<uint32_t, 16> rgb{};
  for (int color = 0; color < 16; ++color) rgb[color] = TextColorRgb(video, color);

  std::array<WantedCell, ScreenCells> wanted;
  std::array<bool, ScreenCells> dirty;
  int dirtyCount = 0;
  for (int i = 0; i < ScreenCells; ++i) {
    wanted[i] = Wanted(video, path, i, rgb);
    dirty[i] = !Matches(shown.cells[i], wanted[i]);
    dirtyCount += dirty[i];
  }
  const bool cursorWanted = (video.cursorShape & CursorHiddenBit) == 0;
  const bool hideWhileDrawing = dirtyCount > HideCursorAbove && shown.cursorVisible != 0;
  if (hideWhileDrawing) {
    out.append("\x1b[?25l");
    shown.cursorVisible = 0;
  }

  const std::size_t beforePalette = out.size();
  if (path != ColorPath::TrueColor) AppendPalette(rgb, path, shown, out);
  const bool paletteSent = out.size() != beforePalette;
  const std::size_t afterPalette = out.size();

  for (int i = 0; i < ScreenCells; ++i) {
    if (!dirty[i]) continue;
    const int column = i % ScreenColumns + 1;
    const int row = i / ScreenColumns + 1;
    // Jumping over a few unchanged cells costs more than drawing them again.
    const int gap = column - shown.column;
    bool resent = false;
    if (shown.row == row && gap > 0 && gap <= LongestResend) {
      const int from = i - gap;
      bool cheap = true;
      for (int k = from; k < i && cheap; ++k) {
        // One byte each, and that byte the glyph: the control-range pictures are not.
        cheap = Cp437Utf8(wanted[k].glyph).size() == 1 && Matches(shown.cells[k], wanted[k]) &&
                SgrFits(shown, wanted[k]);
      }
      if (cheap) {
        for (int k = from; k < i; ++k) out.append(Cp437Utf8(wanted[k].glyph));
        resent = true;
      }
    }
    if (!resent) MoveTerminalCursor(shown, column, row, out);
    const WantedCell& cell = wanted[i];
    SetColors(shown, path, cell, out);
    out.append(Cp437Utf8(cell.glyph));
    shown.cells[i] = {cell.glyph, shown.sgrFg, cell.bg};
    shown.column = column + 1;  // 81: the terminal waits to wrap; every next cell moves first
    shown.row = row;
  }

  if (cursorWanted) {
    if (!shown.cursorStyleSent) {
      out.append("\x1b[3 q");  // blinking underline, like the text-mode cursor
      shown.cursorStyleSent = true;
    }
    MoveTerminalCursor(shown, video.cursorColumn, video.cursorRow, out);
    if (shown.cursorVisible != 1) {
      out.append("\x1b[?25h");
      shown.cursorVisible = 1;
    }
  } else if (shown.cursorVisible != 0) {
    out.append("\x1b[?25l");
    shown.cursorVisible = 0;
  }
  // xterm shows a palette change on cells already drawn only when more output follows.
  if (paletteSent && out.size() == afterPalette) {
    const int column = shown.row > 0 && shown.column <= ScreenColumns ? shown.column : 1;
    const int row = shown.row > 0 ? shown.row : 1;
    shown.row = 0;
    MoveTerminalCursor(shown, column, row, out);
  }
}

void LeaveScreen(const VideoState& video, ColorPath path, ShownScreen& shown, std::string& out) {
  if (IsEmptyScreen(video)) {
    // Cleared in the terminal's own colours, so it looks as it did before we started.
    out.append(ClearTerminal);
    shown.column = shown.row = 1;
  } else if (path == ColorPath::Palette) {
    // The screen that stays is drawn once more in fixed colours: the terminal gets its
    // own palette back right after, and the screen must not change colour then.
    ForgetShownScreen(shown);
    RenderFrame(video, ColorPath::TrueColor, shown, out);
    out.append("\x1b[0m");
  } else {
    out.append("\x1b[0m");
  }
  shown.sgrFg = shown.sgrBg = ShownScreen::UnknownColor;
  MoveTerminalCursor(shown, video.cursorColumn, video.cursorRow, out);
}
