// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "machine/cp437.h"
#include "mini_terminal.h"
#include "platform/terminal/renderer.h"
#include "presentation/screen.h"

namespace {

struct Renderer {
  TerminalFeatures features;
  ShownScreen shown{};
  MiniTerminal terminal{};
  Renderer(ColorPath p) : Renderer(TerminalFeatures{p}) {}
  Renderer(const TerminalFeatures& f) : features(f) { ForgetShownScreen(shown); }
  std::string Frame(const VideoState& video) {
    std::string out;
    RenderFrame(video, features, shown, out);
    terminal.Feed(out);
    return out;
  }
};

class RenderPaths : public ::testing::TestWithParam<TerminalFeatures> {};

// Random screens, colours, palettes and cursors, frame after frame: the terminal must
// always end up showing exactly what video memory holds.
TEST_P(RenderPaths, TerminalAlwaysShowsVideoMemory) {
  std::mt19937 random(12345);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  VideoState video = BlankVideo();
  Renderer r(GetParam());
  for (int frame = 0; frame < 400; ++frame) {
    const int kind = pick(7);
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
      for (auto& entry : video.dac) {
        for (auto& v : entry) v = static_cast<uint8_t>(v > 0 ? v - 1 : 0);
      }
    } else if (kind == 3) {
      video.dac[TextColorEntry[pick(16)]] = {static_cast<uint8_t>(pick(64)),
                                             static_cast<uint8_t>(pick(64)),
                                             static_cast<uint8_t>(pick(64))};
    } else if (kind == 4) {
      video.cursorColumn = pick(80) + 1;
      video.cursorRow = pick(25) + 1;
      video.cursorShape = pick(2) ? 0x2000 : 0x0E0F;
    } else if (kind == 5) {  // a run of one glyph, as boxes and cleared lines are
      const int row = pick(25) + 1;
      const uint8_t ch = static_cast<uint8_t>("\xcd\xdb a\x00\x10"[pick(6)]);
      const uint8_t attribute = static_cast<uint8_t>(pick(128));
      for (int column = pick(80) + 1, n = pick(80); n > 0 && column <= 80; --n, ++column) {
        Poke(video, column, row, ch, attribute);
      }
    } else if (pick(10) == 0) {  // the terminal was cleared: everything is drawn again
      r.terminal = MiniTerminal{};
      ForgetShownScreen(r.shown);
    }
    r.Frame(video);
    ASSERT_EQ(Differences(r.terminal, video), "") << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, RenderPaths,
                         ::testing::Values(TerminalFeatures{ColorPath::Palette},
                                           TerminalFeatures{ColorPath::LinuxPalette},
                                           TerminalFeatures{ColorPath::TrueColor},
                                           TerminalFeatures{ColorPath::Palette, true, true},
                                           TerminalFeatures{ColorPath::TrueColor, true, false},
                                           TerminalFeatures{ColorPath::TrueColor, false, true}));

TEST(RenderFrame, SendsOnlyWhatChangedInFewBytes) {
  VideoState video = BlankVideo();
  Renderer r(ColorPath::Palette);
  r.Frame(video);

  EXPECT_EQ(r.Frame(video), "") << "nothing changed";
  Poke(video, 10, 5, 0x9E, 0x07);
  Poke(video, 10, 5, ' ', 0x07);  // changed back before anyone looked
  EXPECT_EQ(r.Frame(video), "");

  Poke(video, 40, 12, 0xC9, 0x1E);
  EXPECT_EQ(r.Frame(video), "\x1b]4;4;rgb:0/0/a;11;rgb:f/f/5\x1b\\\x1b[93;44m\x1b[12;40H\u2554")
      << "one cell in new colours, and their palette entries: no cell used them before";
  Poke(video, 40, 12, 0xC9, 0x9E);
  EXPECT_EQ(r.Frame(video), "") << "the blink bit is not shown";
  Poke(video, 41, 12, ' ', 0x13);
  EXPECT_EQ(r.Frame(video), " ") << "a blank's foreground is not seen: no colour change";

  // Typing at a visible cursor: the character, and the terminal's cursor follows by itself.
  video.cursorShape = 0x0E0F;
  video.cursorColumn = 10;
  video.cursorRow = 5;
  r.Frame(video);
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
    Poke(video, 10, 5, 'a', 0x07);
    Poke(video, 13, 5, 'b', 0x07);
    r.Frame(video);
    EXPECT_EQ(Differences(r.terminal, video), "") << "code " << int{picture};
  }
}

