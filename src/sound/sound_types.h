// SPDX-License-Identifier: GPL-2.0-or-later
// The plain data of the sound rooms: the settings record, the output mode bits, the error
// codes and their texts, and the records of a sound device and of a module player. Every
// other sound header builds on this one; it builds on none of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// outputMode bits; each pair excludes the other.
inline constexpr uint16_t ModeMono = 1;
inline constexpr uint16_t ModeStereo = 2;
inline constexpr uint16_t Mode8Bit = 4;
inline constexpr uint16_t Mode16Bit = 8;

// "Not given" markers of port, irq and dma.
inline constexpr uint16_t NoPort = 0xFFFF;
inline constexpr uint8_t NoIrq = 255;
inline constexpr uint8_t NoDma = 255;

struct SoundSettingsRecord {
  int16_t deviceNumber;  // position in SoundDeviceTable, -1: none chosen
  uint16_t port;
  uint8_t irq;
  uint8_t dma;
  uint16_t mixingRate;
  uint16_t outputMode;
  bool emsDisabled;
  bool bpmTempos;
  bool surround;
  bool panningCommands;

  bool operator==(const SoundSettingsRecord&) const = default;
};

inline constexpr SoundSettingsRecord DefaultSoundSettings = {
    .deviceNumber = -1,
    .port = NoPort,
    .irq = NoIrq,
    .dma = NoDma,
    .mixingRate = 44100,
    .outputMode = 0,
    .emsDisabled = false,
    .bpmTempos = true,
    .surround = false,
    .panningCommands = true,
};

// The devices in detection order; position + 1 is the number of the s option.
inline constexpr std::size_t SoundDeviceCount = 5;
inline constexpr int NoSoundDevice = 4;  // the silent one, found when nothing else is
static_assert(NoSoundDevice + 1 == SoundDeviceCount);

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

// A module a player loaded; the kit owns its memory.
struct LoadedModule;
using ModuleHandle = LoadedModule*;

// One sound device driver: its resources (filled by detection, overwritten by StartSound
// when the options give them) and its operations, each returning a SoundErrorText code.
struct SoundDevice {
  std::string_view name;
  uint16_t port;
  uint8_t irq;
  uint8_t dma;
  // spareHost: answer absent rather than open the host's output to look (the options
  // choose the device anyway).
  int (*detect)(SoundDevice& device, bool spareHost, int& result);
  int (*initialise)(SoundDevice& device, uint16_t mixingRate, uint16_t outputMode);
  int (*close)();
  int (*openChannels)(int count);
  int (*closeChannels)();
};

// A file's name as the kit takes it: in a directory held open (so that no one can put
// another directory under its path between one open and the next), or in the current one
// (AT_FDCWD).
struct KitFileName {
  int directoryFd;
  const char* name;  // zero-terminated
};

// One module player: the code it gives ModuleTypeCode and its operations, each returning
// a SoundErrorText code.
struct ModulePlayer {
  std::string_view name;
  uint8_t typeCode;
  int (*identify)(const uint8_t* header, int& result);
  int (*initialise)(SoundDevice& device);
  int (*close)();
  int (*loadModule)(KitFileName file, SoundDevice& device, ModuleHandle& module);
  int (*loadModuleBytes)(const uint8_t* bytes, std::size_t size, SoundDevice& device,
                         ModuleHandle& module);
  int (*freeModule)(ModuleHandle module, SoundDevice& device);
  int (*playModule)(ModuleHandle module, int firstChannel, int channelCount, int restartPosition,
                    int restartAt);
  int (*stopModule)();
  int (*attachTimer)();
  int (*detachTimer)();
};
