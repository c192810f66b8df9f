// SPDX-License-Identifier: GPL-2.0-or-later
// The window's run: its loop of waits, frames and SDL's events, the last screen's
// dismissal and the title. Drawing, geometry, keys and SDL's start are rooms of their own.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string_view>

#include "machine/vga_text.h"
#include "platform/mouse_queue.h"
#include "platform/process.h"
#include "platform/window/event_wait.h"
#include "platform/window/geometry.h"
#include "platform/window/keys.h"
#include "platform/window/painter.h"
#include "platform/window/sdl_video.h"
#include "platform/window/window.h"

namespace {

using Duration = HostClock::Duration;
using std::chrono::milliseconds;

// What the title adds while the last screen waits to be seen.
constexpr char DismissalHint[] = "a key or a click closes this window";
// Closing the window ends the run like a hang-up ends it in a terminal.
constexpr int ClosedWindowExitCode = 128 + SIGHUP;
// Frames go out at most this often: with vsync a present may wait for the display, and a
// fade's 5 ms steps must not each wait for one.
constexpr uint64_t FrameGapMs = 16;
constexpr uint64_t Never = UINT64_MAX;

// A signal ends SDL's wait at once: the watch posts an event for it.
void PostWakeEvent() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

class SdlWindowBackend final : public WindowBackend {
 public:
  SdlWindowBackend(HostClock& clock, WindowEventWait& wait, WindowDrawing drawing)
      : clock_(clock), wait_(wait), drawing_(drawing) {}

  bool Open(std::string& error) {
    if (!window_.Open(error)) return false;
    painter_ = OpenPainter(window_.Window(), drawing_);
    if (!painter_) {
      error = SdlProblem();
      return false;
    }
    SDL_StartTextInput();
    return true;
  }

  // The screen is looked at in the wait that follows, once the next frame is due: a fade's
  // steps come faster than frames, and drawing while the program waits anyway keeps its
  // pauses as long as they were meant to be.
  void Present() override { framePending_ = true; }

  void PollInput(int timeoutMs) override {
    Serve(NowMs() + static_cast<uint64_t>(std::max(timeoutMs, 0)), true, timeoutMs > 0);
  }

  void Sleep(uint32_t ms) override { Serve(NowMs() + ms, false, false); }

  uint64_t NowMs() override { return WholeMs(clock_.Now()); }

  void MouseEnable() override {
    mouseOn_ = true;
    MouseDriver.present = true;
  }

  // A signal first, as in every door; a closed window after.
  int TakePendingEnd() override {
    if (const int signo = PendingEndSignal(); signo != 0 && !signalTaken_) {
      signalTaken_ = true;
      return 128 + signo;
    }
    const int code = pendingEnd_;
    pendingEnd_ = 0;
    return code;
  }

  // A blank last screen (Esc on the menu leaves one) has nothing to read: the window goes
  // with the run. Any other stays until a key or a click, and its title says so.
  void WaitForDismissal() override {
    running_ = false;
    if (closed_ || ScreenShowsNothing(Video)) return;
    waitingForDismissal_ = true;
    ShowTitle();
    // The last frame goes out now, whatever the frame gap says: it is the one that stays.
    framePending_ = true;
    nextFrameMs_ = 0;
    DrawIfDue();
    while (!dismissed_ && !closed_ && PendingEndSignal() == 0) WaitAndRead(Never);
  }

  // Started from a menu the window runs in some directory the user never chose: the title
  // names the file in full.
  void FileSaved(const std::string& path) override {
    savedPath_ = path;
    ShowTitle();
  }

  bool EchoErrorsToStderr() const override { return true; }

  std::vector<uint32_t> UploadedFrame() const override {
    return std::vector<uint32_t>(screen_.Pixels(), screen_.Pixels() + FrameWidth * FrameHeight);
  }
  uint64_t IdleWaits() const override { return idleWaits_; }
  WindowDrawing Drawing() const override { return drawing_; }
  std::vector<PixelRect> PresentedAreas() const override { return painter_->Presented(); }

