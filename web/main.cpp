// SPDX-License-Identifier: GPL-2.0-or-later
// The program in a browser page: the window back-end on the page's canvas, the sound options
// from the page's address, and every application file the run saves handed to the browser
// as a download. The file system is the page's memory; the current directory is its root.
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "machine/cp437.h"
#include "machine/utf8.h"
#include "machine/video.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/window/touch_reach.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t LastFrameMs = 50;
// Every event that can bring the page input ends its waits, so an idle program need not
// look for itself: each look costs the browser a task and the program a resumption, which
// once a second made an idle page cost half again as much as an empty one. Once a minute
// is what a browser allows a hidden tab anyway.
constexpr int PageIdleWaitMs = 60'000;

// clang-format off
// The value of midas= in the page's query string, or null.
EM_JS(char*, PageMidasOption, (), {
  const value = new URLSearchParams(location.search).get('midas');
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});

EM_JS(void, PageFirstFrame, (), {
  if (Module.onFirstFrame) Module.onFirstFrame();
});

EM_JS(void, PageFileWritten, (const char* name, const uint8_t* bytes, size_t size), {
  if (Module.onFileWritten)
    Module.onFileWritten(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

// Whether leaving the page now would throw away an application in the making.
EM_JS(void, PageAskBeforeLeaving, (bool ask), {
  if (Module.onAskBeforeLeaving) Module.onAskBeforeLeaving(ask);
});

EM_JS(void, PageRunEnded, (int exitCode), {
  if (Module.onRunEnded) Module.onRunEnded(exitCode);
});

// What a screen reader is given: the screen's rows as text, the item or question the focus
// is on with its answer, the text being edited after each key, the error line.
EM_JS(void, PageScreenText, (const char* text), {
  if (Module.onScreenText) Module.onScreenText(UTF8ToString(text));
});
EM_JS(void, PageFocus, (const char* label, const char* answer), {
  if (Module.onFocus) Module.onFocus(UTF8ToString(label), UTF8ToString(answer));
});
EM_JS(void, PageEdited, (const char* text), {
  if (Module.onEdited) Module.onEdited(UTF8ToString(text));
});
EM_JS(void, PageErrorLine, (const char* line), {
  if (Module.onErrorLine) Module.onErrorLine(UTF8ToString(line));
});

// The application in progress, kept by the page (empty: nothing to keep); what it kept
// for a run before this one, or null; that this run took it up.
EM_JS(void, PageKeep, (const char* kept), {
  if (Module.onKeep) Module.onKeep(UTF8ToString(kept));
});
EM_JS(char*, PageKept, (), {
  const kept = Module.kept ? Module.kept() : null;
  if (!kept) return 0;
  const size = lengthBytesUTF8(kept) + 1;
  const text = _malloc(size);
  stringToUTF8(kept, text, size);
  return text;
});
EM_JS(void, PageRestored, (), {
  if (Module.onRestored) Module.onRestored();
});
// clang-format on

// Code page 437 text as the page's UTF-8.
std::string PageText(std::string_view text) {
  std::string out;
  for (char c : text) out += Cp437Utf8(static_cast<uint8_t>(c));
  return out;
}

// The screen's characters, row under row.
std::string ScreenAsText() {
  std::string rows;
  for (int row = 0; row < ScreenRows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column)
      rows += Cp437Utf8(Video.memory[(row * ScreenColumns + column) * 2]);
    rows += '\n';
  }
  return rows;
}

// Shows what the window back-end shows and hands each file the run saves to the page, as
// the save tells of it: whatever its name, and only once it is whole. It also tells the
// page when leaving would lose answers: while the run says an application is in progress,
// until the save.
class PageBackend final : public Backend {
 public:
  explicit PageBackend(std::unique_ptr<WindowBackend> window) : window_(std::move(window)) {}

  uint64_t IdleWaits() const { return window_->IdleWaits(); }

  void Present() override {
    window_->Present();
    if (!presented_) PageFirstFrame();
    presented_ = true;
    TellScreenText();
  }
  void PollInput(int timeoutMs) override { window_->PollInput(timeoutMs); }
  int IdleWaitMs() const override { return PageIdleWaitMs; }
  void Sleep(uint32_t ms) override { window_->Sleep(ms); }
  uint64_t NowMs() override { return window_->NowMs(); }
  void MouseEnable() override { window_->MouseEnable(); }
  int TakePendingEnd() override { return window_->TakePendingEnd(); }
  bool EchoErrorsToStderr() const override { return window_->EchoErrorsToStderr(); }

  void FileSaved(const std::string& path) override {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const std::string name = std::filesystem::path(path).filename().string();
    PageFileWritten(name.c_str(), bytes.data(), bytes.size());
    saved_ = true;
    AskBeforeLeaving(false);
    PageKeep("");
  }

  void ApplicationInProgress(bool inProgress) override {
    AskBeforeLeaving(inProgress && !saved_);
    if (!inProgress) PageKeep("");
  }

  void FocusMoved(std::string_view label, std::string_view answer) override {
    TellScreenText();  // the screen first: what the focus is said on is already shown
    PageFocus(PageText(label).c_str(), PageText(answer).c_str());
  }
  void FieldEdited(std::string_view text) override { PageEdited(PageText(text).c_str()); }
  void ErrorShown(std::string_view line) override {
    TellScreenText();
    PageErrorLine(PageText(line).c_str());
  }

  void ClickZonesShown(const std::vector<ClickZone>& zones) override { zones_ = zones; }
  const std::vector<ClickZone>& ClickZones() const { return zones_; }

  void KeepApplication(std::string_view kept) override {
    if (!saved_) PageKeep(std::string(kept).c_str());
  }
  std::string KeptApplication() override {
    std::string kept;
    if (char* text = PageKept()) {
      kept = text;
      std::free(text);
    }
    return kept;
  }
  void ApplicationRestored() override { PageRestored(); }

  void AskBeforeLeaving(bool ask) {
    if (ask == asking_) return;
    asking_ = ask;
    PageAskBeforeLeaving(ask);
  }

 private:
  std::unique_ptr<WindowBackend> window_;
  bool presented_ = false;
  bool saved_ = false;
  bool asking_ = false;
  uint64_t textGeneration_ = ~uint64_t{0};
  std::string text_;
  std::vector<ClickZone> zones_;

  // The screen's text goes to the page when its characters change (not its colours).
  void TellScreenText() {
    if (Video.generation == textGeneration_) return;
    textGeneration_ = Video.generation;
    std::string rows = ScreenAsText();
    if (rows == text_) return;
    text_ = std::move(rows);
    PageScreenText(text_.c_str());
  }
};

PageBackend* Page = nullptr;

}  // namespace

// For the page's tests: how often the program has sat waiting with all input taken, and
// what the audio output has been handed so far.
extern "C" EMSCRIPTEN_KEEPALIVE double AppgenIdleWaits() {
  return Page ? static_cast<double>(Page->IdleWaits()) : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE double AppgenAudioBlocks() {
  return static_cast<double>(AudioDelivered().blocks);
}
extern "C" EMSCRIPTEN_KEEPALIVE double AppgenAudibleBlocks() {
  return static_cast<double>(AudioDelivered().audibleBlocks);
}

// Where the page looks when it shows the frame close up: the cursor's cell (column plus 80
// times the row, from 0), or -1 while the cursor is hidden.
extern "C" EMSCRIPTEN_KEEPALIVE int AppgenCursorCell() {
  if (Video.cursorShape & CursorHiddenBit) return -1;
  return (Video.cursorRow - 1) * ScreenColumns + (Video.cursorColumn - 1);
}

// What the page's own keys and a device's keyboard send, put to the program as the
// desktop's keys and text come: as SDL's events, through the same translation.
extern "C" EMSCRIPTEN_KEEPALIVE void AppgenPressKey(int key, int withShift, int withAlt) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  event.key.keysym.mod =
      static_cast<Uint16>((withShift ? KMOD_LSHIFT : 0) | (withAlt ? KMOD_LALT : 0));
  SDL_PushEvent(&event);
  if (withAlt) {
    // The text a key with Alt would type is not waited for: none comes.
    SDL_Event none{};
    none.type = SDL_TEXTINPUT;
    SDL_PushEvent(&none);
  }
}

namespace {

// A finger on the frame, in the frame's pixels, with the thumb's reach there. It works as
// the mouse, its whole gesture moved to where its first touch counts.
enum class TouchPhase { Down = 0, Moved = 1, Up = 2 };
FramePoint TouchShift{0, 0};

void PushPointer(Uint32 type, FramePoint at) {
  SDL_Event event{};
  event.type = type;
  const int x = std::clamp(static_cast<int>(std::floor(at.x)), 0, FrameWidth - 1);
  const int y = std::clamp(static_cast<int>(std::floor(at.y)), 0, FrameHeight - 1);
  if (type == SDL_MOUSEMOTION) {
    event.motion.which = SDL_TOUCH_MOUSEID;
    event.motion.x = x;
    event.motion.y = y;
  } else {
    event.button.which = SDL_TOUCH_MOUSEID;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
  }
  SDL_PushEvent(&event);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void AppgenTouch(int phase, double x, double y, double reachX,
                                                 double reachY) {
  const FramePoint touched{x, y};
  if (static_cast<TouchPhase>(phase) == TouchPhase::Down) {
    const FramePoint counts =
        TapPoint(Page ? Page->ClickZones() : std::vector<ClickZone>{}, touched, reachX, reachY);
    TouchShift = {counts.x - x, counts.y - y};
  }
  const FramePoint at{x + TouchShift.x, y + TouchShift.y};
  PushPointer(SDL_MOUSEMOTION, at);
  switch (static_cast<TouchPhase>(phase)) {
    case TouchPhase::Down:
      PushPointer(SDL_MOUSEBUTTONDOWN, at);
      break;
    case TouchPhase::Up:
      PushPointer(SDL_MOUSEBUTTONUP, at);
      break;
    case TouchPhase::Moved:
      break;
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE void AppgenTypeCharacter(uint32_t codePoint) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  if (codePoint >= 0x10000) return;  // nothing the screen's characters hold
  const Utf8Bytes text = EncodeUtf8(codePoint);
  std::copy(text.bytes, text.bytes + text.length, event.text.text);
  SDL_PushEvent(&event);
}

int main() {
  if (char* midas = PageMidasOption()) {
    setenv("MIDAS", midas, 1);
    std::free(midas);
  }
  ResetHardwareState();
  std::string problem;
  std::unique_ptr<WindowBackend> window = OpenWindowBackend(problem);
  if (!window) {
    std::fprintf(stderr, "appgen: cannot show the frame: %s\n", problem.c_str());
    PageRunEnded(1);
    return 1;
  }
  // Never closed: the last screen stays on the page until it is reloaded.
  static PageBackend page(std::move(window));
  Page = &page;
  ActiveBackend = &page;
  const int exitCode = RunApplication({"appgen"});
  // The last frame may be held back for the frame rate; let it out before the page is left
  // to itself.
  page.Sleep(LastFrameMs);
  page.AskBeforeLeaving(false);
  PageRunEnded(exitCode);
  return exitCode;
}
