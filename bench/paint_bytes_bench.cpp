// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes sent to the terminal: our renderer against ncurses painting the same cells, for the
// full paint of every screen and for typing one character into a field; then what each
// colour path sends for the fades of a page change.
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "flow/type_menu.h"
#include "form/form_page.h"
#include "form/state.h"
#include "input/console.h"
#include "machine/cp437.h"
#include "platform/memory_console.h"
#include "platform/terminal/renderer.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

// The terminal's colour order has red as 1, the adapter's has blue as 1.
int AnsiIndex(int color) {
  return (color & 0b1010) | ((color & 1) << 2) | ((color >> 2) & 1);
}

struct Curses {
  FILE* out = nullptr;
  FILE* in = nullptr;
  SCREEN* screen = nullptr;

  Curses() {
    out = std::tmpfile();
    in = std::fopen("/dev/null", "r");
    screen = newterm("xterm-256color", out, in);
    set_term(screen);
    start_color();
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(bg * 16 + fg + 1), static_cast<short>(AnsiIndex(fg)),
                  static_cast<short>(AnsiIndex(bg)));
    refresh();  // the initial clear is not part of any figure
    Mark();
  }
  ~Curses() {
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
  long mark = 0;
  void Mark() {
    std::fflush(out);
    mark = std::ftell(out);
  }
  long Since() {
    std::fflush(out);
    long now = std::ftell(out);
    long bytes = now - mark;
    mark = now;
    return bytes;
  }
  void Cell(int column, int row, uint8_t ch, uint8_t attribute) {
    wchar_t glyph[2] = {static_cast<wchar_t>(ch == 0 ? u' ' : Cp437Glyphs[ch]), 0};
    cchar_t cell;
    int fg = attribute & 15;
    int bg = (attribute >> 4) & 7;
    setcchar(&cell, glyph, A_NORMAL, static_cast<short>(bg * 16 + fg + 1), nullptr);
    mvadd_wch(row - 1, column - 1, &cell);
  }
  void Show(const VideoState& video) {
    for (int i = 0; i < ScreenCells; ++i)
      Cell(i % 80 + 1, i / 80 + 1, video.memory[i * 2], video.memory[i * 2 + 1]);
    move(video.cursorRow - 1, video.cursorColumn - 1);
    refresh();
  }
};

struct Ours {
  ShownScreen shown;
  Ours() {
    ForgetShownScreen(shown);
    // The back-end clears the terminal at start, so the blank screen is known.
    std::string ignored;
    VideoState blank = Video;
    for (int i = 0; i < ScreenCells; ++i) {
      blank.memory[i * 2] = ' ';
      blank.memory[i * 2 + 1] = 7;
    }
    RenderFrame(blank, ColorPath::Palette, shown, ignored);
  }
  long Show(const VideoState& video) {
    std::string out;
    RenderFrame(video, ColorPath::Palette, shown, out);
    return static_cast<long>(out.size());
  }
};

// A back-end that renders every frame the program presents, as the terminal back-end does
// with nothing holding it back, and counts the bytes.
class CountingBackend final : public Backend {
 public:
  explicit CountingBackend(const TerminalFeatures& features) : features_(features) {
    ForgetShownScreen(shown_);
  }
  void Present() override {
    std::string out;
    RenderFrame(Video, features_, shown_, out);
    if (out.empty()) return;
    ++frames;
    bytes += static_cast<long>(out.size());
    largest = std::max(largest, static_cast<long>(out.size()));
  }
  void PollInput(int timeoutMs) override { now_ += static_cast<uint64_t>(std::max(timeoutMs, 0)); }
  void Sleep(uint32_t ms) override { now_ += ms; }
  uint64_t NowMs() override { return now_; }
  void Reset() { frames = bytes = largest = 0; }
  long frames = 0;
  long bytes = 0;
  long largest = 0;

 private:
  TerminalFeatures features_;
  ShownScreen shown_{};
  uint64_t now_ = 0;
};

// From the menu to a type's form, as the menu and the form page do it; the title and
// menu are on the terminal already.
void PageChange(const char* label, const TerminalFeatures& features) {
  ResetHardwareState();
  CountingBackend backend(features);
  ActiveBackend = &backend;
  SavePalette();
  ShowScreen(TitleScreen);
  ShowTypeMenu();
  backend.Present();
  backend.Reset();
  FadeOut(8);
  const long outBytes = backend.bytes;
  const long outLargest = backend.largest;
  backend.Reset();
  SelectedType = Artist;
  ClearApplication();
  CurrentField = 1;
  ShowScreen(FormScreenOf(SelectedType));
  DrawForm();
  HideCursor();
  FadeIn(8);
  ShowCursor();
  backend.Present();
  std::printf("%-28s %10ld %10ld %10ld %10ld\n", label, outBytes + backend.bytes, outBytes,
              backend.bytes, std::max(outLargest, backend.largest));
  ActiveBackend = nullptr;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  InstallMemoryConsole();
  const std::pair<const char*, const ScreenImage*> screens[] = {
      {"title", &TitleScreen},       {"artist", &ArtistScreen},   {"coder", &CoderScreen},
      {"composer", &ComposerScreen}, {"courier", &CourierScreen}, {"free text", &FreeTextScreen},
      {"final", &FinalScreen}};
  std::printf("%-28s %10s %10s %7s\n", "bytes to the terminal", "appgen", "ncurses", "ratio");
  long oursTotal = 0;
  long cursesTotal = 0;
  for (const auto& [name, image] : screens) {
    Ours ours;
    Curses curses;
    ShowScreen(*image);
    long a = ours.Show(Video);
    curses.Show(Video);
    long b = curses.Since();
    oursTotal += a;
    cursesTotal += b;
    std::printf("full paint: %-16s %10ld %10ld %7.2f\n", name, a, b, double(a) / double(b));
  }
  std::printf("full paint: %-16s %10ld %10ld %7.2f\n", "all seven", oursTotal, cursesTotal,
              double(oursTotal) / double(cursesTotal));

  // One character typed into the handle field of a form.
  {
    Ours ours;
    Curses curses;
    ShowScreen(ArtistScreen);
    MoveCursor(11, 3);
    ours.Show(Video);
    curses.Show(Video);
    curses.Since();
    SetTextColor(7);
    WriteChar('k');
    long a = ours.Show(Video);
    curses.Cell(11, 3, 'k', CurrentAttribute());
    move(Video.cursorRow - 1, Video.cursorColumn - 1);
    refresh();
    long b = curses.Since();
    std::printf("%-28s %10ld %10ld %7.2f\n", "one typed character", a, b, double(a) / double(b));
  }

  std::printf("\n%-28s %10s %10s %10s %10s\n", "bytes of menu -> form", "all", "fade out",
              "paint+in", "largest");
  PageChange("OSC 4 palette", {ColorPath::Palette});
  PageChange("24-bit repaint", {ColorPath::TrueColor});
  PageChange("24-bit repaint, REP", {ColorPath::TrueColor, true});
  return 0;
}