 private:
  void ShowTitle() {
    std::string title = ProgramName;
    std::string_view separator = ": ";
    if (!savedPath_.empty()) {
      title += std::string(separator) + "saved " + savedPath_;
      separator = "; ";
    }
    if (waitingForDismissal_) title += std::string(separator) + DismissalHint;
    SDL_SetWindowTitle(window_.Window(), title.c_str());
  }

  bool CursorShown() const { return !(Video.cursorShape & CursorHiddenBit); }

  // When a frame has to go out without the program asking: a change held back by the
  // frame gap, or the cursor's next blink.
  uint64_t NextDrawMs() const {
    if (closed_ || minimized_) return Never;
    uint64_t next = framePending_ || redraw_ ? nextFrameMs_ : Never;
    if (CursorShown()) next = std::min(next, blinkEdgeMs_);
    return next;
  }

  // A minimized window is not drawn (a present there may wait for ever on some systems);
  // it is drawn again whole when it comes back.
  void DrawIfDue() {
    if (closed_ || minimized_) return;
    const uint64_t now = NowMs();
    if (CursorShown() && now >= blinkEdgeMs_) {
      blinkEdgeMs_ = NextCursorBlinkEdge(now);
      framePending_ = true;
    }
    if (!(framePending_ || redraw_) || now < nextFrameMs_) return;
    const bool changed = screen_.Update(Video, MouseDriver, now);
    framePending_ = false;
    if (!changed && !redraw_) return;
    nextFrameMs_ = now + FrameGapMs;
    int outputWidth = 0;
    int outputHeight = 0;
    painter_->OutputSize(outputWidth, outputHeight);
    // A window drawn again from outside (shown, exposed, resized) is drawn whole.
    painter_->Paint(screen_.Pixels(), changed ? AreaRect(screen_.Changed()) : PixelRect{},
                    PictureBox(outputWidth, outputHeight), redraw_);
    redraw_ = false;
  }

  // Takes input until the deadline (or, when returnOnInput, until some arrives), drawing
  // whatever falls due meanwhile. An end from outside cuts it short. A poll that waits is
  // counted idle once, when it first waits with everything taken: at once, or after the
  // events it found brought no input (a key's release).
  void Serve(uint64_t deadline, bool returnOnInput, bool countIdle) {
    do {
      const InputSnapshot before = TakeInputSnapshot();
      if (countIdle && KeyBuffer.empty() && mouse_.waiting.empty() &&
          !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        ++idleWaits_;
        countIdle = false;
      }
      WaitAndRead(deadline);
      if (pendingEnd_ != 0 || PendingEndSignal() != 0) return;
      if (returnOnInput && InputArrivedSince(before)) return;
    } while (NowMs() < deadline);
  }

  // One wait for events, ending at the deadline or sooner when a held click or a frame
  // falls due; then everything that came is handled.
  void WaitAndRead(uint64_t deadline) {
    const uint64_t wakeMs = std::min(deadline, NextDrawMs());
    Duration wake = wakeMs == Never ? WindowEventWait::NoDeadline : milliseconds(wakeMs);
    if (!mouse_.waiting.empty()) wake = std::min(wake, mouse_.holdUntil);
    wait_.WaitForEvents(wake);
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    const MouseDriverState before = MouseDriver;
    ApplyMouse(mouse_, clock_.Now(), MouseDriver);
    if (MouseDriver.x != before.x || MouseDriver.y != before.y) framePending_ = true;
    DrawIfDue();
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        Close();
        break;
      case SDL_WINDOWEVENT:
        WindowEvent(event.window.event);
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        if (painter_->Lost(event.type)) {
          screen_.Invalidate();
          framePending_ = true;
        } else {
          redraw_ = true;
        }
        break;
      case SDL_KEYDOWN:
        Key(event.key.keysym, event.key.repeat != 0);
        break;
      case SDL_TEXTINPUT:
        Text(event.text.text);
        break;
      case SDL_MOUSEMOTION:
        Pointer(MouseAction::Move, event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (!running_) {
          if (event.type == SDL_MOUSEBUTTONDOWN) dismissed_ = true;
        } else if (event.button.button == SDL_BUTTON_LEFT) {
          Pointer(event.type == SDL_MOUSEBUTTONDOWN ? MouseAction::Press : MouseAction::Release,
                  event.button.x, event.button.y);
        }
        break;
      default:
        break;
    }
  }

