// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "input/console.h"
#include "input/error_report.h"
#include "machine/key_codes.h"
#include "machine/vga_text.h"
#include "platform/memory_console.h"
#include "platform/window/painter.h"
#include "sharp_reference.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// SDL's window for the tests' own look at it (there is only ever one).
SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 64; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

void PushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}

void PushText(const std::string& utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  utf8.copy(event.text.text, sizeof event.text.text - 1);
  SDL_PushEvent(&event);
}

void PushMouse(Uint32 type, int x, int y) {
  SDL_Event event{};
  event.type = type;
  if (type == SDL_MOUSEMOTION) {
    event.motion.x = x;
    event.motion.y = y;
  } else {
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
  }
  SDL_PushEvent(&event);
}

// A click in the middle of a cell of a 720x540 window.
void PushClick(int column, int row) {
  const int x = ((column - 1) * 9 + 4);
  const int y = ((row - 1) * 16 + 8) * 540 / 400;
  PushMouse(SDL_MOUSEMOTION, x, y);
  PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
  PushMouse(SDL_MOUSEBUTTONUP, x, y);
}

void PushClose() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
  event = {};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

using Duration = HostClock::Duration;

// The window's time and its wait for events in a test: the clock moves only when the
// program waits, and a person's moves (SDL events) come as a script. A move waits until
// the program has taken everything before it and sat waiting for input for a few polls,
// as a person waits to see the screen, or until a time of its own.
class VirtualHost final : public HostClock, public WindowEventWait {
 public:
  struct Move {
    std::function<void()> push;
    Duration at = Duration::min();  // min: once the program waits for input
  };

  const WindowBackend* window = nullptr;  // whose waits for input are counted
  std::deque<Move> moves;

  Duration Now() override { return now_; }

  int Poll(struct pollfd*, std::size_t, Duration deadline) override {
    now_ = std::max(now_, deadline);
    return 0;
  }

  void WaitForEvents(Duration deadline) override {
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    if (TakeMove(deadline)) return;
    if (deadline == NoDeadline || now_ > Patience)
      throw std::runtime_error("the program waits with nothing more coming");
    // Even a look that finds nothing takes a moment, so a program that polls goes on.
    now_ = std::max(now_ + Look, deadline);
  }

 private:
  static constexpr Duration Look = 1ms;
  static constexpr Duration Thought = 100ms;  // between seeing the screen and a move
  static constexpr uint64_t SettleWaits = 3;
  static constexpr Duration Patience = 600s;

  bool TakeMove(Duration deadline) {
    if (moves.empty()) return false;
    const Move& move = moves.front();
    if (move.at == Duration::min()) {
      if (!window || window->IdleWaits() < settledFrom_ + SettleWaits) return false;
      now_ += Thought;
    } else {
      if (move.at > deadline) return false;
      now_ = std::max(now_, move.at);
    }
    const std::function<void()> push = move.push;
    moves.pop_front();
    push();
    settledFrom_ = window ? window->IdleWaits() : 0;
    return true;
  }

  Duration now_{};
  uint64_t settledFrom_ = 0;
};

// The window on SDL's offscreen driver, drawn by SDL's software renderer or on the CPU
// into the window's surface: everything but a display and a graphics card (the
// end-to-end tests have those, through Mesa).
class WindowTest : public ::testing::TestWithParam<WindowDrawing> {
 protected:
  ScratchDirectory scratch;
  VirtualHost host;
  std::unique_ptr<WindowBackend> window;

  void SetUp() override {
    QuietSoundEnvironment();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    ResetHardwareState();
    std::string error;
    window = OpenWindowBackend(error, host, host, GetParam());
    ASSERT_TRUE(window) << error;
    ASSERT_EQ(window->Drawing(), GetParam());
    host.window = window.get();
    ActiveBackend = window.get();
  }

  void TearDown() override {
    ActiveBackend = nullptr;
    window.reset();
  }

  void Then(std::function<void()> push) { host.moves.push_back({std::move(push)}); }
  void At(Duration at, std::function<void()> push) { host.moves.push_back({std::move(push), at}); }
};

