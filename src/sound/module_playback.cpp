// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/module_playback.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>

#include "input/error_report.h"
#include "platform/fd_write.h"
#include "platform/staging_file.h"
#include "sound/kit_calls.h"
#include "sound/sound_output.h"

ModuleHandle MusicModule = nullptr;
uint8_t ModuleTypeCode = 0;

namespace {

constexpr std::size_t SignatureAt = 1080;
constexpr std::size_t ScreamSignatureAt = 44;

bool SignatureIs(const uint8_t* at, std::string_view text) {
  return std::memcmp(at, text.data(), text.size()) == 0;
}

constexpr char StagingPrefix[] = "kvt-apge-";
constexpr char StagingName[] = "kvt-apge.tmp";
constexpr mode_t StagingFileMode = 0600;
constexpr std::size_t LongestTempDirectory = 200;  // a longer TMPDIR is passed over for /tmp

bool IsNoSound(const SoundDevice* device) {
  return device == &SoundDeviceTable[NoSoundDevice];
}

// Where PlayModule finds the module: a file the kit reads, or bytes in memory.
struct ModuleSource {
  const ShortText* fileName;  // null: the bytes
  int directoryFd;            // where fileName is taken
  const uint8_t* bytes;
  std::size_t size;
};

KitFileName NameOf(const ModuleSource& source) {
  return {source.directoryFd, reinterpret_cast<const char*>(ZeroTerminatedName(*source.fileName))};
}

void ReadHeader(const ModuleSource& source, uint8_t* header) {
  if (source.fileName == nullptr) {
    if (source.size < ModuleHeaderSize) CheckSound(SoundUnexpectedEnd);
    std::memcpy(header, source.bytes, ModuleHeaderSize);
    return;
  }
  KitFile file = nullptr;
  CheckSound(KitFileOpen(NameOf(source), KitReadMode, file));
  CheckSound(KitFileRead(file, header, ModuleHeaderSize));
  CheckSound(KitFileClose(file));
}

int LoadModule(const ModulePlayer& player, const ModuleSource& source, SoundDevice& device,
               ModuleHandle& module) {
  if (source.fileName == nullptr)
    return player.loadModuleBytes(source.bytes, source.size, device, module);
  return player.loadModule(NameOf(source), device, module);
}

ModuleHandle Play(const ModuleSource& source, int16_t firstChannel) {
  uint8_t* header = nullptr;
  CheckSound(KitAllocate(ModuleHeaderSize, header));
  ReadHeader(source, header);

  SoundState.currentPlayer = nullptr;
  for (const ModulePlayer& player : ModulePlayerTable) {
    if (SoundState.currentPlayer != nullptr) break;
    int takes = 0;
    CheckSound(player.identify(header, takes));
    if (takes == 1) {
      SoundState.currentPlayer = &player;
      ModuleTypeCode = player.typeCode;
    }
  }
  if (SoundState.currentPlayer == nullptr) SoundFatal("Unknown module format");
  CheckSound(KitFree(header));

  const ModulePlayer& player = *SoundState.currentPlayer;
  SoundDevice& device = *SoundState.currentDevice;
  CheckSound(player.initialise(device));
  SoundState.playerStarted = true;

  ModuleHandle module = nullptr;
  CheckSound(LoadModule(player, source, device, module));

  // The player settings are final from here. bpmTempos: libopenmpt has no such switch, and
  // our module only sets speeds below 32, so it cannot change what is heard. Set-panning
  // commands always take effect (panningCommands stays on). surround belongs to the
  // UltraSound hardware, which nothing here drives.
  const int channels = KitModuleChannels(module);
  CheckSound(device.openChannels(channels + firstChannel));
  SoundState.channelsOpen = true;

  CheckSound(player.playModule(module, firstChannel, channels, 0, 32767));
  SoundState.modulePlaying = true;

  CheckSound(player.attachTimer());
  SoundState.playerHooked = true;
  return module;
}

}  // namespace

int IdentifyScreamTracker3(const uint8_t* header, int& result) {
  result = 0;
  if (const int code = KitEnter(KitOp::PlayerIdentify)) return code;
  result = SignatureIs(header + ScreamSignatureAt, "SCRM") ? 1 : 0;
  return 0;
}

int IdentifyProTracker(const uint8_t* header, int& result) {
  result = 0;
  if (const int code = KitEnter(KitOp::PlayerIdentify)) return code;
  const uint8_t* s = header + SignatureAt;
  const bool known = SignatureIs(s, "M.K.") || SignatureIs(s, "M!K!") || SignatureIs(s, "FLT4") ||
                     SignatureIs(s, "OCTA") || (IsDigit(s[0]) && SignatureIs(s + 1, "CHN")) ||
                     (IsDigit(s[0]) && IsDigit(s[1]) && SignatureIs(s + 2, "CH")) ||
                     (SignatureIs(s, "TDZ") && IsDigit(s[3]));
  result = known ? 1 : 0;
  return 0;
}

uint8_t* ZeroTerminatedName(const ShortText& name) {
  // The buffer holds 256 bytes: a full ShortText and its zero.
  uint8_t* buffer = SoundState.nameBuffer;
  if (buffer == nullptr) return nullptr;  // the kit refuses a missing name
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = 0;
  return buffer;
}

ModuleHandle PlayModule(const ShortText& fileName, int16_t firstChannel) {
  return Play({&fileName, AT_FDCWD, nullptr, 0}, firstChannel);
}

ModuleHandle PlayModuleBytes(const uint8_t* bytes, std::size_t size, int16_t firstChannel) {
  return Play({nullptr, AT_FDCWD, bytes, size}, firstChannel);
}

void StopModule(ModuleHandle handle) {
  ReleasePlayer(handle, ReleaseFailure::Fatal);
  if (handle == MusicModule) MusicModule = nullptr;  // no handle outlives its module
}

void StartMusic() {
  if (IsNoSound(SoundState.currentDevice)) {
    // Nothing is heard: no file is worth a full or read-only disk, or a size limit.
    MusicModule = PlayModuleBytes(EmbeddedModule, EmbeddedModuleSize, 0);
    return;
  }
  // The file is made, read and removed through the directory's descriptor; both are gone
  // on every way out.
  StagingDirectory directory;
  if (const int error = directory.Create(StagingPrefix, LongestTempDirectory))
    IoFailure(error, "creating the music file");
  StagingFile file;
  if (const int error = file.Create(directory.Fd(), StagingName,
                                    directory.Path() + "/" + StagingName, StagingFileMode))
    IoFailure(error, "creating the music file");
  if (const int error = WriteFully(file.Fd(), EmbeddedModule, EmbeddedModuleSize))
    IoFailure(error, "writing the music file");
  if (const int error = file.Close()) IoFailure(error, "closing the music file");

  const ShortText name = StagingName;
  MusicModule = Play({&name, directory.Fd(), nullptr, 0}, 0);

  if (const int error = file.Remove()) IoFailure(error, "deleting the music file");
  if (const int error = directory.Remove()) IoFailure(error, "deleting the music file's directory");
}

void ReleaseSoundQuietly() {
  ReleaseOutputQuietly();
  MusicModule = nullptr;
}
