// SPDX-License-Identifier: GPL-2.0-or-later
// The least an SDL program does to play through the audio output and end: start the audio
// driver (SDL_AUDIODRIVER honoured), open a device as the program does (44.1 kHz, stereo,
// 16 bit, 2048-frame blocks, a callback), let it run for a moment, close it and quit. The
// reference for what starting and ending the sound costs; prints how long each took.
//
//   audio_reference   ->  open=MS close=MS  (close: SDL_CloseAudioDevice + SDL_AudioQuit)
#include <SDL.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int Rate = 44100;
constexpr Uint16 BlockFrames = 2048;
constexpr Uint32 PlayMs = 100;  // bench/start_exit_bench.py says so next to the figures

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void Silence(void* /*user*/, Uint8* stream, int bytes) {
  SDL_memset(stream, 0, static_cast<size_t>(bytes));
}

}  // namespace

int main() {
  auto start = std::chrono::steady_clock::now();
  SDL_AudioDeviceID device = 0;
  if (SDL_AudioInit(nullptr) == 0) {
    SDL_AudioSpec wanted{};
    wanted.freq = Rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = BlockFrames;
    wanted.callback = Silence;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  }
  const double opened = MsSince(start);
  if (device != 0) {
    SDL_PauseAudioDevice(device, 0);
    SDL_Delay(PlayMs);
  }
  start = std::chrono::steady_clock::now();
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_AudioQuit();
  std::printf("open=%.1f close=%.1f\n", opened, MsSince(start));
  return 0;
}