struct KeyCase {
  const char* what;
  SDL_Keycode key;
  Uint16 mod;
  const char* text;  // the text input that comes with the key, if any
  std::vector<uint8_t> codes;
};

TEST_P(WindowTest, KeysAndTextBecomeDosCodes) {
  const KeyCase cases[] = {
      {"up", SDLK_UP, KMOD_NONE, nullptr, {0, ScanUp}},
      {"down", SDLK_DOWN, KMOD_NONE, nullptr, {0, ScanDown}},
      {"left", SDLK_LEFT, KMOD_NONE, nullptr, {0, ScanLeft}},
      {"right", SDLK_RIGHT, KMOD_NONE, nullptr, {0, ScanRight}},
      {"home", SDLK_HOME, KMOD_NONE, nullptr, {0, ScanHome}},
      {"end", SDLK_END, KMOD_NONE, nullptr, {0, ScanEnd}},
      {"page up", SDLK_PAGEUP, KMOD_NONE, nullptr, {0, ScanPageUp}},
      {"page down", SDLK_PAGEDOWN, KMOD_NONE, nullptr, {0, ScanPageDown}},
      {"delete", SDLK_DELETE, KMOD_NONE, nullptr, {0, ScanDelete}},
      {"tab", SDLK_TAB, KMOD_NONE, nullptr, {KeyTab}},
      {"shift-tab", SDLK_TAB, KMOD_LSHIFT, nullptr, {0, ScanShiftTab}},
      {"backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, {KeyBackspace}},
      {"enter", SDLK_RETURN, KMOD_NONE, nullptr, {KeyEnter}},
      {"keypad enter", SDLK_KP_ENTER, KMOD_NUM, nullptr, {KeyEnter}},
      {"escape", SDLK_ESCAPE, KMOD_NONE, nullptr, {KeyEscape}},
      {"keypad 8, num lock off", SDLK_KP_8, KMOD_NONE, nullptr, {0, ScanUp}},
      {"keypad 3, num lock off", SDLK_KP_3, KMOD_NONE, nullptr, {0, ScanPageDown}},
      {"keypad dot, num lock off", SDLK_KP_PERIOD, KMOD_NONE, nullptr, {0, ScanDelete}},
      {"keypad 8, num lock on", SDLK_KP_8, KMOD_NUM, "8", {'8'}},
      {"a letter", SDLK_z, KMOD_NONE, "z", {'z'}},
      {"a letter with an accent", SDLK_a, KMOD_NONE, "\xc3\xa4", {0x84}},
      {"text with no cp437 form", SDLK_e, KMOD_NONE, "\xe2\x82\xac", {}},
      {"two characters at once", SDLK_UNKNOWN, KMOD_NONE, "Z\xc3\xb6", {'Z', 0x94}},
      {"alt-s", SDLK_s, KMOD_LALT, "s", {0, ScanAltS}},
      {"alt-shift-s", SDLK_s, KMOD_RALT | KMOD_LSHIFT, "S", {0, ScanAltS}},
      {"another alt letter", SDLK_x, KMOD_LALT, "x", {}},
      {"alt with a cursor key", SDLK_UP, KMOD_LALT, nullptr, {}},
      {"altgr types its text", SDLK_q, KMOD_LCTRL | KMOD_RALT, "@", {'@'}},
      {"ctrl with a letter", SDLK_a, KMOD_LCTRL, nullptr, {1}},
      {"ctrl-enter", SDLK_RETURN, KMOD_LCTRL, nullptr, {KeyLineFeed}},
      {"keypad 7 with shift, num lock off", SDLK_KP_7, KMOD_LSHIFT, nullptr, {0, ScanHome}},
      {"keypad 4 with ctrl, num lock off", SDLK_KP_4, KMOD_RCTRL, nullptr, {0, ScanCtrlLeft}},
      {"ctrl with a digit types nothing", SDLK_1, KMOD_LCTRL, "1", {}},
      {"alt-enter is the window's", SDLK_RETURN, KMOD_LALT, nullptr, {}},
      {"f11 is the window's", SDLK_F11, KMOD_NONE, nullptr, {}},
  };
  for (const KeyCase& c : cases) {
    KeyBuffer.clear();
    if (c.key != SDLK_UNKNOWN) PushKey(c.key, c.mod);
    if (c.text) PushText(c.text);
    window->PollInput(0);
    EXPECT_EQ(std::vector<uint8_t>(KeyBuffer.begin(), KeyBuffer.end()), c.codes) << c.what;
  }
  // The two window keys above went full screen and back.
  SDL_Window* sdl = TheWindow();
  ASSERT_NE(sdl, nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  PushKey(SDLK_F11);
  window->PollInput(0);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

struct PointerCase {
  const char* what;
  int windowWidth, windowHeight;
  int x, y;
  int column, row;  // what the driver then reports
  bool hostPointerShown;
};

TEST_P(WindowTest, PointerGoesThroughTheLetterboxToCellsClampedAtTheEdges) {
  const PointerCase cases[] = {
      {"top left", 720, 540, 0, 0, 1, 1, false},
      {"bottom right", 720, 540, 719, 539, 80, 25, false},
      {"a cell inside", 720, 540, 400, 54, 45, 3, false},
      {"bar left of a wide window", 1000, 540, 100, 270, 1, 13, true},
      {"bar right of a wide window", 1000, 540, 860, 270, 80, 13, true},
      {"just inside a wide window", 1000, 540, 859, 270, 80, 13, false},
      {"bar above in a tall window", 720, 700, 360, 40, 41, 1, true},
      {"first row in a tall window", 720, 700, 360, 80, 41, 1, false},
      {"bar below in a tall window", 720, 700, 10, 690, 2, 25, true},
  };
  window->MouseEnable();
  EXPECT_TRUE(MouseDriver.present);
  SDL_Window* sdl = TheWindow();
  ASSERT_NE(sdl, nullptr);
  for (const PointerCase& c : cases) {
    SDL_SetWindowSize(sdl, c.windowWidth, c.windowHeight);
    window->Present();
    PushMouse(SDL_MOUSEMOTION, c.x, c.y);
    window->PollInput(0);
    EXPECT_EQ(MouseDriver.x, (c.column - 1) * 8) << c.what;
    EXPECT_EQ(MouseDriver.y, (c.row - 1) * 8) << c.what;
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, c.hostPointerShown) << c.what;
  }
}

// One coder application, typed and clicked: the same on the in-memory console and in the
// window, where it is fed as SDL events while the program runs.
struct Step {
  enum Kind { Text, Key, Click } kind;
  std::string text = {};   // UTF-8, as the window gets it
  std::string codes = {};  // the same in cp437, as the memory console gets it
  SDL_Keycode key = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  int column = 0, row = 0;
};

Step Type(const std::string& utf8, const std::string& cp437) {
  return {Step::Text, utf8, cp437};
}
Step Type(const std::string& ascii) {
  return Type(ascii, ascii);
}
Step Press(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  return {Step::Key, {}, {}, key, mod};
}
Step ClickAt(int column, int row) {
  return {Step::Click, {}, {}, SDLK_UNKNOWN, KMOD_NONE, column, row};
}

std::vector<Step> CoderApplication() {
  std::vector<Step> steps = {Press(SDLK_DOWN), Press(SDLK_RETURN), Type("Zed"), ClickAt(45, 3)};
  const Step answers[] = {Type("ZD"),
                          Type("Someone Real"),
                          Type("(555)123-4567"),
                          Type("(555)7654321"),
                          Type("Oslo"),
                          Type("Norway"),
                          Type("19"),
                          Type("03"),
                          Type("amiga 500"),
                          Type("zyxel 19.2"),
                          Type("zed@example.invalid"),
                          Type("none"),
                          Type("Y"),
                          Type("the \xc3\xa4ngel", "the \x84ngel"),
                          Type("555 1234"),
                          Type("24h"),
                          Type("yes"),
                          Type("asm, c"),
                          Type("plasma, scroll")};
  for (const Step& answer : answers) {
    steps.push_back(answer);
    steps.push_back(Press(SDLK_TAB));
  }
  steps.push_back(Press(SDLK_PAGEDOWN));
  steps.push_back(Type("I want in."));
  steps.push_back(Press(SDLK_RETURN));
  steps.push_back(Type("Music \xc3\xa5\xc3\xb6.", "Music \x86\x94."));
  steps.push_back(Press(SDLK_s, KMOD_LALT));
  return steps;
}

void Script(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    ScriptWait(100);
    switch (step.kind) {
      case Step::Text:
        ScriptText(step.codes);
        break;
      case Step::Click:
        ScriptClick(step.column, step.row);
        break;
      case Step::Key:
        if (step.key == SDLK_DOWN) ScriptExtended(ScanDown);
        if (step.key == SDLK_PAGEDOWN) ScriptExtended(ScanPageDown);
        if (step.key == SDLK_s) ScriptExtended(ScanAltS);
        if (step.key == SDLK_RETURN) ScriptKey(KeyEnter);
        if (step.key == SDLK_TAB) ScriptKey(KeyTab);
        break;
    }
  }
}

TEST_P(WindowTest, WholeApplicationWritesTheSameFileAsOnTheConsoleAndShowsTheRenderedFrame) {
  const std::vector<Step> steps = CoderApplication();
  const std::string name = "ZD-CODE.APP";
  // The reference: the same application on the in-memory console.
  InstallMemoryConsole();
  Script(steps);
  ASSERT_EQ(RunApplication({"appgen"}), 0);
  ASSERT_TRUE(ScriptFinished());
  const std::string expected = ReadFileBytes(name);
  ASSERT_NE(expected.find("the \x84ngel"), std::string::npos);
  std::filesystem::remove(name);

  ResetHardwareState();
  ActiveBackend = window.get();
  for (const Step& step : steps) {
    Then([step] {
      if (step.kind == Step::Text) PushText(step.text);
      if (step.kind == Step::Key) {
        PushKey(step.key, step.mod);
        // A letter typed with Alt comes as text too; it must not be typed.
        if (step.mod & KMOD_ALT) PushText("s");
      }
      if (step.kind == Step::Click) PushClick(step.column, step.row);
    });
  }
  ASSERT_EQ(RunApplication({"appgen"}), 0);
  EXPECT_TRUE(host.moves.empty());
  EXPECT_EQ(ReadFileBytes(name), expected);

  const std::string saved = "appgen: saved " + (scratch.path() / name).string();
  EXPECT_EQ(SDL_GetWindowTitle(TheWindow()), saved);

  // The closing screen stays until a key, and says so; what went to SDL is the renderer's
  // own frame.
  PushKey(SDLK_SPACE);
  window->WaitForDismissal();
  EXPECT_EQ(SDL_GetWindowTitle(TheWindow()), saved + "; a key or a click closes this window");
  std::vector<uint32_t> on(FrameWidth * FrameHeight);
  std::vector<uint32_t> off(FrameWidth * FrameHeight);
  RenderVgaFrame(Video, MouseDriver, true, on.data());
  RenderVgaFrame(Video, MouseDriver, false, off.data());
  const std::vector<uint32_t> shown = window->UploadedFrame();
  ASSERT_EQ(shown.size(), on.size());
  EXPECT_TRUE(shown == on || shown == off);
}

TEST_P(WindowTest, ClosingTheWindowOnAFormEndsTheRunWith129AndNothingWritten) {
  Then([] { PushKey(SDLK_RETURN); });
  Then([] { PushText("Zed"); });
  Then(PushClose);
  EXPECT_EQ(RunApplication({"appgen"}), 129);
  EXPECT_TRUE(host.moves.empty());
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  // Nothing is left to dismiss: a key pressed now stays unread.
  PushKey(SDLK_SPACE);
  window->WaitForDismissal();
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
}

struct LastScreenCase {
  const char* what;
  std::vector<std::string> arguments;
  std::vector<std::function<void()>> moves;
  int exitCode;
  const char* title;  // while the last screen waits; null: the window closes at once
};

// A last screen with something on it waits for the user and says how to close it; a blank
// one would look like a hang, so the window goes at once.
TEST_P(WindowTest, ABlankLastScreenClosesAtOnceAndAnyOtherSaysHowToCloseIt) {
  const LastScreenCase cases[] = {
      {"escape on the menu", {"appgen"}, {[] { PushKey(SDLK_ESCAPE); }}, 0, nullptr},
      {"a sound error line",
       {"appgen", "x", "-s9"},
       {},
       1,
       "appgen: a key or a click closes this window"},
  };
  for (const LastScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (const auto& move : c.moves) Then(move);
    ASSERT_EQ(RunApplication(c.arguments), c.exitCode);
    EXPECT_TRUE(host.moves.empty());
    std::string titleWhileWaiting;
    if (c.title) {
      At(host.Now() + 200ms, [&] {
        titleWhileWaiting = SDL_GetWindowTitle(TheWindow());
        PushMouse(SDL_MOUSEBUTTONDOWN, 10, 10);
      });
      window->WaitForDismissal();
      EXPECT_TRUE(host.moves.empty());
      EXPECT_EQ(titleWhileWaiting, c.title);
    } else {
      // Nothing waits for it: a key pressed now stays unread, and the title has no hint.
      PushKey(SDLK_SPACE);
      window->WaitForDismissal();
      EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
      EXPECT_STREQ(SDL_GetWindowTitle(TheWindow()), "appgen");
    }
  }
}

// The mouse driver's reset puts the pointer in the middle of the screen, and there it is
// shown until the host's pointer moves.
TEST_P(WindowTest, ThePointerStartsInTheMiddleOfTheScreen) {
  std::vector<uint32_t> shown;
  VideoState video{};
  MouseDriverState mouse{};
  Then([&] {
    shown = window->UploadedFrame();
    video = Video;
    mouse = MouseDriver;
    PushKey(SDLK_ESCAPE);
  });
  ASSERT_EQ(RunApplication({"appgen"}), 0);
  ASSERT_TRUE(PointerShown(mouse));
  EXPECT_EQ(mouse.x / 8 + 1, 41);
  EXPECT_EQ(mouse.y / 8 + 1, 13);
  // The menu as shown is the renderer's with the pointer, and differs from it without the
  // pointer only in that one cell.
  std::vector<uint32_t> without(FrameWidth * FrameHeight);
  MouseDriverState hidden = mouse;
  hidden.pointerLevel = -1;
  bool matched = false;
  for (const bool cursorOn : {true, false}) {
    std::vector<uint32_t> with(FrameWidth * FrameHeight);
    RenderVgaFrame(video, mouse, cursorOn, with.data());
    if (with != shown) continue;
    matched = true;
    RenderVgaFrame(video, hidden, cursorOn, without.data());
  }
  ASSERT_TRUE(matched);
  int differing = 0;
  for (int y = 0; y < FrameHeight; ++y) {
    for (int x = 0; x < FrameWidth; ++x) {
      if (shown[y * FrameWidth + x] == without[y * FrameWidth + x]) continue;
      ++differing;
      EXPECT_EQ(x / CellWidth + 1, 41) << x << "," << y;
      EXPECT_EQ(y / CellHeight + 1, 13) << x << "," << y;
    }
  }
  EXPECT_GT(differing, 0);
}

TEST_P(WindowTest, LastScreenStaysThroughModifierKeysUntilARealKey) {
  WriteText("the last screen");
  const Duration realKeyAt = host.Now() + 200ms;
  At(host.Now(), [] {
    PushKey(SDLK_LSHIFT);
    PushKey(SDLK_RALT);
  });
  At(realKeyAt, [] { PushKey(SDLK_q); });
  window->WaitForDismissal();
  EXPECT_TRUE(host.moves.empty());
  EXPECT_GE(host.Now(), realKeyAt);
}

TEST_P(WindowTest, ErrorLinesAlsoGoToStandardError) {
  ::testing::internal::CaptureStderr();
  ShowErrorLine("Sound error: no card \x84");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "appgen: Sound error: no card \xc3\xa4\n");
}

