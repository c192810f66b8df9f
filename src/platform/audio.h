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

// The output is started once a run: the driver comes up with the first probe or open and
// stays up, and the device that opens stays open until the program ends, since closing one
// waits for what it has queued to play out (two blocks) and stopping the driver waits for
// its threads. AudioRelease only stops the callback; the program closes the rest once its
// display is given back.

// A host output device (PulseAudio, PipeWire, ALSA, or what SDL_AUDIODRIVER names) opens.
// The device stays open, paused, for AudioOpen to take; when none opens, the driver stops
// in the background.
bool AudioProbe();
// driver nullptr: the host output; "dummy": silence that still runs in real time.
// Opens paused (or takes the device already open for the same driver and format);
// AudioStart lets the callback run. Returns false when the output will not open.
bool AudioOpen(const char* driver, const AudioFormat& wanted, AudioFill fill,
               AudioFormat& obtained);
void AudioStart();
// The callback stops at once and is not called again; what the output already has still
// plays out. Safe when nothing is open.
void AudioRelease();
// Closes the device and the driver, waiting for both.
void AudioShutdown();
// The last step of the program: the callback is stopped for good, and the device and the
// driver are left for the process's end to close. Closing them here would only wait, two
// blocks for the device to play out and its threads, with nothing left to play.
void AudioLeaveToProcessEnd();
// Held for playing: from AudioOpen to AudioRelease.
bool AudioIsOpen();
// The audio driver is up: from the first probe or open to AudioShutdown.
bool AudioDriverUp();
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
