// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>

#include "machine/cp437.h"
#include "presentation/screen.h"

namespace {

// Replays the renderer's bytes through a small terminal emulator and compares the outcome with
// video memory, cell by cell and colour by colour. A test changes a VideoState, Renderer::Frame
// turns it into bytes and feeds them to its MiniTerminal, and Differences brings both sides to
// glyphs and 0xRRGGBB values. The renderer's record of what is shown and the emulated terminal
// carry over from frame to frame, so they have to start and be reset together. Problems are
// gathered as text, and an empty string means agreement. The later tests check exact byte strings,
// the way the screen is left, and the choices made from the environment.
constexpr uint32_t Unset = 0xFFFFFFFF;
// The bit lies just above the 24 colour bits, so direct colour 0x000004 cannot be mistaken for
// ANSI index 4.
constexpr uint32_t Direct = 0x1000000;  // marks a 24-bit colour in MiniTerminal

// Enough of an 80x25 xterm to replay what the renderer sends, and to refuse anything else.
struct MiniTerminal {
  struct Cell {
    char32_t glyph = U'?';
    uint32_t fg = Unset;  // ANSI index 0-15, or Direct | 0xRRGGBB
    uint32_t bg = Unset;
  };
  // Row by row from index 0, while column and row below count from 1 as the terminal's own
  // sequences do.
  std::array<Cell, ScreenCells> cells{};
  std::map<int, uint32_t> palette;  // ANSI index to 0xRRGGBB, as redefined
  int column = 1;
  int row = 1;
  // Set after a glyph lands in column 80: the cursor stays there, and the wrap happens when the
  // next glyph comes. This is what lets the bottom right cell be written without scrolling.
  bool pendingWrap = false;
  uint32_t fg = Unset;
  uint32_t bg = Unset;
  bool cursorVisible = true;
  uint32_t defaultBackground = Unset;  // 0xRRGGBB, as redefined
  // Grows with each refused sequence and is not emptied by Feed, so an error from an early frame
  // still fails a later comparison.
  std::string errors;