// A screen with every character on every colour, so that each edge of a cell shows.
void FillScreenWithEverything() {
  for (int cell = 0; cell < ScreenCells; ++cell) {
    Video.memory[cell * 2] = static_cast<uint8_t>(cell * 7);
    Video.memory[cell * 2 + 1] = static_cast<uint8_t>(cell * 13);
  }
  Video.cursorColumn = 40;
  Video.cursorRow = 12;
  Video.cursorShape = 0x0E0F;
  VideoWritten();
}

// What the window shows, as R, G, B bytes a pixel (its surface holds what either drawing
// put on the display).
struct Shown {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

Shown LookAtTheWindow() {
  Shown shown;
  SDL_Surface* surface = SDL_GetWindowSurface(TheWindow());
  if (!surface) return shown;
  shown.width = surface->w;
  shown.height = surface->h;
  shown.rgb.resize(static_cast<std::size_t>(surface->w) * surface->h * 3);
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      Uint32 pixel = 0;
      std::memcpy(&pixel, static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4,
                  sizeof pixel);
      uint8_t* to = shown.rgb.data() + (static_cast<std::size_t>(y) * surface->w + x) * 3;
      SDL_GetRGB(pixel, surface->format, &to[0], &to[1], &to[2]);
    }
  }
  SDL_UnlockSurface(surface);
  return shown;
}

