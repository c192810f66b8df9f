// SPDX-License-Identifier: GPL-2.0-or-later
// Our own sound kit: the memory, expanded-memory, timer, file, device and player services
// that the sound output and the module playback call. Every operation returns a code of
// SoundErrorText, 0 for success. Playback is libopenmpt rendering into the blocks that the
// audio output's callback asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_clock.h"
#include "sound/sound_types.h"

// Memory.
int KitAllocate(uint16_t size, uint8_t*& block);  // no block that large, or 65530 or more
int KitFree(uint8_t* block);                      // SoundInvalidBlock: not a block of ours

// No expanded memory manager exists here: the start reports none.
int KitEmsStart(int& result);
int KitEmsStop();

// The timer is the audio callback; installing it arms the player hook. Where nothing is
// rendered (No Sound) the music's time runs on clock.
int KitTimerInstall(HostClock& clock);
int KitTimerRemove();

// Device operations of SoundDeviceTable.
int KitHostDetect(SoundDevice& device, bool spareHost, int& result);
int KitAbsentDetect(SoundDevice& device, bool spareHost, int& result);
int KitSilentDetect(SoundDevice& device, bool spareHost, int& result);
int KitHostInitialise(SoundDevice& device, uint16_t mixingRate, uint16_t outputMode);
int KitSilentInitialise(SoundDevice& device, uint16_t mixingRate, uint16_t outputMode);
int KitDeviceClose();
int KitOpenChannels(int count);
int KitCloseChannels();

// Files.
struct KitFileRecord;
using KitFile = KitFileRecord*;
inline constexpr int KitReadMode = 1;
int KitFileOpen(KitFileName name, int mode, KitFile& file);     // SoundFileMissing, ...
int KitFileRead(KitFile file, uint8_t* block, uint32_t count);  // SoundUnexpectedEnd: short
int KitFileClose(KitFile file);

// Player operations shared by both module players (libopenmpt reads either format).
int KitPlayerInitialise(SoundDevice& device);
int KitPlayerClose();
int KitLoadModule(KitFileName name, SoundDevice& device, ModuleHandle& module);
int KitLoadModuleBytes(const uint8_t* bytes, std::size_t size, SoundDevice& device,
                       ModuleHandle& module);
int KitFreeModule(ModuleHandle module, SoundDevice& device);
int KitPlayModule(ModuleHandle module, int firstChannel, int channelCount, int restartPosition,
                  int restartAt);
int KitStopModule();
int KitAttachTimer();
int KitDetachTimer();
int KitModuleChannels(ModuleHandle module);

// Renders the next bytes of a module in the given format, as the callback does; silence
// when module is null. Lets tests hear the music without a device.
void KitRender(ModuleHandle module, int rate, int channels, int bits, uint8_t* out,
               std::size_t bytes);

// Frees everything the kit holds and stops the output, silently (the program's end closes it).
void KitShutdown();