TEST(RenderFrame, PaletteSendsOnlyChangedEntriesThatCellsShow) {
  VideoState video = BlankVideo();
  Poke(video, 1, 1, 'B', 0x01);
  Renderer r(ColorPath::Palette);
  EXPECT_NE(r.Frame(video).find("\x1b]4;0;rgb:0/0/0;4;rgb:0/0/a\x1b\\"), std::string::npos)
      << "the entries in use, blue as the terminal's colour 4, in one digit where exact";

  video.dac[1] = {0, 0, 32};
  const std::string step = r.Frame(video);
  EXPECT_EQ(step.substr(0, 20), "\x1b]4;4;rgb:00/00/82\x1b\\");
  EXPECT_LE(step.size(), 30u) << "one entry and a cursor move, no cells";

  video.dac[TextColorEntry[12]] = {10, 20, 30};
  video.dac[TextColorEntry[7]] = {10, 20, 30};  // the foreground of blanks only
  EXPECT_EQ(r.Frame(video), "") << "no cell shows these colours";
  Poke(video, 5, 3, 'x', 0x0C);
  EXPECT_EQ(r.Frame(video).substr(0, 20), "\x1b]4;9;rgb:28/51/79\x1b\\")
      << "sent with the first cell that shows it";
  EXPECT_EQ(Differences(r.terminal, video), "");
}

// alacritty ignores a control string of more than 16 parameters whole: a fade step that
// changes every colour goes out in OSC 4s of at most seven colours each.
TEST(RenderFrame, PaletteEntriesGoOutSevenToASequence) {
  VideoState video = BlankVideo();
  for (int color = 0; color < 16; ++color)
    Poke(video, 1 + color, 1, 'x', 0x10 * (color % 8) + color);
  Renderer r(ColorPath::Palette);
  r.Frame(video);
  for (int color = 0; color < 16; ++color) video.dac[TextColorEntry[color]] = {1, 2, 3};
  const std::string step = r.Frame(video);
  int sequences = 0;
  for (std::size_t at = step.find("\x1b]4;"); at != std::string::npos;
       at = step.find("\x1b]4;", at + 1)) {
    const std::string body = step.substr(at, step.find("\x1b\\", at) - at);
    EXPECT_LE(std::count(body.begin(), body.end(), ';'), 2 * MostColorsPerSequence) << body;
    ++sequences;
  }
  EXPECT_EQ(sequences, 3);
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
  EXPECT_EQ(r.Frame(video), "\x1b[38;2;255;0;0m\x1b[1;2HR");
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

// The rows and columns around the screen keep the terminal's own colours: its default
// background is never redefined, on any path, whatever colour 0 becomes.
TEST(RenderFrame, TheTerminalsOwnBackgroundIsLeftAlone) {
  for (ColorPath path : {ColorPath::Palette, ColorPath::LinuxPalette, ColorPath::TrueColor}) {
    VideoState video = BlankVideo();
    Renderer r(path);
    std::string out = r.Frame(video);
    video.dac[0] = {63, 0, 0};
    out += r.Frame(video);
    EXPECT_EQ(out.find("\x1b]11;"), std::string::npos);
    EXPECT_EQ(r.terminal.defaultBackground, Unset);
    EXPECT_EQ(Differences(r.terminal, video), "") << "the cells still show colour 0";
  }
}

struct ShorterCase {
  const char* what;
  TerminalFeatures features;
  std::vector<std::tuple<int, int, uint8_t, uint8_t>> cells;  // column, row, code, attribute
  bool blackPalette;
  std::string expected;
};

// Where there is more than one way to draw a change, the shorter goes out.
TEST(RenderFrame, TakesTheShorterWay) {
  const std::string twelve = "\xe2\x95\x90";  // the double line
  const ShorterCase cases[] = {
      {"a gap of unchanged cells is drawn again, not jumped",
       {ColorPath::Palette},
       {{10, 5, 'x', 0x07}, {12, 5, 'y', 0x07}},
       false,
       "\x1b[5;10Hx y"},
      {"alternating colours go a colour at a time, crossing the others with spaces",
       {ColorPath::TrueColor},
       {{1, 2, 'a', 0x0C}, {2, 2, 'b', 0x0A}, {3, 2, 'c', 0x0C}, {4, 2, 'd', 0x0A}},
       false,
       "\x1b[38;2;85;255;85m\x1b[2;2Hb d\x1b[38;2;255;85;85m\ra\x1b[Cc"},
      {"a run of one glyph is repeated",
       {ColorPath::Palette, true},
       {{11, 3, '-', 0x07},
        {12, 3, '-', 0x07},
        {13, 3, '-', 0x07},
        {14, 3, '-', 0x07},
        {15, 3, '-', 0x07},
        {16, 3, '-', 0x07}},
       false,
       "\x1b[3;11H-\x1b[5b"},
      {"without REP it is not",
       {ColorPath::Palette},
       {{11, 3, '-', 0x07},
        {12, 3, '-', 0x07},
        {13, 3, '-', 0x07},
        {14, 3, '-', 0x07},
        {15, 3, '-', 0x07},
        {16, 3, '-', 0x07}},
       false,
       "\x1b[3;11H------"},
      {"nor a run of a glyph beyond ASCII",
       {ColorPath::Palette, true},
       {{11, 3, 0xCD, 0x07}, {12, 3, 0xCD, 0x07}, {13, 3, 0xCD, 0x07}},
       false,
       "\x1b[3;11H" + twelve + twelve + twelve},
      {"text in the colour of its background is a blank, and so is everything while black",
       {ColorPath::TrueColor},
       {{5, 5, 'T', 0x11}, {6, 5, 'U', 0x0F}},
       true,
       ""},
  };
  for (const ShorterCase& c : cases) {
    VideoState video = BlankVideo();
    if (c.blackPalette) video.dac = {};
    Poke(video, 80, 25, 'z', 0x07);  // colour 7 is on the terminal already
    Renderer r(c.features);
    r.Frame(video);
    for (const auto& [column, row, code, attribute] : c.cells)
      Poke(video, column, row, code, attribute);
    EXPECT_EQ(r.Frame(video), c.expected) << c.what;
    EXPECT_EQ(Differences(r.terminal, video), "") << c.what;
  }
}

// A key typed during a fade: its character goes out before the cells that only change
// colour, so that behind a slow link it shows at once.
TEST(RenderFrame, NewGlyphsGoBeforeColourChanges) {
  VideoState video = BlankVideo();
  for (int column = 1; column <= 80; ++column) Poke(video, column, 10, '=', 0x0F);
  Renderer r(ColorPath::TrueColor);
  r.Frame(video);
  video.dac[TextColorEntry[15]] = {40, 40, 40};
  Poke(video, 20, 24, 'k', 0x0F);  // below them: in screen order it would come last
  const std::string out = r.Frame(video);
  EXPECT_LT(out.find('k'), out.find('='));
  EXPECT_EQ(Differences(r.terminal, video), "");
}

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
    LeaveScreen(video, TerminalFeatures{ColorPath::Palette}, r.shown, out);
    r.terminal.Feed(out);
    r.terminal.palette.clear();  // the terminal's own palette is back
    EXPECT_EQ(r.terminal.errors, "") << c.what;
    EXPECT_TRUE(r.terminal.fg == Unset && r.terminal.bg == Unset) << c.what << ": prompt colours";
    EXPECT_EQ((r.terminal.column - 1) + (r.terminal.row - 1) * 80,
              (c.cursorColumn - 1) + (c.cursorRow - 1) * 80)
        << c.what;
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
  bool repeat;
};

