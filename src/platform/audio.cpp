// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#ifndef __EMSCRIPTEN__
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#endif

#include "platform/backend.h"
#include "platform/process.h"

namespace {

constexpr std::size_t DriverNameSize = 64;
constexpr AudioFormat ProbeFormat = {44100, 2, 16};  // what the settings ask for by default

#ifndef __EMSCRIPTEN__
// A sound server that answers but never links the stream (PipeWire without its session
// manager) keeps SDL's open waiting for ever; past this the device counts as not there. A
// working server opens in about a tenth of it; with it the title still comes within 3 s.
constexpr auto HostAnswerDeadline = std::chrono::milliseconds(1500);
// The wait looks this often whether an end signal came, which ends it at once.
constexpr auto EndSignalLook = std::chrono::milliseconds(20);

// Set when a start or an open of the host's output did not come back in time. The thread
// that waits in it is left there, and SDL's audio with it: nothing here calls SDL's audio
// again, nor reads what that thread may still write.
std::atomic<bool> HostStuck = false;
#endif

// Plain data only: the callback thread may still read it while the program ends.
struct {
  SDL_AudioDeviceID device = 0;  // open from a probe or AudioOpen to AudioShutdown
  bool driverUp = false;
  char driverName[DriverNameSize] = {};  // what the driver was started for
  AudioFormat asked = {};                // what the open device was asked for
  AudioFormat obtained = {};
  bool held = false;  // from AudioOpen to AudioRelease
  bool leftToProcessEnd = false;
  AudioFill fill = nullptr;
  uint8_t silence = 0;  // the byte value of a silent sample in the obtained format
  bool muted = false;   // plays silence in real time: the browser's stand-in for dummy
  AudioBlockCounts counts;
  int heldStandardError = -1;  // fd 2 as it was while the output is open on a terminal
} Audio;

// ALSA and friends print to standard error when no device exists; that would land in the
// middle of our screen. Keep fd 2 on /dev/null while SDL probes and opens.
class QuietStandardError {
 public:
  QuietStandardError() {
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Some back-ends also complain from the audio thread (ALSA underruns). When standard error is
// our screen, keep it quiet for as long as the output is open; elsewhere (tests, logs, a
// terminal beside our window) it stays where it is, so that real faults can still be read.
void HoldStandardErrorQuiet() {
  if (Audio.heldStandardError >= 0 || !isatty(STDERR_FILENO)) return;
  if (ActiveBackend && ActiveBackend->EchoErrorsToStderr()) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  Audio.heldStandardError = dup(STDERR_FILENO);
  if (Audio.heldStandardError >= 0) dup2(null, STDERR_FILENO);
  close(null);
}

void ReleaseStandardError() {
  if (Audio.heldStandardError < 0) return;
  dup2(Audio.heldStandardError, STDERR_FILENO);
  close(Audio.heldStandardError);
  Audio.heldStandardError = -1;
}

void Callback(void* /*user*/, Uint8* stream, int bytes) {
  const size_t size = static_cast<size_t>(bytes);
  if (Audio.fill) Audio.fill(stream, bytes);
  if (!Audio.fill || Audio.muted) SDL_memset(stream, Audio.silence, size);
  ++Audio.counts.blocks;
  for (size_t i = 0; i < size; ++i) {
    if (stream[i] != Audio.silence) {
      ++Audio.counts.audibleBlocks;
      break;
    }
  }
}

// The driver a request means: the one named, or for the host output the one that
// SDL_AUDIODRIVER names now (none: SDL's own choice).
const char* DriverNameOf(const char* driver) {
  if (driver != nullptr) return driver;
  const char* setting = SDL_getenv("SDL_AUDIODRIVER");
  return setting != nullptr ? setting : "";
}

bool DriverUpFor(const char* driver) {
  return Audio.driverUp && SDL_strcmp(Audio.driverName, DriverNameOf(driver)) == 0;
}

bool SameFormat(const AudioFormat& a, const AudioFormat& b) {
  return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits;
}

void CloseDevice() {
  if (Audio.device != 0) SDL_CloseAudioDevice(Audio.device);
  Audio.device = 0;
  Audio.held = false;
  Audio.fill = nullptr;
}

#ifndef __EMSCRIPTEN__
// A driver with no device to drive, stopping on a thread of its own: stopping waits for its
// hot-plug thread (ALSA's looks every 100 ms), and nothing needs to wait for that.
std::thread DriverStopping;
#endif

// Every other use of SDL's audio comes after a stop in the background has finished.
void AfterBackgroundStop() {
#ifndef __EMSCRIPTEN__
  if (DriverStopping.joinable()) DriverStopping.join();
#endif
}

void StopDriver() {
  CloseDevice();
  if (Audio.driverUp) SDL_AudioQuit();
  Audio.driverUp = false;
}

// The driver found no device: it goes, without the program waiting for it.
void StopDriverInBackground() {
#ifdef __EMSCRIPTEN__
  StopDriver();
#else
  Audio.driverUp = false;
  DriverStopping = std::thread([] { SDL_AudioQuit(); });
#endif
}

bool StartDriver(const char* driver) {
#ifdef __EMSCRIPTEN__
  // A page has no threads for SDL's dummy driver to run on; the page's own output playing
  // silence keeps the same real-time pace.
  Audio.muted = driver != nullptr && SDL_strcmp(driver, "dummy") == 0;
  if (Audio.muted) driver = nullptr;
#endif
  // SDL_AudioInit(nullptr) honours SDL_AUDIODRIVER and never picks dummy or disk by itself.
  if (SDL_AudioInit(driver) != 0) return false;
  Audio.driverUp = true;
  return true;
}

// The driver for this request, started unless it is up already.
bool UseDriver(const char* driver) {
  AfterBackgroundStop();
  if (DriverUpFor(driver)) return true;
  const char* name = DriverNameOf(driver);
  StopDriver();
  if (!StartDriver(driver)) return false;
  SDL_strlcpy(Audio.driverName, name, sizeof Audio.driverName);
  return true;
}

SDL_AudioSpec SpecOf(const AudioFormat& format) {
  SDL_AudioSpec request{};
  request.freq = format.rate;
  request.channels = static_cast<Uint8>(format.channels);
  request.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  // Background music: latency does not matter, fewer wake-ups do. A page renders it on its
  // one thread, so there each wake-up costs more.
#ifdef __EMSCRIPTEN__
  constexpr Uint16 BlockFrames = 8192;
#else
  constexpr Uint16 BlockFrames = 2048;
#endif
  request.samples = BlockFrames;
  request.callback = Callback;
  return request;
}

// Opens paused: the callback runs only once AudioStart says so.
bool OpenDevice(const AudioFormat& wanted) {
  SDL_AudioSpec want = SpecOf(wanted);
  SDL_AudioSpec got{};
  // The format is ours to choose; SDL converts to what the hardware takes.
  Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (Audio.device == 0) return false;
  Audio.asked = wanted;
  Audio.obtained = {got.freq, got.channels, SDL_AUDIO_BITSIZE(got.format) == 8 ? 8 : 16};
  Audio.silence = got.silence;
  return true;
}

// The output never outlives the program, whichever way it ends.
struct CloseAtExit {
  ~CloseAtExit() { AudioShutdown(); }
} CloseAtExitGuard;

// Starts the driver and opens its device, as open(); false when it fails or does not come
// back by the deadline, or an end signal came meanwhile. A thread that cannot be started
// throws std::system_error, as any other.
template <typename F>
bool OpensInTime(F open) {
#ifdef __EMSCRIPTEN__
  return open();
#else
  if (HostStuck) return false;
  struct Answer {
    std::mutex lock;
    std::condition_variable came;
    bool done = false;
    bool opened = false;
  };
  auto answer = std::make_shared<Answer>();
  std::thread([answer, open] {
    const bool opened = open();
    SDL_TLSCleanup();  // SDL's error text for this thread, which SDL did not start
    const std::lock_guard<std::mutex> hold(answer->lock);
    answer->done = true;
    answer->opened = opened;
    answer->came.notify_one();
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + HostAnswerDeadline;
  std::unique_lock<std::mutex> hold(answer->lock);
  while (!answer->done) {
    if (PendingEndSignal() != 0 || std::chrono::steady_clock::now() >= deadline) {
      HostStuck = true;
      return false;
    }
    answer->came.wait_for(hold, EndSignalLook);
  }
  return answer->opened;
#endif
}

bool Stuck() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return HostStuck;
#endif
}

}  // namespace

bool AudioProbe() {
  if (Stuck()) return false;
  if (Audio.device != 0 && DriverUpFor(nullptr)) return true;
  QuietStandardError quiet;
  if (OpensInTime([] { return UseDriver(nullptr) && OpenDevice(ProbeFormat); })) return true;
  if (!Stuck() && Audio.driverUp) StopDriverInBackground();
  return false;
}

bool AudioOpen(const char* driver, const AudioFormat& wanted, AudioFill fill,
               AudioFormat& obtained) {
  AudioRelease();
  {
    QuietStandardError quiet;
    // The device a probe left open serves when it was asked for this format.
    const bool opened = OpensInTime([driver, wanted] {
      if (!UseDriver(driver)) return false;
      if (Audio.device != 0 && !SameFormat(Audio.asked, wanted)) CloseDevice();
      return Audio.device != 0 || OpenDevice(wanted);
    });
    if (!opened) return false;
  }
  obtained = Audio.obtained;
  UnderAudioLock([fill] { Audio.fill = fill; });
  Audio.held = true;
  HoldStandardErrorQuiet();
  return true;
}

void AudioStart() {
  if (Audio.held) SDL_PauseAudioDevice(Audio.device, 0);
}

void AudioRelease() {
  if (!Audio.held) return;
#ifdef __EMSCRIPTEN__
  // A page's output closes without waiting, and a page left on its last screen has no
  // business keeping its audio running.
  AudioShutdown();
#else
  // Under the device's lock: when this returns the callback is not running, and it is not
  // called again.
  SDL_PauseAudioDevice(Audio.device, 1);
  Audio.fill = nullptr;
  Audio.held = false;
  ReleaseStandardError();
#endif
}

void AudioShutdown() {
  if (Stuck()) return;
  AfterBackgroundStop();
  if (Audio.leftToProcessEnd || (Audio.device == 0 && !Audio.driverUp)) return;
  {
    QuietStandardError quiet;
    StopDriver();
  }
  ReleaseStandardError();
}

void AudioLeaveToProcessEnd() {
#ifdef __EMSCRIPTEN__
  AudioShutdown();
#else
  if (Stuck()) return;
  // A device not held was never started or is paused already: either way SDL's thread
  // only hands it silence until the process ends.
  AudioRelease();
  AfterBackgroundStop();  // a thread must not outlive the program unjoined
  Audio.leftToProcessEnd = true;
#endif
}

bool AudioIsOpen() {
  return Audio.held;
}

bool AudioDriverUp() {
  return !Stuck() && Audio.driverUp;
}

void AudioLock() {
  if (!Stuck() && Audio.device != 0) SDL_LockAudioDevice(Audio.device);
}

void AudioUnlock() {
  if (!Stuck() && Audio.device != 0) SDL_UnlockAudioDevice(Audio.device);
}

AudioBlockCounts AudioDelivered() {
  return UnderAudioLock([] { return Audio.counts; });
}