  // No partial sequence is kept between calls, so a call must bring whole sequences. Frame does
  // this by feeding a complete frame at once.
  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        // A sequence with no final byte is passed on with '\0', which matches no known command and
        // so ends up in errors.
        Control(bytes.substr(i + 2, j - i - 2), j < bytes.size() ? bytes[j] : '\0');
        i = j + 1;
      } else if (c == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == ']' && bytes[i + 2] == 'P') {
        // The Linux console form has no terminator: ESC ] P, one hex digit for the index and six
        // for the colour, ten bytes in all. It must be tried before the general ESC ] branch,
        // which would search for a terminator and swallow what follows.
        palette[std::stoi(std::string(bytes.substr(i + 3, 1)), nullptr, 16)] =
            static_cast<uint32_t>(std::stoul(std::string(bytes.substr(i + 4, 6)), nullptr, 16));
        i += 10;
      } else if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == ']') {
        // With no terminator, the body is the rest of the input and nothing is left to read after
        // it.
        const std::size_t end = bytes.find("\x1b\\", i);
        OperatingSystemCommand(bytes.substr(i + 2, end - i - 2));
        i = end == std::string_view::npos ? bytes.size() : end + 2;
      } else if (c == '\r') {
        column = 1;
        pendingWrap = false;
        ++i;
      } else if (c == '\n') {
        // Moves down and keeps the column, as a raw line feed does. Going below the last row is an
        // error because a real terminal would scroll the picture away.
        if (++row > ScreenRows) errors += "scrolled;";
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        errors += "control byte;";
        ++i;
      } else {
        // The lead byte gives the length. Three bytes are the longest form handled, enough for box
        // drawing such as U+2554.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        Put(Decode(bytes.substr(i, length)));
        i += length;
      }
    }
  }

  // Joins the payload bits of one UTF-8 character: E2 95 94 gives 0x2000 | 0x540 | 0x14 = 0x2554.
  // The input is taken to be well formed.
  static char32_t Decode(std::string_view b) {
    auto at = [&](std::size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(b[k]));
    };
    if (b.size() == 1) return at(0);
    if (b.size() == 2) return (at(0) & 0x1F) << 6 | (at(1) & 0x3F);
    return (at(0) & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F);
  }

  void Put(char32_t glyph) {
    // A wrap left over from column 80 is carried out first, so the glyph lands in column 1 of the
    // next row.
    if (pendingWrap) {
      column = 1;
      if (++row > ScreenRows) errors += "wrapped off the screen;";
      pendingWrap = false;
    }
    // Keeps the index below inside cells once the cursor has left the screen; the error is already
    // noted.
    if (row > ScreenRows) return;
    cells[(row - 1) * ScreenColumns + column - 1] = {glyph, fg, bg};
    if (column == ScreenColumns) {
      pendingWrap = true;
    } else {
      ++column;
    }
  }

  // Starts with one zero, so an empty body gives {0} and callers may read the first value
  // unchecked. "12;40" gives {12, 40} and "5;" gives {5, 0}. Anything but digits and semicolons
  // must be kept out by the caller.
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

  // Carries out one CSI sequence, given its parameters and final byte. The cursor style "3 q" is
  // accepted without leaving a trace; a sequence not known here is an error, even if a real
  // terminal would ignore it.
  void Control(std::string_view body, char final) {
    // A colour change leaves a waiting wrap in place; the other sequences cancel it.
    pendingWrap = pendingWrap && final == 'm';
    if (body == "?25" && (final == 'h' || final == 'l')) {
      cursorVisible = final == 'h';
    } else if (body == "3 " && final == 'q') {
    } else if (body == "2" && final == 'J') {
      // Cleared cells get Unset colours, which sets them apart from blanks painted in a colour.
      // The LeaveScreen test relies on that. The cursor does not move.
      cells.fill({U' ', Unset, Unset});
    } else if (final == 'H') {
      auto v = Numbers(body);
      // A missing or zero coordinate counts as 1, so a bare ESC [ H goes to the top left corner.
      row = std::max(v[0], 1);
      column = v.size() > 1 ? std::max(v[1], 1) : 1;
    } else if (final == 'C') {
      column = std::min(column + std::max(Numbers(body)[0], 1), ScreenColumns);
    } else if (final == 'G') {
      column = std::max(Numbers(body)[0], 1);
    } else if (final == 'm') {
      auto v = Numbers(body);
      // "93;44" sets fg to 93 - 90 + 8 = 11 and bg to 4. Bright backgrounds, 100 to 107, have no
      // branch and are reported. A reset is accepted only on its own, not inside a longer list.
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
          // Steps over the 2 and the three components, which would otherwise be read as codes of
          // their own.
          k += 4;
        } else {
          errors += "SGR " + std::to_string(p) + ";";
        }
      }
    } else {
      errors += "CSI " + std::string(body) + final + ";";
    }
  }

  void OperatingSystemCommand(std::string_view body) {
    unsigned r = 0, g = 0, b = 0;
    // The text is copied to a string first because sscanf needs a terminating zero. The result 3
    // means that all three components were read.
    if (std::sscanf(std::string(body).c_str(), "11;rgb:%2x/%2x/%2x", &r, &g, &b) == 3) {
      defaultBackground = r << 16 | g << 8 | b;
      return;
    }
    if (body.substr(0, 2) != "4;") {
      errors += "OSC " + std::string(body) + ";";
      return;
    }
    // 4;index;rgb:rr/gg/bb[;index;rgb:rr/gg/bb...]
    std::string rest(body.substr(2));
    // Takes one index and colour per round. For "0;rgb:00/00/00;4;rgb:00/00/aa" the first round
    // uses 14 characters, then drops the semicolon and leaves "4;rgb:00/00/aa".
    while (!rest.empty()) {
      int index = 0;
      unsigned r = 0, g = 0, b = 0;
      int used = 0;
      // %n stores how many characters were read but does not count in the result, so four is a
      // full match.
      if (std::sscanf(rest.c_str(), "%d;rgb:%2x/%2x/%2x%n", &index, &r, &g, &b, &used) != 4) {
        errors += "OSC 4 " + rest + ";";
        return;
      }
      palette[index] = r << 16 | g << 8 | b;
      rest.erase(0, static_cast<std::size_t>(used));
      if (!rest.empty() && rest[0] == ';') rest.erase(0, 1);
    }
  }
};