struct PictureBoxCase {
  int windowWidth, windowHeight;
  int x, y, w, h;  // where the 4:3 picture goes
};

constexpr PictureBoxCase PictureSizes[] = {
    {720, 540, 0, 0, 720, 540},
    {1000, 700, 33, 0, 933, 700},
    {2880, 2160, 0, 0, 2880, 2160},
};

// Both drawings show the frame blown up by whole factors and smoothed to the 4:3 box,
// with black bars: the CPU within a level of the filter worked out in double precision,
// SDL's software renderer within the coarser steps of its own linear filter.
TEST_P(WindowTest, PictureIsTheFrameSharplyScaledInBlackBars) {
  const bool cpu = GetParam() == WindowDrawing::Cpu;
  const int tolerance = cpu ? 1 : 12;
  const double meanTolerance = cpu ? 0.05 : 0.25;
  FillScreenWithEverything();
  for (const PictureBoxCase& c : PictureSizes) {
    SDL_SetWindowSize(TheWindow(), c.windowWidth, c.windowHeight);
    window->Present();
    window->Sleep(50);
    const std::vector<uint32_t> frame = window->UploadedFrame();
    const Shown shown = LookAtTheWindow();
    ASSERT_EQ(shown.width, c.windowWidth);
    ASSERT_EQ(shown.height, c.windowHeight);
    int worst = 0;
    double total = 0;
    std::string where;
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        for (int channel = 0; channel < 3; ++channel) {
          const double want = inside ? SharpReference(frame.data(), FrameWidth, FrameHeight, c.w,
                                                      c.h, x - c.x, y - c.y, channel)
                                     : 0.0;
          const int off = std::abs(shown.At(x, y)[channel] - static_cast<int>(std::lround(want)));
          total += off;
          if (off > worst) {
            worst = off;
            where = std::to_string(x) + "," + std::to_string(y);
          }
        }
      }
    }
    const double mean = total / (3.0 * shown.width * shown.height);
    EXPECT_LE(worst, tolerance) << c.windowWidth << "x" << c.windowHeight << ": worst at " << where;
    EXPECT_LE(mean, meanTolerance) << c.windowWidth << "x" << c.windowHeight;
  }
}

