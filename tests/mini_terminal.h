// SPDX-License-Identifier: GPL-2.0-or-later
// A model of an 80x25 xterm for the renderer's tests: it replays what the renderer sends,
// refuses anything else, and says how what it shows differs from video memory.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/cp437.h"
#include "machine/hardware.h"
#include "platform/terminal/renderer.h"
#include "presentation/palette.h"

// Replays terminal output into a grid of cells and compares that grid with text-mode video memory.
// Feed cuts the bytes into plain characters, which go to Put, and escape sequences, which go to
// Control or OperatingSystemCommand; all of them share the cursor, the current colours and the
// error text. State carries over between Feed calls, but a sequence has to arrive whole within one
// call, since an unfinished one is not kept for the next. Afterwards Differences turns both sides
// into 24-bit colours and returns the recorded errors together with the mismatches it finds.
constexpr uint32_t Unset = 0xFFFFFFFF;
constexpr uint32_t Direct = 0x1000000;  // marks a 24-bit colour in MiniTerminal

// Enough of an 80x25 xterm to replay what the renderer sends, and to refuse anything else.
struct MiniTerminal {
  struct Cell {
    char32_t glyph = U'?';
    // Unset lies outside the 24-bit range, so a cell that was never painted in an explicit
    // background shows up as a background difference.
    uint32_t fg = Unset;  // ANSI index 0-15, or Direct | 0xRRGGBB
    uint32_t bg = Unset;
  };
  std::array<Cell, ScreenCells> cells{};
  std::map<int, uint32_t> palette;  // ANSI index to 0xRRGGBB, as redefined
  int column = 1;
  int row = 1;
  // Set after a glyph lands in the last column: the cursor stays there, and the next glyph moves
  // to the following row before it prints.
  bool pendingWrap = false;
  uint32_t fg = Unset;
  uint32_t bg = Unset;
  bool cursorVisible = true;
  uint32_t defaultBackground = Unset;  // 0xRRGGBB, as redefined
  char32_t repeatable = 0;             // the glyph just printed, for REP; 0 after anything else
  bool synchronized = false;           // between ESC [ ? 2026 h and l
  // Complaints joined by semicolons; nothing here clears them, so one bad sequence still fails a
  // later comparison.
  std::string errors;

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      // Taken and cleared before the next item is handled, so a repeat sequence sees a glyph only
      // when it follows that glyph directly.
      const char32_t printed = repeatable;
      repeatable = 0;
      if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        // A sequence cut off before its final byte is passed on with '\0', which no branch of
        // Control accepts, so it ends up as an error.
        Control(bytes.substr(i + 2, j - i - 2), j < bytes.size() ? bytes[j] : '\0', printed);
        i = j + 1;
      } else if (c == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == ']' && bytes[i + 2] == 'P') {
        // The Linux console palette form has no terminator: one hex digit of index and six of
        // colour, ten bytes with the three-byte prefix. It must be tried before the general form
        // below, which would search for a terminator.
        palette[std::stoi(std::string(bytes.substr(i + 3, 1)), nullptr, 16)] =
            static_cast<uint32_t>(std::stoul(std::string(bytes.substr(i + 4, 6)), nullptr, 16));
        i += 10;
      } else if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == ']') {
        const std::size_t end = bytes.find("\x1b\\", i);
        // Without a terminator, end is npos and the rest of the input becomes the body.
        OperatingSystemCommand(bytes.substr(i + 2, end - i - 2));
        i = end == std::string_view::npos ? bytes.size() : end + 2;
      } else if (c == '\r') {
        column = 1;
        pendingWrap = false;
        ++i;
      } else if (c == '\n') {
        // A line feed keeps the column, so starting a new line also takes a carriage return.
        if (++row > ScreenRows) errors += "scrolled;";
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        errors += "control byte;";
        ++i;
      } else {
        // The lead byte gives the length, with three bytes as the longest form handled.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        Put(Decode(bytes.substr(i, length)));
        i += length;
      }
    }
  }

  // Joins the payload bits of a UTF-8 character of one to three bytes: E2 96 88 gives 0x2000 |
  // 0x580 | 0x08 = U+2588.
  static char32_t Decode(std::string_view b) {
    auto at = [&](std::size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(b[k]));
    };
    if (b.size() == 1) return at(0);
    if (b.size() == 2) return (at(0) & 0x1F) << 6 | (at(1) & 0x3F);
    return (at(0) & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F);
  }

  void Put(char32_t glyph) {
    if (pendingWrap) {
      column = 1;
      if (++row > ScreenRows) errors += "wrapped off the screen;";
      pendingWrap = false;
    }
    repeatable = glyph;
    // Past the bottom row there is no cell to write, and the index below would run off the array.
    if (row > ScreenRows) return;
    cells[(row - 1) * ScreenColumns + column - 1] = {glyph, fg, bg};
    if (column == ScreenColumns) {
      pendingWrap = true;
    } else {
      ++column;
    }
  }

  // Splits parameters at semicolons, with an empty one read as 0: "38;2;255" gives {38, 2, 255}
  // and "" gives {0}, so element 0 exists even for an empty body. A marker such as '?' yields a
  // meaningless number, which is harmless where the whole body is matched instead.
  static std::vector<int> Numbers(std::string_view text) {
    std::vector<int> values{0};
    for (char ch : text) {
      if (ch == ';') {
        values.push_back(0);
      } else {
        values.back() = values.back() * 10 + (ch - '0');
      }
    }
    return values;
  }

  void Control(std::string_view body, char final, char32_t printed) {
    // A colour change leaves a pending wrap in force; other control sequences cancel it.
    pendingWrap = pendingWrap && final == 'm';
    // An omitted or zero count means 1.
    const int count = std::max(Numbers(body)[0], 1);
    if (body == "?25" && (final == 'h' || final == 'l')) {
      cursorVisible = final == 'h';
    } else if (body == "?2026" && (final == 'h' || final == 'l')) {
      // Equal values mean opening an update that is already open or closing one that is not.
      if (synchronized == (final == 'h')) errors += "synchronized update unbalanced;";
      synchronized = final == 'h';
    } else if (body == "3 " && final == 'q') {
    } else if (body == "2" && final == 'J') {
      // Erased cells get no colour, so a clear alone does not count as painting the background.
      cells.fill({U' ', Unset, Unset});
    } else if (final == 'b') {
      // tmux repeats only ASCII.
      if (printed == 0 || printed > 0x7E) errors += "REP after something other than ASCII;";
      // Put makes the glyph repeatable again, so a second repeat may follow directly.
      for (int n = 0; n < count && printed != 0; ++n) Put(printed);
    } else if (final == 'H') {
      auto v = Numbers(body);
      row = std::max(v[0], 1);
      column = v.size() > 1 ? std::max(v[1], 1) : 1;
    } else if (final == 'A' || final == 'B') {
      row += final == 'B' ? count : -count;
      if (row < 1 || row > ScreenRows) errors += "moved off the screen;";
    } else if (final == 'C') {
      // Sideways moves stop at the screen edge without complaint, unlike vertical ones, which are
      // errors.
      column = std::min(column + count, ScreenColumns);
    } else if (final == 'D') {
      column = std::max(column - count, 1);
    } else if (final == 'G') {
      column = count;
    } else if (final == 'm') {
      // A reset counts only when it stands alone; a 0 among other parameters is an error.
      // Backgrounds by index stop at 7, matching the three background bits that Differences reads.
      auto v = Numbers(body);
      for (std::size_t k = 0; k < v.size(); ++k) {
        const int p = v[k];
        if (p == 0 && v.size() == 1)
          fg = bg = Unset;
        else if (p >= 30 && p <= 37)
          fg = p - 30;
        else if (p >= 90 && p <= 97)
          fg = p - 90 + 8;
        else if (p >= 40 && p <= 47)
          bg = p - 40;
        else if ((p == 38 || p == 48) && k + 4 < v.size() && v[k + 1] == 2) {
          (p == 38 ? fg : bg) = Direct | v[k + 2] << 16 | v[k + 3] << 8 | v[k + 4];
          // Steps over the parameters just used: 38;2;255;128;0 sets fg to Direct | 0xFF8000, and
          // the 2 and the channels must not be read as codes of their own.
          k += 4;
        } else {
          errors += "SGR " + std::to_string(p) + ";";
        }
      }
    } else {
      errors += "CSI " + std::string(body) + final + ";";
    }
  }

  // An X colour name rgb:R/G/B with one or two hex digits a channel, one digit scaled
  // (a is aa).
  bool ParseColorName(std::string_view name, uint32_t& rgb, std::size_t& used) {
    if (name.substr(0, 4) != "rgb:") return false;
    std::size_t at = 4;
    rgb = 0;
    for (int channel = 0; channel < 3; ++channel) {
      if (channel > 0 && (at >= name.size() || name[at++] != '/')) return false;
      std::size_t digits = 0;
      unsigned value = 0;
      while (at < name.size() && std::isxdigit(static_cast<unsigned char>(name[at]))) {
        value =
            value * 16 + static_cast<unsigned>(std::stoi(std::string(1, name[at++]), nullptr, 16));
        ++digits;
      }
      // Doubles the digit: a is 10, and 10 * 17 = 170 = 0xAA.
      if (digits == 1) value *= 17;
      if (digits < 1 || digits > 2) return false;
      rgb = rgb << 8 | value;
    }
    // Lets the caller see whether text follows the colour; "rgb:ff/80/0" uses 11 characters and
    // gives 0xFF8000.
    used = at;
    return true;
  }

  void OperatingSystemCommand(std::string_view body) {
    uint32_t rgb = 0;
    std::size_t used = 0;
    if (body.substr(0, 3) == "11;") {
      if (ParseColorName(body.substr(3), rgb, used) && used == body.size() - 3) {
        defaultBackground = rgb;
      } else {
        errors += "OSC " + std::string(body) + ";";
      }
      return;
    }
    if (body.substr(0, 2) != "4;") {
      errors += "OSC " + std::string(body) + ";";
      return;
    }
    // 4;index;colour[;index;colour...]
    std::string_view rest = body.substr(2);
    // Pairs are applied as they are read, so those before a malformed one stay in effect.
    while (!rest.empty()) {
      const std::size_t semicolon = rest.find(';');
      const int index = std::atoi(std::string(rest.substr(0, semicolon)).c_str());
      if (semicolon == std::string_view::npos ||
          !ParseColorName(rest.substr(semicolon + 1), rgb, used)) {
        errors += "OSC 4 " + std::string(rest) + ";";
        return;
      }
      palette[index] = rgb;
      // Drops index, semicolon, colour and the separator after it. For a lone "1;rgb:00/00/aa"
      // that is 15 of 14 characters, hence the min.
      rest.remove_prefix(std::min(rest.size(), semicolon + 1 + used + 1));
    }
  }
};

