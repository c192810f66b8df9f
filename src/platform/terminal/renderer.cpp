// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "machine/cp437.h"
#include "machine/vga_text.h"

namespace {

// The terminal's colour order has red as 1, the adapter's has blue as 1.
constexpr int AnsiIndex(int color) {
  return (color & 0b1010) | ((color & 1) << 2) | ((color >> 2) & 1);
}
static_assert(AnsiIndex(1) == 4 && AnsiIndex(4) == 1 && AnsiIndex(6) == 3 && AnsiIndex(9) == 12);

// Codes that show nothing but their background.
constexpr bool IsBlank(unsigned code) {
  return code == 0x00 || code == 0x20 || code == 0xFF;
}

// More changed cells than this and the cursor is hidden while they are drawn.
constexpr int HideCursorAbove = 8;

constexpr char SynchronizedStart[] = "\x1b[?2026h";
constexpr char SynchronizedEnd[] = "\x1b[?2026l";

void AppendNumber(std::string& out, unsigned value) {
  char buffer[12];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

int Digits(unsigned value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

void AppendHex(std::string& out, unsigned value, int digits) {
  constexpr char Hex[] = "0123456789abcdef";
  if (digits == 2) out += Hex[(value >> 4) & 15];
  out += Hex[value & 15];
}

// An X colour name rgb:R/G/B: one hex digit a channel is scaled (a means aa), so it is exact only
// when both digits of every channel are the same; otherwise two.
void AppendColorName(std::string& out, uint32_t rgb) {
  const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const bool short_ = r % 17 == 0 && g % 17 == 0 && b % 17 == 0;
  const int digits = short_ ? 1 : 2;
  out.append("rgb:");
  AppendHex(out, short_ ? r / 17 : r, digits);
  out += '/';
  AppendHex(out, short_ ? g / 17 : g, digits);
  out += '/';
  AppendHex(out, short_ ? b / 17 : b, digits);
}

// A cell as it is to look. One that shows only its background (a blank, or text in the
// colour of its background) is drawn as a space, and its foreground does not matter.
struct WantedCell {
  uint8_t glyph;
  uint32_t fg;  // UnknownColor when it does not matter
  uint32_t bg;
};

WantedCell Wanted(const VideoState& video, ColorPath path, int index,
                  const std::array<uint32_t, 16>& rgb) {
  const uint8_t ch = video.memory[index * 2];
  const uint8_t attribute = video.memory[index * 2 + 1];
  const int fg = ForegroundColor(attribute);
  const int bg = BackgroundColor(attribute);
  WantedCell cell{ch == 0x00 ? uint8_t{0x20} : ch, static_cast<uint32_t>(fg),
                  static_cast<uint32_t>(bg)};
  if (path == ColorPath::TrueColor) {
    cell.fg = rgb[fg];
    cell.bg = rgb[bg];
  }
  if (IsBlank(ch) || cell.fg == cell.bg) {
    if (!IsBlank(ch)) cell.glyph = 0x20;
    cell.fg = ShownScreen::UnknownColor;
  }
  return cell;
}

bool ShowsOnlyBackground(const ShownScreen::Cell& cell) {
  return (cell.glyph != ShownScreen::UnknownGlyph && IsBlank(cell.glyph)) || cell.fg == cell.bg;
}

bool Matches(const ShownScreen::Cell& shown, const WantedCell& wanted) {
  if (wanted.fg == ShownScreen::UnknownColor)
    return shown.bg == wanted.bg && ShowsOnlyBackground(shown);
  return shown.glyph == wanted.glyph && shown.fg == wanted.fg && shown.bg == wanted.bg;
}

// Whether drawing the cell changes what it shows, not only its colours.
bool ShowsNewGlyph(const ShownScreen::Cell& shown, const WantedCell& wanted) {
  if (wanted.fg == ShownScreen::UnknownColor) return !ShowsOnlyBackground(shown);
  return shown.glyph != wanted.glyph;
}

bool SgrFits(const ShownScreen& shown, const WantedCell& cell) {
  return shown.sgrBg == cell.bg && (cell.fg == ShownScreen::UnknownColor || shown.sgrFg == cell.fg);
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

// fg UnknownColor: only the background is set.
void SetColors(ShownScreen& shown, ColorPath path, uint32_t fgKey, uint32_t bgKey,
               std::string& out) {
  const bool fg = fgKey != ShownScreen::UnknownColor && shown.sgrFg != fgKey;
  const bool bg = shown.sgrBg != bgKey;
  if (!fg && !bg) return;
  out.append("\x1b[");
  if (fg) AppendColor(out, path, false, fgKey);
  if (fg && bg) out += ';';
  if (bg) AppendColor(out, path, true, bgKey);
  out += 'm';
  if (fg) shown.sgrFg = fgKey;
  if (bg) shown.sgrBg = bgKey;
}

using TextRgb = std::array<uint32_t, 16>;
using ColorsInUse = std::array<bool, 16>;

// Palette entries that some cell shows. The terminal's own background is left alone: the
// rows and columns around the screen keep the terminal's colours.
ColorsInUse InUse(const VideoState& video) {
  ColorsInUse used{};
  for (int i = 0; i < ScreenCells; ++i) {
    const uint8_t attribute = video.memory[i * 2 + 1];
    used[BackgroundColor(attribute)] = true;
    if (!IsBlank(video.memory[i * 2])) used[ForegroundColor(attribute)] = true;
  }
  return used;
}

// Sends the entries that changed and that cells on screen use; the others wait until
// cells that use them are drawn.
void AppendPalette(const TextRgb& rgb, const ColorsInUse& used, ColorPath path, ShownScreen& shown,
                   std::string& out) {
  int entries = 0;
  for (int color = 0; color < 16; ++color) {
    if (!used[color] || shown.palette[color] == rgb[color]) continue;
    const uint32_t value = rgb[color];
    const int ansi = AnsiIndex(color);
    if (path == ColorPath::LinuxPalette) {
      out.append("\x1b]P");
      AppendHex(out, static_cast<unsigned>(ansi), 1);
      AppendHex(out, value >> 16, 2);
      AppendHex(out, value >> 8, 2);
      AppendHex(out, value, 2);
    } else {
      // One OSC 4 holds as many entries as changed, up to what every terminal reads.
      if (entries > 0 && entries % MostColorsPerSequence == 0) out.append("\x1b\\");
      out.append(entries % MostColorsPerSequence != 0 ? ";" : "\x1b]4;");
      ++entries;
      AppendNumber(out, static_cast<unsigned>(ansi));
      out += ';';
      AppendColorName(out, value);
    }
    shown.palette[color] = value;
  }
  if (entries > 0) out.append("\x1b\\");
}

// A blank screen in colour 0: nothing on it is worth keeping.
bool IsEmptyScreen(const VideoState& video) {
  return ScreenShowsNothing(video) && BackgroundColor(video.memory[1]) == 0;
}

void AppendControl(std::string& out, unsigned count, char final) {
  out.append("\x1b[");
  if (count != 1) AppendNumber(out, count);
  out += final;
}

// The horizontal part of a cursor move within a row, from a known column (81: after the
// last one, where only absolute moves are safe).
void AppendColumnMove(int from, int to, std::string& out) {
  if (from == to) return;
  if (to == 1) {
    out += '\r';
    return;
  }
  std::string best;
  AppendControl(best, static_cast<unsigned>(to), 'G');
  if (from <= ScreenColumns) {
    std::string relative;
    AppendControl(relative, static_cast<unsigned>(to > from ? to - from : from - to),
                  to > from ? 'C' : 'D');
    if (relative.size() < best.size()) best = relative;
  }
  out.append(best);
}

void AppendRowMove(int from, int to, std::string& out) {
  const int down = to - from;
  if (down > 0 && down <= 3) {
    out.append(static_cast<std::size_t>(down), '\n');  // no output processing: LF only
  } else if (down != 0) {
    AppendControl(out, static_cast<unsigned>(down > 0 ? down : -down), down > 0 ? 'B' : 'A');
  }
}

using WantedScreen = std::array<WantedCell, ScreenCells>;
using CellFlags = std::array<bool, ScreenCells>;

// A changed cell in the order it is to be drawn, with the colours it is drawn in.
struct DrawStep {
  int index;
  uint32_t fg;  // UnknownColor: any
  uint32_t bg;
};

// Draws the steps in their order, filling short gaps instead of jumping over them and
// repeating runs of one glyph where the terminal takes that.
class CellPainter {
 public:
  CellPainter(const WantedScreen& wanted, CellFlags remaining, const TerminalFeatures& features,
              ShownScreen& shown, std::string& out)
      : wanted_(wanted), remaining_(remaining), features_(features), shown_(shown), out_(out) {}

  void Paint(const std::vector<DrawStep>& steps) {
    for (const DrawStep& step : steps) {
      if (!remaining_[step.index]) continue;
      if (!SgrFits(shown_, wanted_[step.index]))
        SetColors(shown_, features_.path, step.fg, step.bg, out_);
      GoTo(step.index);
      DrawRun(step.index);
    }
  }

 private:
  // Cells that may be drawn with the colours set now: a changed one is then done, an
  // unchanged one is drawn again as it is.
  bool Drawable(int i) const {
    return SgrFits(shown_, wanted_[i]) && (remaining_[i] || Matches(shown_.cells[i], wanted_[i]));
  }

  void Draw(int i) {
    shown_.cells[i] = {wanted_[i].glyph, shown_.sgrFg, shown_.sgrBg};
    remaining_[i] = false;
  }

  void GoTo(int index) {
    const int column = index % ScreenColumns + 1;
    const int row = index / ScreenColumns + 1;
    const int fromColumn = shown_.column;
    const bool sameRow = shown_.row == row;
    scratch_.clear();
    MoveTerminalCursor(shown_, column, row, scratch_);
    if (scratch_.empty()) return;
    // Drawing the cells in between costs only the unchanged ones: the changed ones are
    // drawn sooner or later anyway. A changed cell in other colours is crossed with a
    // space and drawn in its own colours later in the frame.
    if (sameRow && fromColumn < column) {
      const int gapStart = index - (column - fromColumn);
      std::size_t extra = 0;
      bool crossesLater = false;
      bool fill = true;
      for (int k = gapStart; k < index && fill; ++k) {
        if (Drawable(k)) {
          if (!remaining_[k]) extra += Cp437Utf8(wanted_[k].glyph).size();
        } else {
          fill = remaining_[k];
          crossesLater = true;
          ++extra;
        }
      }
      if (fill && (extra < scratch_.size() || (extra == scratch_.size() && !crossesLater))) {
        for (int k = gapStart; k < index; ++k) {
          if (Drawable(k)) {
            out_.append(Cp437Utf8(wanted_[k].glyph));
            Draw(k);
          } else {
            out_ += ' ';
            shown_.cells[k] = {0x20, shown_.sgrFg, shown_.sgrBg};
          }
        }
        return;
      }
    }
    out_.append(scratch_);
  }

  void DrawRun(int index) {
    const int column = index % ScreenColumns + 1;
    const std::string_view glyph = Cp437Utf8(wanted_[index].glyph);
    out_.append(glyph);
    Draw(index);
    int last = index;
    // Only a one-byte glyph: tmux repeats nothing else, and for a short run of a longer
    // one the sequence would not pay anyway.
    if (features_.repeat && glyph.size() == 1) {
      const int rowEnd = index - column + 1 + ScreenColumns;
      for (int k = index + 1; k < rowEnd && wanted_[k].glyph == wanted_[index].glyph && Drawable(k);
           ++k) {
        if (remaining_[k]) last = k;
      }
      const auto copies = static_cast<unsigned>(last - index);
      if (copies > 0 && 3 + static_cast<unsigned>(Digits(copies)) < copies) {
        out_.append("\x1b[");
        AppendNumber(out_, copies);
        out_ += 'b';
        for (int k = index + 1; k <= last; ++k) Draw(k);
      } else {
        last = index;
      }
    }
    // 81: past the last column, where the terminal may wait to wrap; the next cell moves.
    shown_.column = last % ScreenColumns + 2;
    shown_.row = index / ScreenColumns + 1;
  }

  const WantedScreen& wanted_;
  CellFlags remaining_;
  const TerminalFeatures& features_;
  ShownScreen& shown_;
  std::string& out_;
  std::string scratch_;
};

// In screen order, colours changed where the next cell needs others.
std::vector<DrawStep> InScreenOrder(const WantedScreen& wanted, const CellFlags& dirty) {
  std::vector<DrawStep> steps;
  for (int i = 0; i < ScreenCells; ++i) {
    if (dirty[i]) steps.push_back({i, wanted[i].fg, wanted[i].bg});
  }
  return steps;
}

// One colour at a time: a fade step changes the colour of every cell, and one colour
// sequence per colour with jumps in between beats one per run of cells. A cell that
// shows only its background goes with a neighbour that has the same one.
std::vector<DrawStep> ByColor(const WantedScreen& wanted, const CellFlags& dirty) {
  std::vector<DrawStep> steps;
  for (int i = 0; i < ScreenCells; ++i) {
    if (!dirty[i]) continue;
    uint32_t fg = wanted[i].fg;
    const uint32_t bg = wanted[i].bg;
    if (fg == ShownScreen::UnknownColor) {
      const int rowStart = i - i % ScreenColumns;
      for (int d = 1; d < ScreenColumns && fg == ShownScreen::UnknownColor; ++d) {
        for (int k : {i - d, i + d}) {
          if (k >= rowStart && k < rowStart + ScreenColumns && dirty[k] && wanted[k].bg == bg &&
              wanted[k].fg != ShownScreen::UnknownColor) {
            fg = wanted[k].fg;
            break;
          }
        }
      }
    }
    steps.push_back({i, fg, bg});
  }
  // Any-foreground cells first within their background: they need no foreground set.
  auto key = [](const DrawStep& s) {
    return s.fg == ShownScreen::UnknownColor ? uint64_t{0} : uint64_t{s.fg} + 1;
  };
  std::stable_sort(steps.begin(), steps.end(), [&](const DrawStep& a, const DrawStep& b) {
    if (a.bg != b.bg) return a.bg < b.bg;
    return key(a) < key(b);
  });
  return steps;
}

}  // namespace

std::string TooSmallLine(int columns, int rows, bool insideTmux) {
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  // One row short is what tmux's status line takes; a line this long fits 80 columns.
  if (insideTmux && rows == FewestRows - 1 && columns >= ScreenColumns)
    return "need 80x24, have " + size + ": tmux set status off, or a taller pane; Ctrl-C quits";
  const std::string wordings[] = {
      "appgen needs an 80x24 terminal; this one is " + size + " (Ctrl-C quits)",
      "need 80x24, have " + size + "; Ctrl-C quits",
      "need 80x24, have " + size,
      "need 80x24",
      "80x24",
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
  shown.palette.fill(ShownScreen::UnknownColor);
  shown.column = 0;
  shown.row = 0;
  shown.sgrFg = ShownScreen::UnknownColor;
  shown.sgrBg = ShownScreen::UnknownColor;
  shown.cursorVisible = -1;
  shown.cursorStyleSent = false;
}

// The shortest of an absolute move and the relative ones.
void MoveTerminalCursor(ShownScreen& shown, int column, int row, std::string& out) {
  const bool known = shown.row > 0;
  if (known && shown.row == row && shown.column == column) return;
  std::string best = "\x1b[";
  if (row > 1 || column > 1) AppendNumber(best, static_cast<unsigned>(row));
  if (column > 1) {
    best += ';';
    AppendNumber(best, static_cast<unsigned>(column));
  }
  best += 'H';
  if (known) {
    std::string relative;
    AppendRowMove(shown.row, row, relative);
    AppendColumnMove(shown.column, column, relative);
    if (relative.size() < best.size()) best = relative;
  }
  out.append(best);
  shown.column = column;
  shown.row = row;
}

void RenderFrame(const VideoState& video, const TerminalFeatures& features, ShownScreen& shown,
                 std::string& out) {
  const ColorPath path = features.path;
  const std::size_t frameStart = out.size();
  TextRgb rgb{};
  const TextColorDac colors = TextColors(video.dac);
  for (std::size_t color = 0; color < colors.size(); ++color) rgb[color] = DacRgb(colors[color]);

  WantedScreen wanted;
  CellFlags dirty;
  int dirtyCount = 0;
  // Rows the terminal does not have are never drawn: nothing may scroll.
  const int shownCells = std::clamp(features.rows, 1, ScreenRows) * ScreenColumns;
  for (int i = 0; i < ScreenCells; ++i) {
    wanted[i] = Wanted(video, path, i, rgb);
    dirty[i] = i < shownCells && !Matches(shown.cells[i], wanted[i]);
    dirtyCount += dirty[i];
  }
  const bool cursorWanted =
      (video.cursorShape & CursorHiddenBit) == 0 && video.cursorRow <= features.rows;
  const bool hideWhileDrawing = dirtyCount > HideCursorAbove && shown.cursorVisible != 0;
  if (hideWhileDrawing) {
    out.append("\x1b[?25l");
    shown.cursorVisible = 0;
  }

  const std::size_t beforePalette = out.size();
  if (path != ColorPath::TrueColor) AppendPalette(rgb, InUse(video), path, shown, out);
  const bool paletteSent = out.size() != beforePalette;
  const std::size_t afterPalette = out.size();

  if (dirtyCount > 0) {
    // Cells that show something new go first, cells that only change colour after them:
    // over a slow link a typed character shows while a fade step is still on its way.
    CellFlags newContent;
    for (int i = 0; i < ScreenCells; ++i)
      newContent[i] = dirty[i] && ShowsNewGlyph(shown.cells[i], wanted[i]);
    auto contentFirst = [&](std::vector<DrawStep> steps) {
      std::stable_partition(steps.begin(), steps.end(),
                            [&](const DrawStep& step) { return newContent[step.index]; });
      return steps;
    };
    // Both orders are cheap to try; the shorter goes out.
    ShownScreen inOrder = shown;
    std::string inOrderOut;
    CellPainter(wanted, dirty, features, inOrder, inOrderOut)
        .Paint(contentFirst(InScreenOrder(wanted, dirty)));
    std::string byColorOut;
    CellPainter(wanted, dirty, features, shown, byColorOut)
        .Paint(contentFirst(ByColor(wanted, dirty)));
    if (inOrderOut.size() < byColorOut.size()) {
      shown = inOrder;
      out.append(inOrderOut);
    } else {
      out.append(byColorOut);
    }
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
  // Terminals that take it show the frame all at once, never half drawn.
  if (features.synchronized && out.size() > frameStart) {
    out.insert(frameStart, SynchronizedStart);
    out.append(SynchronizedEnd);
  }
}

void RenderFrame(const VideoState& video, ColorPath path, ShownScreen& shown, std::string& out) {
  RenderFrame(video, TerminalFeatures{path}, shown, out);
}

void LeaveScreen(const VideoState& video, const TerminalFeatures& features, ShownScreen& shown,
                 std::string& out) {
  const ColorPath path = features.path;
  if (IsEmptyScreen(video)) {
    // Cleared in the terminal's own colours, so it looks as it did before we started.
    out.append(ClearTerminal);
    shown.column = shown.row = 1;
  } else if (path == ColorPath::Palette) {
    // The screen that stays is drawn once more in fixed colours: the terminal gets its
    // own palette back right after, and the screen must not change colour then.
    ForgetShownScreen(shown);
    TerminalFeatures fixed = features;
    fixed.path = ColorPath::TrueColor;
    fixed.synchronized = false;
    RenderFrame(video, fixed, shown, out);
    out.append("\x1b[0m");
  } else {
    out.append("\x1b[0m");
  }
  shown.sgrFg = shown.sgrBg = ShownScreen::UnknownColor;
  MoveTerminalCursor(shown, video.cursorColumn, std::min(video.cursorRow, features.rows), out);
}
