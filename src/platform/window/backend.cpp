// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>

#include "platform/window/window.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "machine/vga_text.h"
#include "platform/mouse_queue.h"
#include "platform/process.h"
#include "platform/window/keys.h"
#include "platform/window/page_wait.h"
#include "platform/window/surface_painter.h"

namespace {

using Duration = HostClock::Duration;
using std::chrono::milliseconds;

constexpr char ProgramName[] = "appgen";
// What the title adds while the last screen waits to be seen.
constexpr char DismissalHint[] = "a key or a click closes this window";
// The frame as the monitors of its day showed it: 720x400 pixels stretched to 4:3.
#ifdef __EMSCRIPTEN__
// In a page the canvas holds the frame pixel for pixel; the page stretches it to 4:3.
constexpr int ShownWidth = 720;
constexpr int ShownHeight = 400;
constexpr Uint32 WindowFlags = 0;
#else
constexpr int ShownWidth = 720;
constexpr int ShownHeight = 540;
constexpr Uint32 WindowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
constexpr int BytesPerPixel = 4;
// Closing the window ends the run like a hang-up ends it in a terminal.
constexpr int ClosedWindowExitCode = 128 + SIGHUP;
// Frames go out at most this often: with vsync a present may wait for the display, and a
// fade's 5 ms steps must not each wait for one.
constexpr uint64_t FrameGapMs = 16;
// How far ahead the next edge of the cursor blink is looked for.
constexpr uint64_t BlinkSearchMs = 2000;
constexpr uint64_t Never = UINT64_MAX;
// SDL's stand-ins for a display: they show nothing, so only one asked for by name is taken.
constexpr std::string_view StandInVideoDrivers[] = {"offscreen", "dummy"};

// Whether SDL_VIDEODRIVER (a name, or several separated by commas) names this driver.
bool AskedFor(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) return false;
  std::string_view names = asked;
  while (!names.empty()) {
    const std::size_t comma = std::min(names.find(','), names.size());
    if (SDL_strncasecmp(names.data(), driver, comma) == 0 && std::strlen(driver) == comma)
      return true;
    names.remove_prefix(std::min(comma + 1, names.size()));
  }
  return false;
}

#ifndef __EMSCRIPTEN__
// Without a runtime directory no Wayland compositor can be reached (unless WAYLAND_DISPLAY
// is a path), and libwayland would say so on standard error before SDL moves on: SDL is
// left to try its other drivers, so that a start without a display says one line.
void LeaveOutUnreachableWayland() {
  constexpr char Wayland[] = "wayland";
  if (std::getenv("SDL_VIDEODRIVER") || std::getenv("XDG_RUNTIME_DIR")) return;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display && display[0] == '/') return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (SDL_strcasecmp(name, Wayland) == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}
#endif