// On the CPU a blink of the cursor draws its cell again and puts just that on the display;
// the rest of the window is left as it was. Through the renderer every frame is whole.
TEST_P(WindowTest, ABlinkPresentsOnlyTheCursorsCellOnTheCpu) {
  FillScreenWithEverything();
  for (const PictureBoxCase& c : PictureSizes) {
    SDL_SetWindowSize(TheWindow(), c.windowWidth, c.windowHeight);
    window->Present();
    window->Sleep(50);
    const std::vector<PixelRect> all = window->PresentedAreas();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].w * all[0].h, c.windowWidth * c.windowHeight);
    // A mark on the window's surface away from the cursor: only a full draw would clear it.
    SDL_Surface* surface = SDL_GetWindowSurface(TheWindow());
    const Uint32 mark = SDL_MapRGB(surface->format, 1, 2, 3);
    const SDL_Rect marked{c.x + 5, c.y + 5, 1, 1};
    SDL_FillRect(surface, &marked, mark);
    const bool wasOn = CursorBlinkOn(window->NowMs());
    while (CursorBlinkOn(window->NowMs()) == wasOn) window->Sleep(10);
    window->Sleep(20);
    const std::vector<PixelRect> blink = window->PresentedAreas();
    ASSERT_EQ(blink.size(), 1u) << c.windowWidth;
    if (GetParam() == WindowDrawing::Gpu) {
      // SDL's renderer presents whole frames.
      EXPECT_EQ(blink[0].w * blink[0].h, c.windowWidth * c.windowHeight);
      continue;
    }
    // The cursor's two scan lines of one cell, blown up, and a pixel of smoothing around.
    const double scaleX = static_cast<double>(c.w) / FrameWidth;
    const double scaleY = static_cast<double>(c.h) / FrameHeight;
    const int cellLeft = c.x + static_cast<int>((Video.cursorColumn - 1) * CellWidth * scaleX);
    const int lineTop = c.y + static_cast<int>(((Video.cursorRow - 1) * CellHeight + 14) * scaleY);
    EXPECT_LE(blink[0].w, std::ceil(CellWidth * scaleX) + 2) << c.windowWidth;
    EXPECT_LE(blink[0].h, std::ceil(2 * scaleY) + 2) << c.windowWidth;
    EXPECT_NEAR(blink[0].x, cellLeft, 1) << c.windowWidth;
    EXPECT_NEAR(blink[0].y, lineTop, 1) << c.windowWidth;
    const Shown shown = LookAtTheWindow();
    const uint8_t* kept = shown.At(marked.x, marked.y);
    EXPECT_EQ(std::vector<uint8_t>(kept, kept + 3), (std::vector<uint8_t>{1, 2, 3}))
        << c.windowWidth;
  }
}

