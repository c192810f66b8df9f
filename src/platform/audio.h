// SPDX-License-Identifier: GPL-2.0-or-later
// The audio output: one SDL device (audio only, no display) whose callback thread asks for
// the next block. Everything else that the callback reads is changed only under AudioLock.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

struct AudioFormat {
  int rate;      // Hz
  int channels;  // 1 or 2
  int bits;      // 8 (unsigned) or 16 (signed, native order)
};

using AudioFill = void (*)(uint8_t* out, int bytes);

// A host output device (PulseAudio, PipeWire, ALSA, or what SDL_AUDIODRIVER names) opens.
bool AudioProbe();
// driver nullptr: the host output; "dummy": silence that still runs in real time.
// Opens paused; AudioStart lets the callback run. Returns false when the output will not
// open.
bool AudioOpen(const char* driver, const AudioFormat& wanted, AudioFill fill,
               AudioFormat& obtained);
void AudioStart();
void AudioClose();  // safe when nothing is open
bool AudioIsOpen();
void AudioLock();
void AudioUnlock();
// Runs f with the callback held off and returns what f returns.
template <typename F>
auto UnderAudioLock(F f) {
  AudioLock();
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    AudioUnlock();
  } else {
    auto result = f();
    AudioUnlock();
    return result;
  }
}

// What the callback has handed to the output since the program started.
struct AudioBlockCounts {
  uint64_t blocks = 0;
  uint64_t audibleBlocks = 0;  // blocks with at least one sample that is not silence
};
AudioBlockCounts AudioDelivered();
