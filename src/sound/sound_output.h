// SPDX-License-Identifier: GPL-2.0-or-later
// Starting, reporting and releasing the sound output, and the settings it starts with.
// The one room that ends a run on a sound error.
#pragma once

#include <array>
#include <cstdint>

#include "machine/short_text.h"
#include "platform/host_clock.h"
#include "sound/sound_types.h"

extern SoundSettingsRecord SoundSettings;

struct SoundStateRecord {
  SoundDevice* currentDevice;
  const ModulePlayer* currentPlayer;
  uint8_t* nameBuffer;  // 256 bytes from KitAllocate
  bool emsInUse;
  bool timerInstalled;
  bool deviceStarted;
  bool channelsOpen;
  bool playerStarted;
  bool modulePlaying;
  bool playerHooked;
};

extern SoundStateRecord SoundState;

extern std::array<SoundDevice, SoundDeviceCount> SoundDeviceTable;

// The settings back to their defaults, SoundState emptied and the device records back to
// their values before detection.
void SoundDefaults();
// SoundSettings with the options of the environment, then with those of the command-line
// arguments first to first + count - 1; a refused option ends the run.
void ReadSoundEnvironment();
void ParseSoundOptions(int16_t first, int16_t count);
// The device that ReadSoundEnvironment and ParseSoundOptions over the sound arguments will
// choose, -1 when they choose none or refuse the options.
int16_t DeviceTheOptionsChoose();

void DetectSoundDevice();
// The music's time runs on clock where nothing is rendered (No Sound).
void StartSound(HostClock& clock = SteadyClock());
void StopSound();

// How a failed release ends the run: as any sound error, or as one while closing down
// (with nothing more released).
enum class ReleaseFailure { Fatal, CloseFatal };
// The player's part of the release, each step only when SoundState says it is held:
// detach from the timer, stop, free module (when not null), close the player, close the
// channels. StopModule and StopSound both release through it.
void ReleasePlayer(ModuleHandle module, ReleaseFailure failure);

// Ends the program on a nonzero kit code, with that code's message.
void CheckSound(int code);

[[noreturn]] void SoundFatal(const ShortText& message);
[[noreturn]] void SoundCloseFatal(const ShortText& message);

// Stops the output and frees what the kit holds, without a word on the screen.
void ReleaseOutputQuietly();