// What tests wait on: a poll is counted idle once, when it first waits with all input
// taken; also when what it found first was a key's release, which brings no input. The
// blinks and events without input that end its waits later are the same poll going on.
TEST_P(WindowTest, APollIsIdleOnceItWaitsWithEverythingTaken) {
  const auto pushRelease = [] {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&event);
  };
  ShowCursor();
  window->Present();
  window->PollInput(0);  // the window's own events from its opening
  const uint64_t start = window->IdleWaits();
  At(host.Now() + 100ms, pushRelease);
  window->PollInput(1000);  // several blinks and a release in a second
  EXPECT_EQ(window->IdleWaits(), start + 1);

  pushRelease();
  window->PollInput(1000);
  EXPECT_TRUE(KeyBuffer.empty());
  EXPECT_EQ(window->IdleWaits(), start + 2);

  // Input there already, or none asked to wait for: not idle.
  PushKey(SDLK_TAB);
  window->PollInput(1000);
  window->PollInput(0);
  EXPECT_EQ(window->IdleWaits(), start + 2);
  EXPECT_EQ(KeyBuffer.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothDrawings, WindowTest,
                         ::testing::Values(WindowDrawing::Gpu, WindowDrawing::Cpu),
                         [](const ::testing::TestParamInfo<WindowDrawing>& info) {
                           return info.param == WindowDrawing::Gpu ? "Renderer" : "Cpu";
                         });

