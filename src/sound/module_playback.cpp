// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/module_playback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/error_report.h"
#include "machine/program_end.h"
#include "platform/fd_write.h"
#include "sound/sound_output.h"

ModuleHandle MusicModule = nullptr;
uint8_t ModuleTypeCode = 0;

namespace {

constexpr std::size_t SignatureAt = 1080;
constexpr std::size_t ScreamSignatureAt = 44;

bool IsDigit(uint8_t ch) {
  return ch >= '0' && ch <= '9';
}

bool SignatureIs(const uint8_t* at, std::string_view text) {
  return std::memcmp(at, text.data(), text.size()) == 0;
}

// The staging file sits in a directory of our own (0700), so no one can swap it between
// writing and loading, even in a shared TMPDIR without the sticky bit. Both are gone on
// every way out.
struct StagingDirectory {
  std::string directory;
  std::string file;
  ~StagingDirectory() {
    if (!file.empty()) unlink(file.c_str());
    if (!directory.empty()) rmdir(directory.c_str());
  }
};

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (base.size() > 200) base = "/tmp";  // the file's name must fit a ShortText
  return base;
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
  uint8_t* header = nullptr;
  CheckSound(KitAllocate(ModuleHeaderSize, header));

  KitFile file = nullptr;
  CheckSound(
      KitFileOpen(reinterpret_cast<const char*>(ZeroTerminatedName(fileName)), KitReadMode, file));
  CheckSound(KitFileRead(file, header, ModuleHeaderSize));
  CheckSound(KitFileClose(file));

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
  CheckSound(player.loadModule(reinterpret_cast<const char*>(ZeroTerminatedName(fileName)), device,
                               module));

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
  StagingDirectory staging;
  std::string directory = TempDirectory() + "/kvt-apge-XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) IoFailure(errno, "creating the music file");
  staging.directory = directory;

  const std::string path = directory + "/kvt-apge.tmp";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) IoFailure(errno, "creating the music file");
  staging.file = path;

  if (const int error = WriteFully(fd, EmbeddedModule, EmbeddedModuleSize)) {
    close(fd);
    IoFailure(error, "writing the music file");
  }
  if (close(fd) != 0) IoFailure(errno, "closing the music file");

  MusicModule = PlayModule(CutShortText(path), 0);

  if (unlink(path.c_str()) != 0) IoFailure(errno, "deleting the music file");
  staging.file.clear();
  if (rmdir(directory.c_str()) != 0) IoFailure(errno, "deleting the music file's directory");
  staging.directory.clear();
}
