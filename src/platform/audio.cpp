// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/backend.h"

namespace {

struct {
  SDL_AudioDeviceID device = 0;
  bool driverUp = false;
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

void StopDriver() {
  if (Audio.device != 0) SDL_CloseAudioDevice(Audio.device);
  Audio.device = 0;
  if (Audio.driverUp) SDL_AudioQuit();
  Audio.driverUp = false;
  Audio.fill = nullptr;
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

// The output never outlives the program, whichever way it ends.
struct CloseAtExit {
  ~CloseAtExit() { AudioClose(); }
} CloseAtExitGuard;

}  // namespace

bool AudioProbe() {
  if (Audio.device != 0) return true;
  QuietStandardError quiet;
  if (!StartDriver(nullptr)) return false;
  SDL_AudioSpec wanted = SpecOf({44100, 2, 16});
  wanted.callback = nullptr;  // queued mode: nothing runs while we only look
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device != 0) SDL_CloseAudioDevice(device);
  StopDriver();
  return device != 0;
}

bool AudioOpen(const char* driver, const AudioFormat& wanted, AudioFill fill,
               AudioFormat& obtained) {
  AudioClose();
  {
    QuietStandardError quiet;
    if (!StartDriver(driver)) return false;
    SDL_AudioSpec want = SpecOf(wanted);
    SDL_AudioSpec got{};
    // The format is ours to choose; SDL converts to what the hardware takes.
    Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (Audio.device == 0) {
      StopDriver();
      return false;
    }
    obtained = {got.freq, got.channels, SDL_AUDIO_BITSIZE(got.format) == 8 ? 8 : 16};
    Audio.silence = got.silence;
    Audio.fill = fill;
  }
  HoldStandardErrorQuiet();
  return true;
}

void AudioStart() {
  if (Audio.device != 0) SDL_PauseAudioDevice(Audio.device, 0);
}

void AudioClose() {
  if (Audio.device == 0 && !Audio.driverUp) return;
  {
    QuietStandardError quiet;
    StopDriver();
  }
  ReleaseStandardError();
}

bool AudioIsOpen() {
  return Audio.device != 0;
}

void AudioLock() {
  if (Audio.device != 0) SDL_LockAudioDevice(Audio.device);
}

void AudioUnlock() {
  if (Audio.device != 0) SDL_UnlockAudioDevice(Audio.device);
}

AudioBlockCounts AudioDelivered() {
  return UnderAudioLock([] { return Audio.counts; });
}
