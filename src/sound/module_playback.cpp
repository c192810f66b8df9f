// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/module_playback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/error_report.h"
#include "machine/program_end.h"
#include "platform/fd_write.h"
#include "platform/process.h"
#include "sound/sound_output.h"

ModuleHandle MusicModule = nullptr;
uint8_t ModuleTypeCode = 0;

namespace {

constexpr std::size_t SignatureAt = 1080;
constexpr std::size_t ScreamSignatureAt = 44;

bool SignatureIs(const uint8_t* at, std::string_view text) {
  return std::memcmp(at, text.data(), text.size()) == 0;
}

constexpr char StagingPattern[] = "/kvt-apge-XXXXXX";
constexpr char StagingName[] = "kvt-apge.tmp";
constexpr mode_t StagingDirectoryMode = 0700;
constexpr mode_t StagingFileMode = 0600;
constexpr std::size_t LongestTempDirectory = 200;  // the file's name must fit a ShortText

// The staging file sits in a directory of our own (0700, ours), opened once and checked on
// its descriptor; the file is made, read and removed relative to that descriptor, so no one
// can swap either between writing and loading, even in a shared TMPDIR without the sticky
// bit. Both are gone on every way out.
struct StagingDirectory {
  std::string path;
  int fd = -1;
  bool fileMade = false;
  ~StagingDirectory() {
    KitUseDirectory(AT_FDCWD);
    if (fd >= 0) {
      if (fileMade) {
        unlinkat(fd, StagingName, 0);
        ForgetTemporaryFile((path + "/" + StagingName).c_str());
      }
      close(fd);
    }
    if (!path.empty()) {
      rmdir(path.c_str());
      ForgetTemporaryFile(path.c_str());
    }
  }
};

bool UsableDirectory(const std::string& path) {
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

// TMPDIR where it names a directory we may write in, else /tmp, as the C library's own
// search for a temporary name does.
std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  const std::string base = dir;
  if (base.size() > LongestTempDirectory || !UsableDirectory(base)) return "/tmp";
  return base;
}

bool IsNoSound(const SoundDevice* device) {
  return device == &SoundDeviceTable[NoSoundDevice];
}

// Where PlayModule finds the module: a file the kit reads, or bytes in memory.
struct ModuleSource {
  const ShortText* fileName;  // null: the bytes
  const uint8_t* bytes;
  std::size_t size;
};

void ReadHeader(const ModuleSource& source, uint8_t* header) {
  if (source.fileName == nullptr) {
    if (source.size < ModuleHeaderSize) CheckSound(SoundUnexpectedEnd);
    std::memcpy(header, source.bytes, ModuleHeaderSize);
    return;
  }
  KitFile file = nullptr;
  CheckSound(KitFileOpen(reinterpret_cast<const char*>(ZeroTerminatedName(*source.fileName)),
                         KitReadMode, file));
  CheckSound(KitFileRead(file, header, ModuleHeaderSize));
  CheckSound(KitFileClose(file));
}

int LoadModule(const ModulePlayer& player, const ModuleSource& source, SoundDevice& device,
               ModuleHandle& module) {
  if (source.fileName == nullptr)
    return player.loadModuleBytes(source.bytes, source.size, device, module);
  return player.loadModule(reinterpret_cast<const char*>(ZeroTerminatedName(*source.fileName)),
                           device, module);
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
  return Play({&fileName, nullptr, 0}, firstChannel);
}

ModuleHandle PlayModuleBytes(const uint8_t* bytes, std::size_t size, int16_t firstChannel) {
  return Play({nullptr, bytes, size}, firstChannel);
}

void StopModule(ModuleHandle handle) {
  if (SoundState.currentPlayer == nullptr) return;  // nothing was ever started
  const ModulePlayer& player = *SoundState.currentPlayer;
  CheckSound(player.detachTimer());
  SoundState.playerHooked = false;
  CheckSound(player.stopModule());
  SoundState.modulePlaying = false;
  CheckSound(player.freeModule(handle, *SoundState.currentDevice));
  if (handle == MusicModule) MusicModule = nullptr;  // no handle outlives its module
  CheckSound(player.close());
  SoundState.playerStarted = false;
  SoundState.currentPlayer = nullptr;
  CheckSound(SoundState.currentDevice->closeChannels());
  SoundState.channelsOpen = false;
}

void StartMusic() {
  if (IsNoSound(SoundState.currentDevice)) {
    // Nothing is heard: no file is worth a full or read-only disk, or a size limit.
    MusicModule = PlayModuleBytes(EmbeddedModule, EmbeddedModuleSize, 0);
    return;
  }
  StagingDirectory staging;
  std::string directory = TempDirectory() + StagingPattern;
  if (mkdtemp(directory.data()) == nullptr) IoFailure(errno, "creating the music file");
  staging.path = directory;
  RegisterTemporaryFile(directory.c_str());
  const std::string file = directory + "/" + StagingName;
  staging.fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (staging.fd < 0) IoFailure(errno, "creating the music file");
  struct stat info = {};
  if (fstat(staging.fd, &info) != 0) IoFailure(errno, "creating the music file");
  // Another directory put in the place of ours between mkdtemp and open.
  if (info.st_uid != geteuid() || (info.st_mode & 07777) != StagingDirectoryMode)
    IoFailure(EPERM, "creating the music file");

  const int fd = openat(staging.fd, StagingName,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, StagingFileMode);
  if (fd < 0) IoFailure(errno, "creating the music file");
  staging.fileMade = true;
  RegisterTemporaryFile(file.c_str());

  if (const int error = WriteFully(fd, EmbeddedModule, EmbeddedModuleSize)) {
    close(fd);
    IoFailure(error, "writing the music file");
  }
  if (close(fd) != 0) IoFailure(errno, "closing the music file");

  KitUseDirectory(staging.fd);
  MusicModule = PlayModule(ShortText(StagingName), 0);
  KitUseDirectory(AT_FDCWD);

  if (unlinkat(staging.fd, StagingName, 0) != 0) IoFailure(errno, "deleting the music file");
  staging.fileMade = false;
  ForgetTemporaryFile(file.c_str());
  close(staging.fd);
  staging.fd = -1;
  if (rmdir(directory.c_str()) != 0) IoFailure(errno, "deleting the music file's directory");
  staging.path.clear();
  ForgetTemporaryFile(directory.c_str());
}