constexpr int AnsiOf(int color) {
  return (color & 0b1010) | ((color & 1) << 2) | ((color >> 2) & 1);
}

// The expected colour of a text colour number. The number goes through TextColorEntry first, as it
// is not itself an index into the DAC.
uint32_t Rgb(const VideoState& video, int color) {
  return DacRgb(video.dac[TextColorEntry[color]]);
}

// The colour a person sees for an MiniTerminal colour.
uint32_t Seen(const MiniTerminal& terminal, uint32_t key) {
  // Must come before the Direct test: Unset has every bit set and would otherwise pass for white.
  if (key == Unset) return Unset;
  if (key & Direct) return key & 0xFFFFFF;
  auto it = terminal.palette.find(static_cast<int>(key));
  // An index whose colour was not redefined gives Unset, which matches no real colour, so cells
  // drawn before their palette entry was sent are caught.
  return it == terminal.palette.end() ? Unset : it->second;
}

// What differs between what the terminal shows and what video memory holds; empty when
// the two agree.
std::string Differences(const MiniTerminal& terminal, const VideoState& video) {
  // Begins with the emulator's own errors, so a refused sequence fails the test even when the
  // picture is right.
  std::string found = terminal.errors;
  // Stops looking at cells once the report reaches 400 characters, to keep failures readable.
  for (int i = 0; i < ScreenCells && found.size() < 400; ++i) {
    const auto& cell = terminal.cells[i];
    const uint8_t ch = video.memory[i * 2];
    const uint8_t attribute = video.memory[i * 2 + 1];
    const std::string where =
        "(" + std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1) + ")";
    if (cell.glyph != Cp437Glyphs[ch]) found += "glyph at " + where + ";";
    // Bit 7 is masked off, so attributes 0x1E and 0x9E both ask for background 1.
    if (Seen(terminal, cell.bg) != Rgb(video, (attribute >> 4) & 7))
      found += "bg at " + where + ";";
    // Codes 0, space and 0xFF draw nothing, so their foreground may differ without anyone seeing
    // it.
    const bool blank = ch == 0 || ch == ' ' || ch == 0xFF;
    if (!blank && Seen(terminal, cell.fg) != Rgb(video, attribute & 15))
      found += "fg at " + where + ";";
  }
  // Bit 0x2000 of the shape hides the cursor, and the position of a hidden cursor is not compared.
  const bool visible = (video.cursorShape & 0x2000) == 0;
  if (terminal.cursorVisible != visible) found += "cursor visibility;";
  // A waiting wrap counts as a wrong position even in the right column: a visible cursor at column
  // 80 has to be put there by a move, not left there by printing.
  if (visible && (terminal.column != video.cursorColumn || terminal.row != video.cursorRow ||
                  terminal.pendingWrap)) {
    found += "cursor position;";
  }
  return found;
}

// The common starting point: grey on black spaces, standard colours and a hidden cursor.
VideoState BlankVideo() {
  VideoState video;
  for (int i = 0; i < ScreenCells; ++i) {
    video.memory[i * 2] = ' ';
    video.memory[i * 2 + 1] = 0x07;
  }
  video.dac = StandardDac();
  video.cursorShape = 0x2000;
  return video;
}

// Column and row count from 1 and are not checked. (40, 12) is cell 919, bytes 1838 and 1839.
void Poke(VideoState& video, int column, int row, uint8_t ch, uint8_t attribute) {
  const int i = (row - 1) * ScreenColumns + column - 1;
  video.memory[i * 2] = ch;
  video.memory[i * 2 + 1] = attribute;
}