#ifndef __EMSCRIPTEN__
// SDL's wait knows nothing of signals: a thread that waits for the process layer's wake-up
// posts an event, so that a signal ends the wait at once.
class SignalWatch {
 public:
  SignalWatch() {
    if (SignalWakeDescriptor() < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { Watch(); });
  }
  ~SignalWatch() {
    if (!thread_.joinable()) return;
    [[maybe_unused]] ssize_t n = write(stop_[1], "x", 1);
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  void Watch() {
    for (;;) {
      struct pollfd fds[2] = {{SignalWakeDescriptor(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (fds[0].revents) {
        DrainSignalWake();
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        SDL_PushEvent(&event);
      }
    }
  }

  int stop_[2] = {-1, -1};
  std::thread thread_;
};
#endif

// The real wait: SDL's own, or in a page a sleep.
class SdlEventWait final : public WindowEventWait {
 public:
  explicit SdlEventWait(HostClock& clock) : clock_(clock) {}

  void WaitForEvents(Duration deadline) override {
    const Duration now = clock_.Now();
    if (deadline <= now) return;
    if (deadline == NoDeadline) {
      WaitInSdl(-1);
    } else {
      const auto ms = std::chrono::ceil<milliseconds>(deadline - now).count();
      WaitInSdl(static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
    }
  }

 private:
  // timeoutMs -1: no limit.
  static void WaitInSdl(int timeoutMs) {
#ifdef __EMSCRIPTEN__
    // A page can only sleep, and SDL's wait would wake it every millisecond to look: one
    // sleep to the wake-up instead. What arrives meanwhile waits in SDL's queue.
    // Cut short by whatever input the page hears.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    PageWait(timeoutMs < 0 ? UINT64_MAX : static_cast<uint64_t>(timeoutMs));
#else
    if (timeoutMs < 0) {
      SDL_WaitEvent(nullptr);
    } else {
      SDL_WaitEventTimeout(nullptr, timeoutMs);
    }
#endif
  }

  HostClock& clock_;
};

// Keys the window keeps for itself: they toggle full screen and never reach the program.
struct WindowKey {
  SDL_Keycode key;
  bool withAlt;
};
constexpr WindowKey FullscreenKeys[] = {
    {SDLK_F11, false}, {SDLK_RETURN, true}, {SDLK_KP_ENTER, true}};

// Modifier keys alone do not dismiss the last screen (Alt-Tab away must not close it).
constexpr SDL_Keycode ModifierKeys[] = {SDLK_LSHIFT, SDLK_RSHIFT,   SDLK_LCTRL,       SDLK_RCTRL,
                                        SDLK_LALT,   SDLK_RALT,     SDLK_LGUI,        SDLK_RGUI,
                                        SDLK_MODE,   SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR};

bool HoldsAlt(uint16_t mod) {
  return (mod & KMOD_ALT) && !(mod & KMOD_CTRL);
}

bool IsFullscreenKey(const SDL_Keysym& key) {
  for (const WindowKey& w : FullscreenKeys) {
    if (w.key == key.sym && w.withAlt == HoldsAlt(key.mod)) return true;
  }
  return false;
}

bool IsModifierKey(SDL_Keycode key) {
  return std::find(std::begin(ModifierKeys), std::end(ModifierKeys), key) != std::end(ModifierKeys);
}

struct Box {
  int x, y, w, h;
};

// Where the 4:3 picture goes in an output of that size: as large as fits, centred, black
// bars on the other two sides.
Box PictureBox(int outputWidth, int outputHeight) {
  int w = outputWidth;
  int h = static_cast<int>(static_cast<int64_t>(w) * ShownHeight / ShownWidth);
  if (h > outputHeight) {
    h = outputHeight;
    w = static_cast<int>(static_cast<int64_t>(h) * ShownWidth / ShownHeight);
  }
  return {(outputWidth - w) / 2, (outputHeight - h) / 2, std::max(w, 1), std::max(h, 1)};
}

int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}

// Whether the screen shows nothing at all: one colour everywhere, the cursor and the
// pointer left out.
bool BlankScreen(const VideoState& video) {
  std::vector<uint32_t> pixels(FrameWidth * FrameHeight);
  RenderVgaFrame(video, MouseDriverState{}, false, pixels.data());
  return std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels[0]; });
}

class SdlWindowBackend final : public WindowBackend {
 public:
  SdlWindowBackend(HostClock& clock, WindowEventWait& wait, WindowDrawing drawing)
      : clock_(clock), wait_(wait), drawing_(drawing) {}

  ~SdlWindowBackend() override {
    if (const char* path = std::getenv("APPGEN_DUMP_FRAME"); path && shownValid_) DumpFrame(path);
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    painter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open(std::string& error) {
    // WM_CLASS and the Wayland app id: what desktops match the .desktop file and icon by.
    setenv("SDL_VIDEO_X11_WMCLASS", ProgramName, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", ProgramName, 0);
    SDL_SetHint(SDL_HINT_APP_NAME, ProgramName);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The program's own signal handling ends a run in the window as everywhere else.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifndef __EMSCRIPTEN__
    LeaveOutUnreachableWayland();
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    videoUp_ = true;
    // With no display SDL falls back to a driver that shows nothing, and the run would go
    // on unseen for ever.
    if (const char* driver = SDL_GetCurrentVideoDriver()) {
      for (std::string_view standIn : StandInVideoDrivers) {
        if (standIn == driver && !AskedFor(driver)) {
          error = "no display, only SDL's " + std::string(driver) + " video driver";
          return false;
        }
      }
    }
    SDL_Rect usable{0, 0, ShownWidth, ShownHeight};
#ifndef __EMSCRIPTEN__
    SDL_GetDisplayUsableBounds(0, &usable);
#endif
    const int scale = std::max(1, std::min(usable.w / ShownWidth, usable.h / ShownHeight));
    window_ = SDL_CreateWindow(ProgramName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               ShownWidth * scale, ShownHeight * scale, WindowFlags);
    if (!window_) return Fail(error);
    if (!SetUpDrawing()) return Fail(error);
    SDL_StartTextInput();
    return true;
  }

  // The screen is looked at in the wait that follows, once the next frame is due: a fade's
  // steps come faster than frames, and drawing while the program waits anyway keeps its
  // pauses as long as they were meant to be.
  void Present() override {
    framePending_ = true;
    Video.changed = false;  // taken note of: the console's spin after activity stays short
  }

  void PollInput(int timeoutMs) override {
    if (timeoutMs > 0 && KeyBuffer.empty() && mouse_.waiting.empty() &&
        !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
      ++idleWaits_;
    Serve(NowMs() + static_cast<uint64_t>(std::max(timeoutMs, 0)), true);
  }

  void Sleep(uint32_t ms) override {
    Serve(NowMs() + ms, false);
  }

  uint64_t NowMs() override {
    return WholeMs(clock_.Now());
  }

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
    if (closed_ || BlankScreen(Video)) return;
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

  bool EchoErrorsToStderr() const override {
    return true;
  }

  std::vector<uint32_t> UploadedFrame() const override {
    return shown_;
  }
  uint64_t IdleWaits() const override {
    return idleWaits_;
  }
  WindowDrawing Drawing() const override {
    return drawing_;
  }
  std::vector<PixelRect> PresentedAreas() const override {
    return painter_ ? painter_->Presented() : presented_;
  }

 private:
  void ShowTitle() {
    std::string title = ProgramName;
    std::string_view separator = ": ";
    if (!savedPath_.empty()) {
      title += std::string(separator) + "saved " + savedPath_;
      separator = "; ";
    }
    if (waitingForDismissal_) title += std::string(separator) + DismissalHint;
    SDL_SetWindowTitle(window_, title.c_str());
  }

  bool Fail(std::string& error) {
    error = SDL_GetError();
    if (error.empty()) error = "no video driver";
    return false;
  }

  // The renderer where a graphics card draws; the CPU where OpenGL would be drawn in
  // software, or there is no graphics device at all (then Mesa is not even loaded).
  bool SetUpDrawing() {
#ifdef __EMSCRIPTEN__
    // A page's canvas is drawn by the browser, whatever its WebGL runs on.
    if (drawing_ == WindowDrawing::Automatic) drawing_ = WindowDrawing::Gpu;
#endif
    const bool askedFor = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    const bool device = HasGraphicsDevice();
    if (drawing_ == WindowDrawing::Automatic && !askedFor && !device) drawing_ = WindowDrawing::Cpu;
    if (drawing_ != WindowDrawing::Cpu) CreateRenderer();
    if (drawing_ == WindowDrawing::Automatic) {
      SDL_RendererInfo info{};
      if (renderer_) SDL_GetRendererInfo(renderer_, &info);
      drawing_ =
          ChooseDrawing(askedFor, device, info.flags & SDL_RENDERER_ACCELERATED,
                        renderer_ ? info.name : "", renderer_ ? GlRendererName(renderer_) : "");
    }
    if (drawing_ == WindowDrawing::Cpu) {
      if (renderer_) SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      painter_ = std::make_unique<SurfacePainter>(window_, FrameWidth, FrameHeight);
      if (painter_->Open()) {
        screen_.Invalidate();
        shownValid_ = false;
        framePending_ = true;
        return true;
      }
      // No surface to draw on (some drivers have none): the renderer after all.
      painter_.reset();
      drawing_ = WindowDrawing::Gpu;
      CreateRenderer();
    }
    return renderer_ && CreateFrameTexture();
  }

  void CreateRenderer() {
    renderer_ = SDL_CreateRenderer(
        window_, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_)
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) return;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    maxTexture_ = info.max_texture_width > 0
                      ? std::min(info.max_texture_width, info.max_texture_height)
                      : INT_MAX;
  }

  // The size of what is drawn on, in pixels.
  void OutputSize(int& width, int& height) const {
    width = height = 0;
    if (renderer_) {
      SDL_GetRendererOutputSize(renderer_, &width, &height);
    } else if (painter_) {
      painter_->OutputSize(width, height);
    }
  }

  bool CreateFrameTexture() {
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                               FrameWidth, FrameHeight);
    if (!frame_) return false;
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    screen_.Invalidate();
    shownValid_ = false;
    framePending_ = true;
    return true;
  }

  // Sharp scaling: the frame is first blown up by whole factors, pixel for pixel, to at
  // least the size it is shown at, and only that is smoothed down to the final size, so
  // the smoothing never spans more than one output pixel.
  bool PrepareScaled(const Box& box) {
    const int fx = std::clamp(CeilDiv(box.w, FrameWidth), 1, std::max(1, maxTexture_ / FrameWidth));
    const int fy =
        std::clamp(CeilDiv(box.h, FrameHeight), 1, std::max(1, maxTexture_ / FrameHeight));
    if (scaled_ && fx == scaleX_ && fy == scaleY_) return true;
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                FrameWidth * fx, FrameHeight * fy);
    if (!scaled_) return false;
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    scaleX_ = fx;
    scaleY_ = fy;
    MarkStale(0, FrameHeight);
    return true;
  }

  void MarkStale(int top, int bottom) {
    staleTop_ = std::min(staleTop_, top);
    staleBottom_ = std::max(staleBottom_, bottom);
  }

  // Only the rows that changed go up again (a blink or a typed letter is one text row):
  // on a machine without a graphics card every row costs.
  void Upload() {
    const uint32_t* pixels = screen_.Pixels();
    uint32_t* shown = shown_.data();
    auto same = [&](int y) {
      return std::equal(pixels + y * FrameWidth, pixels + (y + 1) * FrameWidth,
                        shown + y * FrameWidth);
    };
    // Only what the screen drew again can differ.
    const FrameArea& drawn = screen_.Changed();
    int top = shownValid_ ? drawn.top : 0;
    int bottom = shownValid_ ? std::max(drawn.bottom, top) : FrameHeight;
    if (shownValid_) {
      while (top < bottom && same(top)) ++top;
      while (bottom > top && same(bottom - 1)) --bottom;
    }
    if (top == bottom) return;
    // The columns too, for the CPU, which draws again only where a change reaches.
    int left = 0;
    int right = FrameWidth;
    if (shownValid_) {
      left = FrameWidth;
      right = 0;
      for (int y = top; y < bottom; ++y) {
        const uint32_t* now = pixels + y * FrameWidth;
        const uint32_t* before = shown + y * FrameWidth;
        int l = 0;
        while (l < left && now[l] == before[l]) ++l;
        int r = FrameWidth;
        while (r > std::max(right, l) && now[r - 1] == before[r - 1]) --r;
        left = std::min(left, l);
        right = std::max(right, r);
      }
    }
    std::copy(pixels + top * FrameWidth, pixels + bottom * FrameWidth, shown + top * FrameWidth);
    shownValid_ = true;
    if (frame_) {
      const SDL_Rect rows{0, top, FrameWidth, bottom - top};
      SDL_UpdateTexture(frame_, &rows, shown + top * FrameWidth, FrameWidth * BytesPerPixel);
    }
    MarkStale(top, bottom);
    changedLeft_ = std::min(changedLeft_, left);
    changedRight_ = std::max(changedRight_, right);
  }

  void DrawOnCpu() {
    int outputWidth = 0;
    int outputHeight = 0;
    painter_->OutputSize(outputWidth, outputHeight);
    const Box box = PictureBox(outputWidth, outputHeight);
    const PixelRect changed{changedLeft_, staleTop_, changedRight_ - changedLeft_,
                            staleBottom_ - staleTop_};
    painter_->Paint(shown_.data(), changed, {box.x, box.y, box.w, box.h}, !painterValid_);
    painterValid_ = true;
    staleTop_ = FrameHeight;
    staleBottom_ = 0;
    changedLeft_ = FrameWidth;
    changedRight_ = 0;
  }

  void Render(uint64_t now) {
    nextFrameMs_ = now + FrameGapMs;
    if (painter_) {
      // A window drawn again from outside (shown, exposed, resized) is drawn whole.
      if (redraw_) painterValid_ = false;
      redraw_ = false;
      DrawOnCpu();
      return;
    }
    redraw_ = false;
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const Box box = PictureBox(outputWidth, outputHeight);
    const SDL_Rect target{box.x, box.y, box.w, box.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (PrepareScaled(box)) {
      if (staleTop_ < staleBottom_) {
        const SDL_Rect from{0, staleTop_, FrameWidth, staleBottom_ - staleTop_};
        const SDL_Rect to{0, staleTop_ * scaleY_, FrameWidth * scaleX_,
                          (staleBottom_ - staleTop_) * scaleY_};
        SDL_SetRenderTarget(renderer_, scaled_);
        SDL_RenderCopy(renderer_, frame_, &from, &to);
        SDL_SetRenderTarget(renderer_, nullptr);
        staleTop_ = FrameHeight;
        staleBottom_ = 0;
      }
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, scaled_, nullptr, &target);
    } else {
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, frame_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
    presented_ = {{0, 0, outputWidth, outputHeight}};
  }

  bool CursorShown() const {
    return !(Video.cursorShape & CursorHiddenBit);
  }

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
      blinkEdgeMs_ = NextBlinkEdge(now);
      framePending_ = true;
    }
    if (!(framePending_ || redraw_) || now < nextFrameMs_) return;
    const bool changed = screen_.Update(Video, MouseDriver, now);
    Video.changed = false;
    framePending_ = false;
    if (changed) Upload();
    if (changed || redraw_) Render(now);
  }

  // The blink is known only as on or off at a moment; its next edge is looked for.
  static uint64_t NextBlinkEdge(uint64_t now) {
    const bool on = CursorBlinkOn(now);
    for (uint64_t t = now + 1; t <= now + BlinkSearchMs; ++t) {
      if (CursorBlinkOn(t) != on) return t;
    }
    return now + BlinkSearchMs;
  }

  // Takes input until the deadline (or, when returnOnInput, until some arrives), drawing
  // whatever falls due meanwhile. An end from outside cuts it short.
  void Serve(uint64_t deadline, bool returnOnInput) {
    do {
      const std::size_t keys = KeyBuffer.size();
      const MouseDriverState mouse = MouseDriver;
      WaitAndRead(deadline);
      if (pendingEnd_ != 0 || PendingEndSignal() != 0) return;
      if (returnOnInput && (KeyBuffer.size() != keys || MouseDriver.leftDown != mouse.leftDown ||
                            MouseDriver.x != mouse.x || MouseDriver.y != mouse.y))
        return;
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
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          Close();
        } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                   event.window.event == SDL_WINDOWEVENT_HIDDEN) {
          minimized_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SHOWN ||
                   event.window.event == SDL_WINDOWEVENT_RESTORED ||
                   event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
          minimized_ = false;
          redraw_ = true;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
        MarkStale(0, FrameHeight);
        redraw_ = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        // What the textures held is gone with the device.
        SDL_DestroyTexture(frame_);
        SDL_DestroyTexture(scaled_);
        frame_ = scaled_ = nullptr;
        scaleX_ = scaleY_ = 0;
        CreateFrameTexture();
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

  void Close() {
    if (closed_) return;
    closed_ = true;
    SDL_HideWindow(window_);
    if (running_) pendingEnd_ = ClosedWindowExitCode;
  }

  void Key(const SDL_Keysym& key, bool repeat) {
    if (IsFullscreenKey(key)) {
      if (!repeat) ToggleFullscreen();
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

  void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_ = true;
  }

  // A pointer position in window coordinates, through the picture's box to the driver's
  // cells (a text-mode driver reports whole cells), clamped at the edges.
  void Pointer(MouseAction action, int x, int y) {
    int windowWidth = 0;
    int windowHeight = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    OutputSize(outputWidth, outputHeight);
    if (windowWidth <= 0 || windowHeight <= 0) return;
    const double px = static_cast<double>(x) * outputWidth / windowWidth;
    const double py = static_cast<double>(y) * outputHeight / windowHeight;
    const Box box = PictureBox(outputWidth, outputHeight);
    const bool inside = px >= box.x && px < box.x + box.w && py >= box.y && py < box.y + box.h;
    const int cursor = mouseOn_ && inside ? SDL_DISABLE : SDL_ENABLE;
    if (SDL_ShowCursor(SDL_QUERY) != cursor) SDL_ShowCursor(cursor);
    if (!mouseOn_ || !running_) return;
    const int units =
        std::clamp(static_cast<int>((px - box.x) * (MouseMaxX + 1) / box.w), 0, MouseMaxX);
    const int unitsDown =
        std::clamp(static_cast<int>((py - box.y) * (MouseMaxY + 1) / box.h), 0, MouseMaxY);
    mouse_.waiting.push_back(
        {action, units / MouseUnitsPerCell + 1, unitsDown / MouseUnitsPerCell + 1});
  }

  void DumpFrame(const char* path) const {
    if (std::FILE* out = std::fopen(path, "wb")) {
      std::fwrite(shown_.data(), BytesPerPixel, shown_.size(), out);
      std::fclose(out);
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  bool videoUp_ = false;
  int maxTexture_ = INT_MAX;
  int scaleX_ = 0;
  int scaleY_ = 0;
  int staleTop_ = 0;  // the rows of the scaled picture still to be drawn again
  int staleBottom_ = FrameHeight;
  int changedLeft_ = 0;  // and the columns that changed in them, for the CPU
  int changedRight_ = FrameWidth;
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
  std::unique_ptr<SurfacePainter> painter_;  // drawing on the CPU: no renderer then
  bool painterValid_ = false;                // it has drawn the whole window once
  std::vector<PixelRect> presented_;
  bool mouseOn_ = false;
  bool running_ = true;
  bool closed_ = false;
  bool minimized_ = false;
  bool dismissed_ = false;
  bool waitingForDismissal_ = false;
  std::string savedPath_;
  int pendingEnd_ = 0;
  bool signalTaken_ = false;
#ifndef __EMSCRIPTEN__
  SignalWatch signalWatch_;
#endif
  std::vector<uint32_t> shown_ = std::vector<uint32_t>(FrameWidth * FrameHeight);
  bool shownValid_ = false;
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
  static SdlEventWait wait(SteadyClock());
  return OpenWindowBackend(error, SteadyClock(), wait);
}