TEST(ChooseColorPath, ByWhatTheTerminalIs) {
  const PathCase cases[] = {
      {{{"TERM", "xterm-256color"}}, ColorPath::Palette, false},  // many terminals say so
      {{{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}}, ColorPath::Palette, true},
      {{{"TERM", "xterm-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       ColorPath::TrueColor,
       true},
      {{{"TERM", "xterm-256color"}, {"TMUX", ""}}, ColorPath::Palette, false},
      {{{"TERM", "tmux-256color"}}, ColorPath::TrueColor, true},
      {{{"TERM", "screen.xterm-256color"}}, ColorPath::TrueColor, false},
      {{{"TERM", "linux"}}, ColorPath::LinuxPalette, false},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "Apple_Terminal"}},
       ColorPath::TrueColor,
       false},
      {{{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "230800"}}, ColorPath::TrueColor, false},
      {{{"TERM", "xterm-kitty"}}, ColorPath::Palette, true},
      {{{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", "1"}}, ColorPath::Palette, true},
      {{{"TERM", "foot"}}, ColorPath::Palette, true},
      {{{"TERM", "dumb-ish"}, {"VTE_VERSION", "7200"}}, ColorPath::Palette, true},
      {{{"TERM", "alacritty"}}, ColorPath::Palette, false},
      {{{"TERM", "vt220"}}, ColorPath::TrueColor, false},
      {{}, ColorPath::TrueColor, false},
  };
  for (const PathCase& c : cases) {
    auto env = [&](const char* name) -> const char* {
      for (const auto& [key, value] : c.environment) {
        if (std::string_view(key) == name) return value;
      }
      return nullptr;
    };
    const std::string what =
        c.environment.empty()
            ? "(empty)"
            : std::string(c.environment[0].second) +
                  (c.environment.size() > 1 ? std::string(" + ") + c.environment[1].first : "");
    EXPECT_EQ(ChooseColorPath(env), c.path) << what;
    EXPECT_EQ(TakesRepeat(env), c.repeat) << what;
  }
}

TEST(CanShowScreen, AllButDumbTerminals) {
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
  const struct {
    int columns;
    const char* line;
  } cases[] = {
      {79, "appgen needs an 80x24 terminal; this one is 79x25 (Ctrl-C quits)"},
      {63, "need 80x24, have 63x25; Ctrl-C quits"},
      {35, "need 80x24, have 35x25"},
      {21, "need 80x24"},
      {9, "80x24"},
      {3, "80x"},
  };
  for (const auto& c : cases) EXPECT_EQ(TooSmallLine(c.columns, 25), c.line) << c.columns;
  // In tmux: its status line is what takes the row, and a pane cannot be grown from here.
  EXPECT_EQ(TooSmallLine(80, 23, true),
            "need 80x24, have 80x23: tmux set status off, or a taller pane; Ctrl-C quits");
  EXPECT_EQ(TooSmallLine(60, 20, true), "need 80x24, have 60x20; Ctrl-C quits");
}

}  // namespace