struct Renderer {
  ColorPath path;
  ShownScreen shown{};
  MiniTerminal terminal{};
  // With nothing remembered as shown, the first frame paints the whole screen.
  Renderer(ColorPath p) : path(p) { ForgetShownScreen(shown); }
  std::string Frame(const VideoState& video) {
    std::string out;
    RenderFrame(video, path, shown, out);
    terminal.Feed(out);
    return out;
  }
};

class RenderPaths : public ::testing::TestWithParam<ColorPath> {};

// Random screens, colours, palettes and cursors, frame after frame: the terminal must
// always end up showing exactly what video memory holds.
TEST_P(RenderPaths, TerminalAlwaysShowsVideoMemory) {
  // The fixed seed repeats the same frames from run to run, so a reported frame number can be
  // found again.
  std::mt19937 random(12345);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  VideoState video = BlankVideo();
  Renderer r(GetParam());
  // Changes pile up in one VideoState, so a cell missed in one frame can still be noticed later.
  for (int frame = 0; frame < 300; ++frame) {
    const int kind = pick(6);
    if (kind == 0) {  // scattered cells
      for (int n = pick(40); n > 0; --n) {
        Poke(video, pick(80) + 1, pick(25) + 1, static_cast<uint8_t>(pick(256)),
             static_cast<uint8_t>(pick(256)));
      }
    } else if (kind == 1) {  // a run of text, as a page writes it
      const int row = pick(25) + 1;
      const uint8_t attribute = static_cast<uint8_t>(pick(128));
      for (int column = pick(40) + 1, n = pick(45); n > 0; --n, ++column) {
        Poke(video, column, row, static_cast<uint8_t>("abc \xdb\xb0"[pick(6)]), attribute);
      }
    } else if (kind == 2) {  // a fade step
      // Dims every DAC entry by one step and stops at 0. Colours change across the screen while
      // video memory stays the same.
      for (auto& entry : video.dac) {
        for (auto& v : entry) v = static_cast<uint8_t>(v > 0 ? v - 1 : 0);
      }
    } else if (kind == 3) {
      // DAC components are six bits wide, 0 to 63.
      video.dac[TextColorEntry[pick(16)]] = {static_cast<uint8_t>(pick(64)),
                                             static_cast<uint8_t>(pick(64)),
                                             static_cast<uint8_t>(pick(64))};
    } else if (kind == 4) {
      video.cursorColumn = pick(80) + 1;
      video.cursorRow = pick(25) + 1;
      video.cursorShape = pick(2) ? 0x2000 : 0x0E0F;
    } else if (pick(10) == 0) {  // the terminal was cleared: everything is drawn again
      // Terminal and record are reset as a pair; with the old record the renderer would take the
      // lost cells as still shown. The other nine times in ten nothing changes, which tests idle
      // frames too.
      r.terminal = MiniTerminal{};
      ForgetShownScreen(r.shown);
    }
    r.Frame(video);
    // Stops at the first bad frame, since later ones would mostly repeat its damage.
    ASSERT_EQ(Differences(r.terminal, video), "") << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, RenderPaths,
                         ::testing::Values(ColorPath::Palette, ColorPath::LinuxPalette,
                                           ColorPath::TrueColor));

TEST(RenderFrame, SendsOnlyWhatChangedInFewBytes) {
  VideoState video = BlankVideo();
  Renderer r(ColorPath::Palette);
  r.Frame(video);

  EXPECT_EQ(r.Frame(video), "") << "nothing changed";
  Poke(video, 10, 5, 0x9E, 0x07);
  Poke(video, 10, 5, ' ', 0x07);  // changed back before anyone looked
  EXPECT_EQ(r.Frame(video), "");

  Poke(video, 40, 12, 0xC9, 0x1E);
  // The PC counts blue as 1 and red as 4, ANSI the other way round. Attribute 0x1E is therefore
  // yellow 14, ANSI 11, sent as 93, on blue 1, ANSI 4, sent as 44.
  EXPECT_EQ(r.Frame(video), "\x1b[12;40H\x1b[93;44m\u2554") << "one cell, new colours";
  Poke(video, 40, 12, 0xC9, 0x9E);
  EXPECT_EQ(r.Frame(video), "") << "the blink bit is not shown";
  // The terminal's cursor already stands at column 41 after the last glyph, and the background is
  // still blue, so neither a move nor a colour is needed.
  Poke(video, 41, 12, ' ', 0x13);
  EXPECT_EQ(r.Frame(video), " ") << "a blank's foreground is not seen: no colour change";

  // Typing at a visible cursor: the character, and the terminal's cursor follows by itself.
  video.cursorShape = 0x0E0F;
  video.cursorColumn = 10;
  video.cursorRow = 5;
  r.Frame(video);
  // 0x1E is still the terminal's current colour pair, which is why the letter goes out alone.
  Poke(video, 10, 5, 'a', 0x1E);
  video.cursorColumn = 11;
  EXPECT_EQ(r.Frame(video), "a");
  EXPECT_EQ(Differences(r.terminal, video), "");
}

// Unchanged cells resent to save a cursor jump must still be sent as their glyphs: the
// pictures of the control range (an arrow is 0x1B, Escape) never go out as raw bytes.
TEST(RenderFrame, ResentCellsOfTheControlRangeGoOutAsGlyphs) {
  for (const uint8_t picture : {uint8_t{0x1B}, uint8_t{0x10}, uint8_t{0x0D}, uint8_t{0x7F}}) {
    VideoState video = BlankVideo();
    for (int column = 10; column <= 13; ++column) Poke(video, column, 5, picture, 0x07);
    Renderer r(ColorPath::Palette);
    r.Frame(video);
    // Changing columns 10 and 13 leaves a gap of two unchanged cells, short enough to be worth
    // resending. A raw 0x1B, 0x10 or 0x7F in it would show up as an error, a raw 0x0D as misplaced
    // cells.
    Poke(video, 10, 5, 'a', 0x07);
    Poke(video, 13, 5, 'b', 0x07);
    r.Frame(video);
    EXPECT_EQ(Differences(r.terminal, video), "") << "code " << int{picture};
  }
}

TEST(RenderFrame, PaletteChangeSendsOnlyTheChangedEntries) {
  VideoState video = BlankVideo();
  Poke(video, 1, 1, 'B', 0x01);
  Renderer r(ColorPath::Palette);
  const std::string first = r.Frame(video);
  // Entries go out in PC colour order, so colour 0 is followed by blue under its ANSI number 4.
  EXPECT_NE(first.find("\x1b]4;0;rgb:00/00/00;4;rgb:00/00/aa;"), std::string::npos)
      << "all sixteen at the start, blue as the terminal's colour 4";

  video.dac[1] = {0, 0, 32};
  const std::string step = r.Frame(video);
  // Twenty characters are exactly one entry with its terminator; a second entry would stand where
  // the terminator is expected. 32 of 63 scales to 0x82.
  EXPECT_EQ(step.substr(0, 20), "\x1b]4;4;rgb:00/00/82\x1b\\");
  EXPECT_LE(step.size(), 30u) << "one entry and a cursor move, no cells";
  EXPECT_EQ(Differences(r.terminal, video), "");
}

TEST(RenderFrame, TrueColorRepaintsOnlyCellsWhoseColourChanged) {
  VideoState video = BlankVideo();
  Poke(video, 1, 1, 'B', 0x01);
  Poke(video, 2, 1, 'R', 0x04);
  Renderer r(ColorPath::TrueColor);
  r.Frame(video);

  video.dac[TextColorEntry[13]] = {1, 2, 3};  // on no cell
  EXPECT_EQ(r.Frame(video), "");
  video.dac[TextColorEntry[4]] = {63, 0, 0};
  // Colour 4 is on the R alone: one move, the new foreground with 63 scaled to 255, and the glyph.
  // The black background is still in force and is not sent again.
  EXPECT_EQ(r.Frame(video), "\x1b[1;2H\x1b[38;2;255;0;0mR");
  EXPECT_EQ(Differences(r.terminal, video), "");
}

TEST(RenderFrame, FullPaintOfATypicalScreenStaysSmall) {
  VideoState video = BlankVideo();
  std::copy(TitleScreen.begin(), TitleScreen.end(), video.memory.begin());
  for (ColorPath path : {ColorPath::Palette, ColorPath::TrueColor}) {
    Renderer r(path);
    const std::string out = r.Frame(video);
    EXPECT_EQ(Differences(r.terminal, video), "");
    // The worst case, every cell a different colour, is about 20 KB in 16 colours.
    EXPECT_LT(out.size(), path == ColorPath::Palette ? 8000u : 12000u);
  }
}

// The terminal's own background is what shows around the cells and what xterm clears
// to when it redraws for a palette change: it must stay the colour of colour 0.
TEST(RenderFrame, TerminalBackgroundFollowsColourZero) {
  VideoState video = BlankVideo();
  Renderer r(ColorPath::Palette);
  EXPECT_NE(r.Frame(video).find("\x1b]11;rgb:00/00/00\x1b\\"), std::string::npos);
  video.dac[1] = {0, 0, 32};
  EXPECT_EQ(r.Frame(video).find("\x1b]11;"), std::string::npos) << "colour 0 did not change";
  // Full red in the DAC must reach the terminal's default background as 0xFF0000.
  video.dac[0] = {63, 0, 0};
  r.Frame(video);
  EXPECT_EQ(r.terminal.defaultBackground, 0xFF0000u);
  EXPECT_EQ(Differences(r.terminal, video), "");

  ForgetShownScreen(r.shown);  // as after a stop and continue
  // The terminal still holds red here, so seeing black afterwards proves that the background was
  // sent again.
  video.dac[0] = {0, 0, 0};
  r.Frame(video);
  EXPECT_EQ(r.terminal.defaultBackground, 0x000000u);

  for (ColorPath path : {ColorPath::LinuxPalette, ColorPath::TrueColor}) {
    Renderer other(path);
    EXPECT_EQ(other.Frame(video).find("\x1b]11;"), std::string::npos);
  }
}

// One cell poked into a blank screen, which decides whether that screen counts as empty, and where
// the prompt should come up.
struct LeaveCase {
  const char* what;
  uint8_t ch;  // poked at column 5, row 3
  uint8_t attribute;
  int cursorColumn;
  int cursorRow;
  bool cleared;
};

// The shell's prompt comes up at the cursor; an empty last screen is cleared in the
// terminal's own colours, any other last screen stays as it is, in its own colours even
// when the terminal's palette is reset afterwards.
TEST(LeaveScreen, KeepsTheLastScreenUnlessItIsEmpty) {
  // A white foreground on a zero character cannot be seen, so that screen is still empty. A space
  // on blue can be seen, so that one must stay.
  const LeaveCase cases[] = {
      {"cleared screen, cursor home", ' ', 0x07, 1, 1, true},
      {"cleared screen, cursor elsewhere", 0x00, 0x0F, 10, 4, true},
      {"closing screen, prompt at row 24", 'T', 0x0A, 1, 24, false},
      {"empty but on blue", ' ', 0x17, 1, 24, false},
  };
  for (const LeaveCase& c : cases) {
    VideoState video = BlankVideo();
    Poke(video, 5, 3, c.ch, c.attribute);
    video.cursorShape = 0x0E0F;
    video.cursorColumn = c.cursorColumn;
    video.cursorRow = c.cursorRow;
    Renderer r(ColorPath::Palette);
    r.Frame(video);
    std::string out;
    LeaveScreen(video, ColorPath::Palette, r.shown, out);
    r.terminal.Feed(out);
    // From here on indexed colours come out as Unset, so the comparison below passes only if the
    // kept screen was repainted in direct colours.
    r.terminal.palette.clear();  // the terminal's own palette is back
    EXPECT_EQ(r.terminal.errors, "") << c.what;
    EXPECT_TRUE(r.terminal.fg == Unset && r.terminal.bg == Unset) << c.what << ": prompt colours";
    EXPECT_EQ((r.terminal.column - 1) + (r.terminal.row - 1) * 80,
              (c.cursorColumn - 1) + (c.cursorRow - 1) * 80)
        << c.what;
    // The poked cell: row 3, column 5 is index 2 * 80 + 4 = 164.
    const auto& cell = r.terminal.cells[2 * ScreenColumns + 4];
    EXPECT_EQ(cell.bg == Unset, c.cleared) << c.what;
    if (!c.cleared) {
      EXPECT_EQ(Differences(r.terminal, video), "") << c.what;
      EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << c.what;
    }
  }
}

struct PathCase {
  std::vector<std::pair<const char*, const char*>> environment;
  ColorPath path;
};

TEST(ChooseColorPath, ByWhatTheTerminalIs) {
  // An empty TMUX counts as not set, while a filled one outweighs an xterm TERM. VTE_VERSION is
  // enough when TERM is unknown, and with no clue at all the answer is TrueColor.
  const PathCase cases[] = {
      {{{"TERM", "xterm-256color"}}, ColorPath::Palette},
      {{{"TERM", "xterm-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, ColorPath::TrueColor},
      {{{"TERM", "xterm-256color"}, {"TMUX", ""}}, ColorPath::Palette},
      {{{"TERM", "tmux-256color"}}, ColorPath::TrueColor},
      {{{"TERM", "screen.xterm-256color"}}, ColorPath::TrueColor},
      {{{"TERM", "linux"}}, ColorPath::LinuxPalette},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "Apple_Terminal"}}, ColorPath::TrueColor},
      {{{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "230800"}}, ColorPath::TrueColor},
      {{{"TERM", "xterm-kitty"}}, ColorPath::Palette},
      {{{"TERM", "foot"}}, ColorPath::Palette},
      {{{"TERM", "dumb-ish"}, {"VTE_VERSION", "7200"}}, ColorPath::Palette},
      {{{"TERM", "vt220"}}, ColorPath::TrueColor},
      {{}, ColorPath::TrueColor},
  };
  for (const PathCase& c : cases) {
    // Stands in for getenv, with nullptr for an unset name, so the cases do not depend on the
    // shell running the tests.
    auto env = [&](const char* name) -> const char* {
      for (const auto& [key, value] : c.environment) {
        if (std::string_view(key) == name) return value;
      }
      return nullptr;
    };
    EXPECT_EQ(ChooseColorPath(env), c.path)
        << (c.environment.empty() ? "(empty)" : c.environment[0].second);
  }
}

TEST(CanShowScreen, AllButDumbTerminals) {
  // A longer name beginning with "dumb" is refused too, but an empty or unset TERM is not held
  // against the terminal.
  const struct {
    const char* term;
    bool shows;
  } cases[] = {
      {"dumb", false},
      {"dumb-emacs-ansi", false},
      {"xterm-256color", true},
      {"linux", true},
      {"", true},
      {nullptr, true},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* name) {
      return std::string_view(name) == "TERM" ? c.term : nullptr;
    };
    EXPECT_EQ(CanShowScreen(env), c.shows) << (c.term ? c.term : "(unset)");
  }
}

// The longest wording that fits, never one cut short while a shorter one would fit.
TEST(TooSmallLine, FitsTheWidth) {
  // Each width down to 9 is one column short of the next longer wording: the first needs 64
  // columns and gets 63 in the second case. At 3 even the shortest has to be cut.
  const struct {
    int columns;
    const char* line;
  } cases[] = {
      {79, "appgen needs an 80x25 terminal; this one is 79x25 (Ctrl-C quits)"},
      {63, "need 80x25, have 63x25; Ctrl-C quits"},
      {35, "need 80x25, have 35x25"},
      {21, "need 80x25"},
      {9, "80x25"},
      {3, "80x"},
  };
  for (const auto& c : cases) EXPECT_EQ(TooSmallLine(c.columns, 25), c.line) << c.columns;
}

}  // namespace
