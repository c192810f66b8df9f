// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal is and can do: told by its environment, and asked at start whether it
// shows UTF-8 and which cursor style to leave it with. Pure: the bytes to send and what the
// answers mean; the caller talks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/video.h"
#include "platform/terminal/input_decoder.h"

using EnvLookup = std::function<const char*(const char*)>;

// One write, answered in this order (terminals answer in order): the cursor style
// (DECRQSS; a terminal that does not know it stays silent), then, after one two-byte
// character at the start of a line, the cursor position. The character is ä: neither of
// its bytes is a C1 control to an 8-bit terminal, and it is narrow even where a terminal
// draws the ambiguous-width letters (é among them) two cells wide.
inline constexpr std::string_view TerminalProbe = "\x1bP$q q\x1b\\\r\xc3\xa4\x1b[6n";
// Asked before the probe on terminals whose palette the program changes: the 16 colours as
// the user has them now, so that the end gives back exactly those (the default colours
// are never changed). One question a colour, each followed by a status request that every
// terminal but st answers: an answer that leaves out its colour's number (tmux's) belongs
// to the question before the next status. Answered before the cursor position, as
// everything is. Each question ends with ST, or with BEL for a terminal that answers ST
// wrongly.
std::string PaletteQuery(bool endWithBell);
extern const std::string PaletteQueryWithSt;
// rxvt: asked with ST it ends its answers with a bare Escape, so it is asked with BEL; it
// numbers Shift with the function keys on from F10's number.
bool IsRxvt(const EnvLookup& env);
// alacritty reads at most 16 parameters of a control string and ignores a longer one whole:
// an OSC 4 carries at most this many colours (its 4 and seven pairs), an OSC 104 this many
// colour numbers.
inline constexpr int MostColorsPerSequence = 7;
inline constexpr int MostResetsPerSequence = 15;

// What gives such a terminal its own colours back at the end: every colour it reported,
// set again as reported (a terminal may ignore the reset, as rxvt does); a reset for each
// one it did not report.
std::string PaletteGiveBack(const std::vector<TerminalAnswer>& answers);
// Takes the probe's character off the line again.
inline constexpr std::string_view ProbeErase = "\r\x1b[K";

// The cursor position came back: nothing more is coming.
bool ProbeAnswered(const std::vector<TerminalAnswer>& answers);
// False only when the terminal took the character's two bytes for two characters; a
// terminal that does not answer is taken to show UTF-8.
bool ShowsUtf8(const std::vector<TerminalAnswer>& answers);
// What puts the cursor style back as it was: the terminal's own answer when it gave one,
// else a request for its default style. kittyNumbers: kitty reports its default style as 1
// and a blinking block set as such as 0, so those two are sent back the other way round.
std::string CursorStyleRestore(const std::vector<TerminalAnswer>& answers,
                               bool kittyNumbers = false);
// kitty, by its TERM or its window.
bool IsKitty(const EnvLookup& env);

// How the palette reaches the screen; chosen once at start (see ChooseColorPath).
enum class ColorPath : uint8_t {
  Palette,       // OSC 4 redefines the 16 colours; cells use 16-colour SGR
  LinuxPalette,  // the same through the Linux console's ESC ] P
  TrueColor,     // every cell repainted in 24-bit colour when its colour changes
};

ColorPath ChooseColorPath(const EnvLookup& env);
// Whether the terminal is known to repeat the last ASCII glyph on ESC [ N b.
bool TakesRepeat(const EnvLookup& env);

// The fewest rows a terminal may have: the screen's last row is left out of one so short
// (most terminals open at 80x24), and only the title has anything there.
inline constexpr int FewestRows = ScreenRows - 1;

// What the renderer may send.
struct TerminalFeatures {
  ColorPath path = ColorPath::TrueColor;
  bool repeat = false;        // ESC [ N b, after an ASCII glyph
  bool synchronized = false;  // each frame between ESC [ ? 2026 h and l
  int rows = ScreenRows;      // the screen's rows that the terminal shows, from the top
};

// Inside tmux or GNU screen: a pane that only the multiplexer can resize.
bool InsideMultiplexer(const EnvLookup& env);
// Whether a terminal smaller than the screen may be asked to grow (CSI 8 t): a window of
// its own, not a multiplexer's pane or the Linux console.
bool MayAskToGrow(const EnvLookup& env);
// The request for a text area of columns x rows.
std::string ResizeRequest(int columns, int rows);

// False for a terminal known to have no cursor addressing (a dumb one: Emacs' shell
// buffers, editors' output panes). An unset TERM is only unknown, and given the chance.
bool CanShowScreen(const EnvLookup& env);