// Looks the colour up through the current DAC, so a palette change alters what is expected of a
// cell even when its attribute stays the same.
inline uint32_t Rgb(const VideoState& video, int color) {
  return DacRgb(video.dac[TextColorEntry[color]]);
}

// The colour a person sees for an MiniTerminal colour.
inline uint32_t Seen(const MiniTerminal& terminal, uint32_t key) {
  // Has to come first: Unset also has the Direct bit set and would otherwise read as white.
  if (key == Unset) return Unset;
  if (key & Direct) return key & 0xFFFFFF;
  auto it = terminal.palette.find(static_cast<int>(key));
  // An index used before it was redefined has no known colour and matches nothing.
  return it == terminal.palette.end() ? Unset : it->second;
}

// What differs between what the terminal shows and what video memory holds, as a person
// sees it: a cell that shows only its background (a blank, or text in the colour of its
// background) may hold any glyph that looks so. Empty when the two agree.
inline std::string Differences(const MiniTerminal& terminal, const VideoState& video) {
  std::string found = terminal.errors;
  if (terminal.synchronized) found += "synchronized update left open;";
  // Stops once the report is long enough to read, so a wholly wrong screen does not flood the
  // output.
  for (int i = 0; i < ScreenCells && found.size() < 400; ++i) {
    const auto& cell = terminal.cells[i];
    const uint8_t ch = video.memory[i * 2];
    const uint8_t attribute = video.memory[i * 2 + 1];
    const std::string where =
        "(" + std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1) + ")";
    // Attribute 0x1F is colour 15 on background 1; bit 7 is left out.
    const uint32_t bg = Rgb(video, (attribute >> 4) & 7);
    const uint32_t fg = Rgb(video, attribute & 15);
    if (Seen(terminal, cell.bg) != bg) found += "bg at " + where + ";";
    const bool backgroundOnly = ch == 0 || ch == ' ' || ch == 0xFF || fg == bg;
    const bool shownBackgroundOnly = cell.glyph == U' ' || cell.glyph == U'\u00a0' ||
                                     Seen(terminal, cell.fg) == Seen(terminal, cell.bg);
    if (backgroundOnly) {
      if (!shownBackgroundOnly) found += "glyph shows at " + where + ";";
      // With no visible glyph, the foreground colour makes no difference to a viewer.
      continue;
    }
    if (cell.glyph != Cp437Glyphs[ch]) found += "glyph at " + where + ";";
    if (Seen(terminal, cell.fg) != fg) found += "fg at " + where + ";";
  }
  // Bit 0x2000 of the cursor shape hides the cursor, and a hidden cursor may be anywhere.
  const bool visible = (video.cursorShape & 0x2000) == 0;
  if (terminal.cursorVisible != visible) found += "cursor visibility;";
  // A pending wrap reads as column 80 too, but the next glyph would land elsewhere, so it counts
  // as a wrong position.
  if (visible && (terminal.column != video.cursorColumn || terminal.row != video.cursorRow ||
                  terminal.pendingWrap)) {
    found += "cursor position;";
  }
  return found;
}

// A screen of spaces in colour 7 on 0 with the cursor hidden, so a test that starts from it need
// not place the cursor.
inline VideoState BlankVideo() {
  VideoState video;
  for (int i = 0; i < ScreenCells; ++i) {
    video.memory[i * 2] = ' ';
    video.memory[i * 2 + 1] = 0x07;
  }
  video.dac = StandardDac();
  video.cursorShape = 0x2000;
  return video;
}

// Column and row count from 1 and are not checked: (2, 1) is cell 1, bytes 2 and 3.
inline void Poke(VideoState& video, int column, int row, uint8_t ch, uint8_t attribute) {
  const int i = (row - 1) * ScreenColumns + column - 1;
  video.memory[i * 2] = ch;
  video.memory[i * 2 + 1] = attribute;
}
