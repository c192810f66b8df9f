// SPDX-License-Identifier: GPL-2.0-or-later
// Starting, reporting and releasing the sound output.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/short_text.h"
#include "sound/sound_kit.h"

struct ModulePlayer;

// One sound device driver: its resources (filled by detection, overwritten by StartSound
// when the options give them) and its operations, each returning a SoundErrorText code.
struct SoundDevice {
  std::string_view name;
  uint16_t port;
  uint8_t irq;
  uint8_t dma;
  int (*detect)(SoundDevice& device, int& result);
  int (*initialise)(SoundDevice& device, uint16_t mixingRate, uint16_t outputMode);
  int (*close)();
  int (*openChannels)(int count);
  int (*closeChannels)();
};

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

// Detection order; position + 1 is the number of the s option.
inline constexpr int NoSoundDevice = 4;
extern std::array<SoundDevice, 5> SoundDeviceTable;

inline constexpr std::array<std::string_view, 32> SoundErrorText = {
    "OK",
    "Undefined error",
    "Out of conventional memory",
    "Conventional memory heap corrupted",
    "Invalid conventional memory block",
    "Out of EMS memory",
    "EMS memory heap corrupted",
    "Invalid EMS memory block",
    "Expanded Memory Manager failure",
    "Out of soundcard memory",
    "Soundcard memory heap corrupted",
    "Invalid soundcard memory block",
    "Out of instrument handles",
    "Unable to open file",
    "Unable to read file",
    "Invalid module file",
    "Invalid instrument in module",
    "Invalid pattern data in module",
    "Invalid channel number",
    "Invalid instrument handle",
    "Sound Device channels not open",
    "Sound Device hardware failure",
    "Invalid function arguments",
    "File does not exist",
    "Invalid file handle",
    "Access denied",
    "File exists",
    "Too many open files",
    "Disk full",
    "Unexpected end of file",
    "Invalid path",
    "Unable to write file",
};

static_assert(SoundErrorText.size() == SoundErrorCount);

// Empties SoundState and puts the device records back to their values before detection.
void EmptySoundState();

void DetectSoundDevice();
void StartSound();
void StopSound();

// Ends the program on a nonzero kit code, with that code's message.
void CheckSound(int code);

[[noreturn]] void SoundFatal(const ShortText& message);
[[noreturn]] void SoundCloseFatal(const ShortText& message);

// The end of a run by any other way (an I/O failure, say): stops the output and frees what
// the kit holds, without a word on the screen.
void ReleaseSoundQuietly();