struct DrawingChoiceCase {
  const char* what;
  bool askedFor, device, accelerated;
  const char* renderer;
  const char* glRenderer;
  WindowDrawing chosen;
};

// Mesa's software drivers by their names; a real card's name may still mention LLVM.
TEST(WindowDrawingChoice, TheCpuDrawsWhereOpenGlWouldBeSoftware) {
  const DrawingChoiceCase cases[] = {
      {"no graphics device", false, false, false, "", "", WindowDrawing::Cpu},
      {"llvmpipe", false, true, true, "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)",
       WindowDrawing::Cpu},
      {"softpipe on GLES", false, true, true, "opengles2", "softpipe", WindowDrawing::Cpu},
      {"swrast", false, true, true, "opengl", "Software Rasterizer", WindowDrawing::Cpu},
      {"only SDL's software renderer", false, true, false, "software", "", WindowDrawing::Cpu},
      {"no renderer at all", false, true, false, "", "", WindowDrawing::Cpu},
      {"a Radeon", false, true, true, "opengl",
       "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", WindowDrawing::Gpu},
      {"an Intel", false, true, true, "opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
       WindowDrawing::Gpu},
      {"a renderer asked for by name", true, false, true, "opengl", "llvmpipe", WindowDrawing::Gpu},
  };
  for (const DrawingChoiceCase& c : cases) {
    EXPECT_EQ(ChooseDrawing(c.askedFor, c.device, c.accelerated, c.renderer, c.glRenderer),
              c.chosen)
        << c.what;
  }
}

