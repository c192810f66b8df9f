// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/sound_kit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "sound/kit_calls.h"
#include "sound/kit_state.h"

KitRecord Kit;

namespace {

constexpr uint16_t LargestBlock = 65530;
constexpr int OpenmptLowestRate = 8000;
constexpr int OpenmptHighestRate = 192000;
constexpr int MostChannels = 32;

void Fill(uint8_t* out, int bytes) {
  // Runs on the audio thread with the device lock held.
  LoadedModule* module = Kit.hooked ? Kit.playing : nullptr;
  // Until the player is both hooked and playing, module is null and KitRender writes silence, so
  // the device's buffer is filled either way.
  KitRender(module, Kit.format.rate, Kit.format.channels, Kit.format.bits, out,
            static_cast<std::size_t>(bytes));
}

// Turns the errno of a failed open into a kit code, for plain files and modules alike. Values
// without a case of their own become SoundCannotOpenFile.
int OpenError(int error) {
  switch (error) {
    case ENOENT:
      return SoundFileMissing;
    case EACCES:
    case EPERM:
      return SoundAccessDenied;
    case EMFILE:
    case ENFILE:
      return SoundTooManyOpenFiles;
    case ENAMETOOLONG:
    case ENOTDIR:
      return SoundInvalidPath;
    default:
      return SoundCannotOpenFile;
  }
}

// Opens a name for reading; null with errno set when it will not.
std::FILE* OpenForReading(KitFileName name) {
  const int fd = openat(name.directoryFd, name.name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

// Every change of what plays goes through here, so the time played so far is kept.
template <typename F>
void ChangePlaying(F change) {
  const HostClock::Duration now = KitClockNow();
  if (KitSilentClockRuns()) Kit.silentSeconds += KitSecondsBetween(Kit.silentSince, now);
  UnderAudioLock(change);
  Kit.silentSince = now;
}

// silent: no output at all; otherwise the host's.
int StartOutput(bool silent, uint16_t mixingRate, uint16_t outputMode) {
  if (Kit.deviceOpen) return SoundInvalidArguments;
  // The device picks what it was not told: stereo, 16 bit; rates outside what the mixer
  // takes are brought into its range.
  const AudioFormat wanted = {
      std::clamp(static_cast<int>(mixingRate), OpenmptLowestRate, OpenmptHighestRate),
      (outputMode & ModeMono) ? 1 : 2,
      (outputMode & Mode8Bit) ? 8 : 16,
  };
  AudioFormat obtained = wanted;
  // The host may settle on another format, which comes back in obtained and is the one rendered
  // in; the silent device keeps the wanted one. A failure returns before Kit is touched, so the
  // device still counts as closed.
  if (!silent && !AudioOpen(nullptr, wanted, Fill, obtained)) return SoundHardwareFailure;
  Kit.silent = silent;
  Kit.format = obtained;  // before the callback first runs
  Kit.deviceOpen = true;
  if (!Kit.silent) AudioStart();
  return 0;
}

}  // namespace

bool KitOwnsModule(ModuleHandle module) {
  for (const LoadedModule& slot : Kit.modules) {
    if (&slot == module && slot.module != nullptr) return true;
  }
  return false;
}

int KitAllocate(uint16_t size, uint8_t*& block) {
  block = nullptr;
  if (const int code = KitEnter(KitOp::Allocate)) return code;
  if (size >= LargestBlock) return SoundInvalidBlock;
  for (uint8_t*& slot : Kit.blocks) {
    if (slot != nullptr) continue;
    // The block comes back zeroed. A size of 0 still takes one byte, so success gives a pointer
    // that isn't null and can be told from a free slot.
    slot = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (slot == nullptr) return SoundOutOfMemory;
    block = slot;
    return 0;
  }
  // Reached when all 16 slots are taken, which is reported like a lack of memory.
  return SoundOutOfMemory;
}

int KitFree(uint8_t* block) {
  if (const int code = KitEnter(KitOp::Free)) return code;
  for (uint8_t*& slot : Kit.blocks) {
    // The null test keeps a null block from matching a free slot; freeing null gives
    // SoundInvalidBlock, as does freeing the same block twice.
    if (slot != nullptr && slot == block) {
      std::free(slot);
      slot = nullptr;
      return 0;
    }
  }
  return SoundInvalidBlock;
}

int KitEmsStart(int& result) {
  result = 0;
  return KitEnter(KitOp::EmsStart);
}

int KitEmsStop() {
  return KitEnter(KitOp::EmsStop);
}

int KitTimerInstall(HostClock& clock) {
  if (const int code = KitEnter(KitOp::TimerInstall)) return code;
  Kit.clock = &clock;  // nothing plays yet
  Kit.timerInstalled = true;
  return 0;
}

int KitTimerRemove() {
  if (const int code = KitEnter(KitOp::TimerRemove)) return code;
  ChangePlaying([] {});  // the time played so far, on the clock that goes
  Kit.clock = nullptr;
  Kit.timerInstalled = false;
  return 0;
}

int KitHostDetect(SoundDevice& /*device*/, bool spareHost, int& result) {
  result = 0;
  if (const int code = KitEnter(KitOp::DeviceDetect)) return code;
  if (spareHost) return 0;
  if (Kit.hostPresent < 0) Kit.hostPresent = (Kit.deviceOpen || AudioProbe()) ? 1 : 0;
  result = Kit.hostPresent;
  return 0;
}

int KitAbsentDetect(SoundDevice& /*device*/, bool /*spareHost*/, int& result) {
  result = 0;
  return KitEnter(KitOp::DeviceDetect);
}

int KitSilentDetect(SoundDevice& /*device*/, bool /*spareHost*/, int& result) {
  result = 0;
  if (const int code = KitEnter(KitOp::DeviceDetect)) return code;
  result = 1;
  return 0;
}

int KitHostInitialise(SoundDevice& /*device*/, uint16_t mixingRate, uint16_t outputMode) {
  if (const int code = KitEnter(KitOp::DeviceInitialise)) return code;
  return StartOutput(false, mixingRate, outputMode);
}

int KitSilentInitialise(SoundDevice& /*device*/, uint16_t mixingRate, uint16_t outputMode) {
  if (const int code = KitEnter(KitOp::DeviceInitialise)) return code;
  return StartOutput(true, mixingRate, outputMode);
}

int KitDeviceClose() {
  if (const int code = KitEnter(KitOp::DeviceClose)) return code;
  // The output is released before the flags change. The silent flag is cleared inside
  // ChangePlaying, so that time played on the silent device is still added while the clock counts
  // as running.
  AudioRelease();
  ChangePlaying([] { Kit.silent = false; });
  Kit.deviceOpen = false;
  return 0;
}

int KitOpenChannels(int count) {
  if (const int code = KitEnter(KitOp::OpenChannels)) return code;
  // Accepts 1 to 32. The count is a limit that KitPlayModule checks against; opening again simply
  // replaces it.
  if (count < 1 || count > MostChannels) return SoundInvalidChannel;
  Kit.channelsOpen = count;
  return 0;
}

int KitCloseChannels() {
  if (const int code = KitEnter(KitOp::CloseChannels)) return code;
  if (Kit.channelsOpen == 0) return SoundChannelsNotOpen;
  Kit.channelsOpen = 0;
  return 0;
}

int KitFileOpen(KitFileName name, int mode, KitFile& file) {
  file = nullptr;
  if (const int code = KitEnter(KitOp::FileOpen)) return code;
  if (name.name == nullptr || mode != KitReadMode) return SoundInvalidArguments;
  for (KitFileRecord& slot : Kit.files) {
    if (slot.file != nullptr) continue;
    slot.file = OpenForReading(name);
    if (slot.file == nullptr) return OpenError(errno);
    file = &slot;
    return 0;
  }
  return SoundTooManyOpenFiles;
}

int KitFileRead(KitFile file, uint8_t* block, uint32_t count) {
  if (const int code = KitEnter(KitOp::FileRead)) return code;
  if (file == nullptr || file->file == nullptr) return SoundInvalidFileHandle;
  const std::size_t got = std::fread(block, 1, count, file->file);
  if (got == count) return 0;
  // A short read is either a read error or the end of the file, told apart by ferror. Bytes that
  // did arrive are already in the block.
  return std::ferror(file->file) ? SoundCannotReadFile : SoundUnexpectedEnd;
}

int KitFileClose(KitFile file) {
  if (const int code = KitEnter(KitOp::FileClose)) return code;
  if (file == nullptr || file->file == nullptr) return SoundInvalidFileHandle;
  std::fclose(file->file);
  file->file = nullptr;
  return 0;
}

int KitPlayerInitialise(SoundDevice& /*device*/) {
  if (const int code = KitEnter(KitOp::PlayerInitialise)) return code;
  Kit.playerUp = true;
  return 0;
}

int KitPlayerClose() {
  if (const int code = KitEnter(KitOp::PlayerClose)) return code;
  Kit.playerUp = false;
  return 0;
}

namespace {

// Takes the last free slot, not the first; null means all four are in use.
LoadedModule* FreeModuleSlot() {
  LoadedModule* slot = nullptr;
  for (LoadedModule& candidate : Kit.modules) {
    if (candidate.module == nullptr) slot = &candidate;
  }
  return slot;
}

// Fills the slot and the caller's handle only on success, so after a failure the slot is still
// free and the handle keeps the null its callers gave it.
int LoadInto(LoadedModule* slot, const uint8_t* bytes, std::size_t size, ModuleHandle& module) {
  int error = 0;
  openmpt_module* loaded = openmpt_module_create_from_memory2(bytes, size, openmpt_log_func_silent,
                                                              nullptr, openmpt_error_func_ignore,
                                                              nullptr, &error, nullptr, nullptr);
  if (loaded == nullptr)
    return error == OPENMPT_ERROR_OUT_OF_MEMORY ? SoundOutOfMemory : SoundInvalidModule;
  // Loop for the whole run, as the tracker does after the last position.
  openmpt_module_set_repeat_count(loaded, -1);
  slot->module = loaded;
  slot->channels = openmpt_module_get_num_channels(loaded);
  module = slot;
  return 0;
}

}  // namespace

int KitLoadModule(KitFileName name, SoundDevice& /*device*/, ModuleHandle& module) {
  module = nullptr;
  if (const int code = KitEnter(KitOp::LoadModule)) return code;
  LoadedModule* slot = FreeModuleSlot();
  if (slot == nullptr) return SoundOutOfMemory;
  if (name.name == nullptr) return SoundInvalidArguments;

  std::FILE* file = OpenForReading(name);
  if (file == nullptr) return OpenError(errno);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (size <= 0) {
    std::fclose(file);
    return SoundUnexpectedEnd;
  }
  auto* data = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
  if (data == nullptr) {
    std::fclose(file);
    return SoundOutOfMemory;
  }
  const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(size), file);
  std::fclose(file);
  if (got != static_cast<std::size_t>(size)) {
    std::free(data);
    return SoundCannotReadFile;
  }
  const int code = LoadInto(slot, data, got, module);
  std::free(data);
  return code;
}

int KitLoadModuleBytes(const uint8_t* bytes, std::size_t size, SoundDevice& /*device*/,
                       ModuleHandle& module) {
  module = nullptr;
  if (const int code = KitEnter(KitOp::LoadModule)) return code;
  LoadedModule* slot = FreeModuleSlot();
  if (slot == nullptr) return SoundOutOfMemory;
  if (bytes == nullptr) return SoundInvalidArguments;
  if (size == 0) return SoundUnexpectedEnd;
  return LoadInto(slot, bytes, size, module);
}

int KitFreeModule(ModuleHandle module, SoundDevice& /*device*/) {
  if (const int code = KitEnter(KitOp::FreeModule)) return code;
  if (!KitOwnsModule(module)) return SoundInvalidArguments;
  ChangePlaying([&] {
    if (Kit.playing == module) Kit.playing = nullptr;
  });
  openmpt_module_destroy(module->module);
  *module = {};
  return 0;
}

int KitPlayModule(ModuleHandle module, int firstChannel, int channelCount, int /*restartPosition*/,
                  int /*restartAt*/) {
  // libopenmpt loops from the module's own restart position; ProTracker modules that write
  // 7Fh there (ours does) start again from position 0.
  if (const int code = KitEnter(KitOp::PlayModule)) return code;
  if (!KitOwnsModule(module)) return SoundInvalidArguments;
  if (firstChannel < 0 || firstChannel + channelCount > Kit.channelsOpen)
    return SoundInvalidChannel;
  ChangePlaying([&] {
    openmpt_module_set_position_order_row(module->module, 0, 0);
    Kit.playing = module;
    Kit.silentSeconds = 0;
  });
  return 0;
}

int KitStopModule() {
  if (const int code = KitEnter(KitOp::StopModule)) return code;
  ChangePlaying([] { Kit.playing = nullptr; });
  return 0;
}

int KitAttachTimer() {
  if (const int code = KitEnter(KitOp::AttachTimer)) return code;
  // The timer must be installed first. Attaching and playing may come in either order, since Fill
  // needs both before it renders.
  if (!Kit.timerInstalled) return SoundUndefinedError;
  ChangePlaying([] { Kit.hooked = true; });
  return 0;
}

int KitDetachTimer() {
  if (const int code = KitEnter(KitOp::DetachTimer)) return code;
  ChangePlaying([] { Kit.hooked = false; });
  return 0;
}

int KitModuleChannels(ModuleHandle module) {
  return KitOwnsModule(module) ? module->channels : 0;
}

void KitRender(ModuleHandle module, int rate, int channels, int bits, uint8_t* out,
               std::size_t bytes) {
  if (module == nullptr || module->module == nullptr || channels < 1 || channels > 2) {
    // Samples of 8 bits are unsigned with their midpoint at 0x80, those of 16 bits are signed
    // around 0, so silence needs a different byte for each.
    std::memset(out, bits == 8 ? 0x80 : 0, bytes);
    return;
  }
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits == 8 ? 1 : 2);
  std::size_t frames = bytes / frameBytes;
  int16_t chunk[2048];
  // The chunk holds 2048 samples: 2048 frames in mono, 1024 in stereo. Longer requests go round
  // the loop again.
  const std::size_t chunkFrames = std::size(chunk) / static_cast<std::size_t>(channels);
  while (frames > 0) {
    const std::size_t want = std::min(frames, chunkFrames);
    std::size_t got =
        channels == 1 ? openmpt_module_read_mono(module->module, rate, want, chunk)
                      : openmpt_module_read_interleaved_stereo(module->module, rate, want, chunk);
    const std::size_t samples = want * static_cast<std::size_t>(channels);
    const std::size_t gotSamples = got * static_cast<std::size_t>(channels);
    // libopenmpt may return fewer frames than asked for. The rest is made silent and counted as
    // done, so the loop ends even when it returns none.
    std::fill(chunk + gotSamples, chunk + samples, int16_t{0});
    if (bits == 8) {
      for (std::size_t i = 0; i < samples; ++i) {
        // Keeps the high byte and moves it to unsigned: -32768 becomes 0, 0 becomes 128 and 32767
        // becomes 255.
        out[i] = static_cast<uint8_t>((chunk[i] >> 8) + 128);
      }
    } else {
      std::memcpy(out, chunk, samples * sizeof(int16_t));
    }
    out += samples * (bits == 8 ? 1 : 2);
    frames -= want;
  }
  // Bytes too few for a whole frame are silenced as well: 4098 bytes of 16-bit stereo are 1024
  // frames of 4 bytes and 2 left over.
  std::memset(out, bits == 8 ? 0x80 : 0, bytes % frameBytes);
}

void KitShutdown() {
  ChangePlaying([] {
    Kit.hooked = false;
    Kit.playing = nullptr;
  });
  AudioRelease();
  for (LoadedModule& slot : Kit.modules) {
    if (slot.module != nullptr) openmpt_module_destroy(slot.module);
    slot = {};
  }
  for (KitFileRecord& slot : Kit.files) {
    if (slot.file != nullptr) std::fclose(slot.file);
    slot = {};
  }
  for (uint8_t*& slot : Kit.blocks) {
    std::free(slot);
    slot = nullptr;
  }
  Kit.timerInstalled = false;
  Kit.clock = nullptr;
  Kit.deviceOpen = false;
  Kit.silent = false;
  Kit.channelsOpen = 0;
  Kit.playerUp = false;
  Kit.hostPresent = -1;
}