  void WindowEvent(Uint8 what) {
    switch (what) {
      case SDL_WINDOWEVENT_CLOSE:
        Close();
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:
        minimized_ = true;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        minimized_ = false;
        redraw_ = true;
        break;
      default:
        break;
    }
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    SDL_HideWindow(window_.Window());
    if (running_) pendingEnd_ = ClosedWindowExitCode;
  }

  void Key(const SDL_Keysym& key, bool repeat) {
    if (IsFullscreenKey(key)) {
      if (!repeat) {
        ToggleFullscreen(window_.Window());
        redraw_ = true;
      }
      return;
    }
    if (!running_) {
      if (!repeat && !IsModifierKey(key.sym)) dismissed_ = true;
      return;
    }
    std::vector<uint8_t> codes;
    keys_.KeyDown(key, codes);
    KeyBuffer.insert(KeyBuffer.end(), codes.begin(), codes.end());
  }

  void Text(const char* text) {
    std::vector<uint8_t> codes;
    keys_.Text(text, codes);
    if (running_) KeyBuffer.insert(KeyBuffer.end(), codes.begin(), codes.end());
  }

  // The host's pointer is hidden over the picture while the program shows its own; moves
  // and clicks go to the driver while the run lasts.
  void Pointer(MouseAction action, int x, int y) {
    int windowWidth = 0;
    int windowHeight = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetWindowSize(window_.Window(), &windowWidth, &windowHeight);
    painter_->OutputSize(outputWidth, outputHeight);
    const std::optional<PointerSpot> spot =
        PointerOnPicture(x, y, windowWidth, windowHeight, outputWidth, outputHeight);
    if (!spot) return;
    const int cursor = mouseOn_ && spot->inside ? SDL_DISABLE : SDL_ENABLE;
    if (SDL_ShowCursor(SDL_QUERY) != cursor) SDL_ShowCursor(cursor);
    if (!mouseOn_ || !running_) return;
    mouse_.waiting.push_back({action, spot->column, spot->row});
  }

  ProgramWindow window_;
  std::unique_ptr<WindowPainter> painter_;
  VgaScreen screen_;
  bool framePending_ = true;
  bool redraw_ = true;
  uint64_t nextFrameMs_ = 0;
  uint64_t blinkEdgeMs_ = 0;
  MouseQueue mouse_;
  WindowKeys keys_;
  HostClock& clock_;
  WindowEventWait& wait_;
  WindowDrawing drawing_;
  bool mouseOn_ = false;
  bool running_ = true;
  bool closed_ = false;
  bool minimized_ = false;
  bool dismissed_ = false;
  bool waitingForDismissal_ = false;
  std::string savedPath_;
  int pendingEnd_ = 0;
  bool signalTaken_ = false;
  SignalWatch signalWatch_{PostWakeEvent};
  uint64_t idleWaits_ = 0;
};

}  // namespace

std::unique_ptr<WindowBackend> OpenWindowBackend(std::string& error, HostClock& clock,
                                                 WindowEventWait& wait, WindowDrawing drawing) {
  auto backend = std::make_unique<SdlWindowBackend>(clock, wait, drawing);
  if (!backend->Open(error)) return nullptr;
  return backend;
}

std::unique_ptr<WindowBackend> OpenWindowBackend(std::string& error) {
  return OpenWindowBackend(error, SteadyClock(), SdlEventWait());
}