// Without a display nothing opens, and nothing is left half open.
TEST(WindowOpen, FailsCleanlyWithoutADisplay) {
  const char* drivers[] = {"no-such-driver", "x11"};
  for (const char* driver : drivers) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    setenv("DISPLAY", ":nowhere", 1);
    std::string error;
    EXPECT_EQ(OpenWindowBackend(error), nullptr) << driver;
    EXPECT_FALSE(error.empty()) << driver;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << driver;
  }
}

// In a sanitizer build the leak checker's tally of system libraries' suppressed leaks is
// no line of the program's.
constexpr char QuietSanitizer[] = "LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\" ";

struct DisplayCase {
  const char* setting;  // APPGEN_DISPLAY, or null for none
  const char* message;
};

// Which back-end runs, from the outside: no terminal here and no display either.
TEST(BackendChoice, SaysWhyNoneCouldBeHad) {
  const DisplayCase cases[] = {
      {nullptr,
       "appgen: needs a terminal on standard input and output, or a display for its window ("},
      {"terminal", "appgen: needs a terminal on standard input and output\n"},
      {"window", "appgen: cannot open a window: "},
      {"tv", "appgen: APPGEN_DISPLAY must be terminal or window, not \"tv\"\n"},
  };
  ScratchDirectory scratch;
  for (const DisplayCase& c : cases) {
    std::string command =
        "env -u APPGEN_DISPLAY SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=dummy " +
        std::string(QuietSanitizer);
    if (c.setting) command += std::string("APPGEN_DISPLAY=") + c.setting + " ";
    command += std::string(APPGEN_BINARY) + " </dev/null >out 2>err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    const std::string said = ReadFileBytes("err");
    EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(ReadFileBytes("out"), "");
  }
}

// With neither a terminal nor a display SDL would fall back to a video driver that shows
// nothing, and the run would go on unseen: the program says why in one line and ends at
// once, as a launcher starts it (no SDL_VIDEODRIVER).
TEST(BackendChoice, NoDisplayEndsAtOnceWithoutAskingForADriver) {
  const char* settings[] = {"", "APPGEN_DISPLAY=window "};
  ScratchDirectory scratch;
  for (const char* setting : settings) {
    const std::string command =
        "timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u APPGEN_DISPLAY "
        "SDL_AUDIODRIVER=dummy " +
        std::string(QuietSanitizer) + std::string(setting) + APPGEN_BINARY +
        " x -s5 </dev/null >out 2>err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;  // timeout's 124 when it ran on
    const std::string said = ReadFileBytes("err");
    EXPECT_EQ(said.rfind("appgen: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(ReadFileBytes("out"), "");
  }
}

}  // namespace
