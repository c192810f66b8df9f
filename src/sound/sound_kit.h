// SPDX-License-Identifier: GPL-2.0-or-later
// Our own sound kit: the memory, expanded-memory, timer, file, device and player services
// that the sound output and the module playback call. Every operation returns a code of
// SoundErrorText, 0 for success. Playback is libopenmpt rendering into the blocks that the
// audio output's callback asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

// The kit's error codes, each the index of its message in SoundErrorText.
enum SoundError : int {
  SoundOk,  // 0
  SoundUndefinedError,
  SoundOutOfMemory,
  SoundHeapCorrupted,
  SoundInvalidBlock,
  SoundOutOfEms,  // 5
  SoundEmsHeapCorrupted,
  SoundInvalidEmsBlock,
  SoundEmsManagerFailure,
  SoundOutOfCardMemory,
  SoundCardHeapCorrupted,  // 10
  SoundInvalidCardBlock,
  SoundOutOfInstruments,
  SoundCannotOpenFile,
  SoundCannotReadFile,
  SoundInvalidModule,  // 15
  SoundInvalidInstrument,
  SoundInvalidPattern,
  SoundInvalidChannel,
  SoundInvalidInstrumentHandle,
  SoundChannelsNotOpen,  // 20
  SoundHardwareFailure,
  SoundInvalidArguments,
  SoundFileMissing,
  SoundInvalidFileHandle,
  SoundAccessDenied,  // 25
  SoundFileExists,
  SoundTooManyOpenFiles,
  SoundDiskFull,
  SoundUnexpectedEnd,
  SoundInvalidPath,  // 30
  SoundCannotWriteFile,
  SoundErrorCount
};

struct SoundDevice;
struct LoadedModule;
using ModuleHandle = LoadedModule*;

// Memory.
int KitAllocate(uint16_t size, uint8_t*& block);  // no block that large, or 65530 or more
int KitFree(uint8_t* block);                      // SoundInvalidBlock: not a block of ours

// No expanded memory manager exists here: the start reports none.
int KitEmsStart(int& result);
int KitEmsStop();

// The timer is the audio callback; installing it arms the player hook.
int KitTimerInstall();
int KitTimerRemove();

// Device operations of SoundDeviceTable.
int KitHostDetect(SoundDevice& device, int& result);
// While skipped, the host's devices report themselves absent without opening anything.
void KitSkipHostProbe(bool skip);
int KitAbsentDetect(SoundDevice& device, int& result);
int KitSilentDetect(SoundDevice& device, int& result);
int KitHostInitialise(SoundDevice& device, uint16_t mixingRate, uint16_t outputMode);
int KitSilentInitialise(SoundDevice& device, uint16_t mixingRate, uint16_t outputMode);
int KitDeviceClose();
int KitOpenChannels(int count);
int KitCloseChannels();

// Files.
struct KitFileRecord;
using KitFile = KitFileRecord*;
inline constexpr int KitReadMode = 1;
int KitFileOpen(const char* name, int mode, KitFile& file);     // SoundFileMissing, ...
int KitFileRead(KitFile file, uint8_t* block, uint32_t count);  // SoundUnexpectedEnd: short
int KitFileClose(KitFile file);
// The directory that the names of files and modules are taken in: AT_FDCWD (the start) for
// the current one, else an open directory's descriptor, so that no one can put another
// directory under its name between one open and the next.
void KitUseDirectory(int directoryFd);

// Player operations shared by both module players (libopenmpt reads either format).
int KitPlayerInitialise(SoundDevice& device);
int KitPlayerClose();
int KitLoadModule(const char* name, SoundDevice& device, ModuleHandle& module);
int KitLoadModuleBytes(const uint8_t* bytes, std::size_t size, SoundDevice& device,
                       ModuleHandle& module);
int KitFreeModule(ModuleHandle module, SoundDevice& device);
int KitPlayModule(ModuleHandle module, int firstChannel, int channelCount, int restartPosition,
                  int restartAt);
int KitStopModule();
int KitAttachTimer();
int KitDetachTimer();
int KitModuleChannels(ModuleHandle module);
// The mixer's interpolation, in filter taps: 1 none, 2 linear, 4 cubic, 8 (what plays
// unless told otherwise) a windowed sinc. Lets a benchmark set players alike.
int KitSetInterpolation(ModuleHandle module, int taps);

// Renders the next bytes of a module in the given format, as the callback does; silence
// when module is null. Lets tests hear the music without a device.
void KitRender(ModuleHandle module, int rate, int channels, int bits, uint8_t* out,
               std::size_t bytes);
int KitModuleOrder(ModuleHandle module);        // song position now playing
double KitModuleSeconds(ModuleHandle module);   // time into the song
double KitModuleDuration(ModuleHandle module);  // one pass through the song

// The format the output was opened with: the rate and mode the settings asked for, as far
// as the mixer takes them.
AudioFormat KitOutputFormat();

// Frees everything the kit holds and stops the output, silently (the program's end closes it).
void KitShutdown();

// Test seam: the next call of op fails with code; every call is counted.
enum class KitOp {
  Allocate,
  Free,
  EmsStart,
  EmsStop,
  TimerInstall,
  TimerRemove,
  DeviceDetect,
  DeviceInitialise,
  DeviceClose,
  OpenChannels,
  CloseChannels,
  FileOpen,
  FileRead,
  FileClose,
  PlayerIdentify,
  PlayerInitialise,
  PlayerClose,
  LoadModule,
  FreeModule,
  PlayModule,
  StopModule,
  AttachTimer,
  DetachTimer,
  Count
};
void KitFailNext(KitOp op, int code);
int KitCallCount(KitOp op);
// The watcher sees every call as it is entered, before it does anything.
void KitWatchCalls(void (*watcher)(KitOp op));
void KitResetSeam();
// Counts a call of op and returns the code injected for it, 0 when none.
int KitEnter(KitOp op);
