// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/sound_output.h"

#include "input/error_report.h"
#include "machine/program_end.h"
#include "sound/sound_config.h"
#include "sound/sound_kit.h"

SoundSettingsRecord SoundSettings = DefaultSoundSettings;
SoundStateRecord SoundState = {};

namespace {

constexpr uint16_t NameBufferSize = 256;

// Every card is realised by the host's audio output; the Windows Sound System keeps its
// "never found" detection and No Sound renders nothing, keeping the music's time.
constexpr std::array<SoundDevice, SoundDeviceCount> DeviceRecords = {{
    {"Gravis UltraSound", 0x220, 0, 0, KitHostDetect, KitHostInitialise, KitDeviceClose,
     KitOpenChannels, KitCloseChannels},
    {"Pro Audio Spectrum", 0x388, 15, 5, KitHostDetect, KitHostInitialise, KitDeviceClose,
     KitOpenChannels, KitCloseChannels},
    {"Windows Sound System", 0x530, 9, 3, KitAbsentDetect, KitHostInitialise, KitDeviceClose,
     KitOpenChannels, KitCloseChannels},
    {"Sound Blaster", 0x220, 5, 1, KitHostDetect, KitHostInitialise, KitDeviceClose,
     KitOpenChannels, KitCloseChannels},
    {"No Sound", 0, 0, 0, KitSilentDetect, KitSilentInitialise, KitDeviceClose, KitOpenChannels,
     KitCloseChannels},
}};

// Text mode 3 again (blank screen, standard colours), then the line.
void WriteErrorLine(std::string_view prefix, const ShortText& message) {
  ShowErrorLine(JoinShortText(prefix, message));
}

ShortText MessageOf(int code) {
  const bool known = code > 0 && static_cast<std::size_t>(code) < SoundErrorText.size();
  return ShortText(SoundErrorText[known ? code : SoundUndefinedError]);
}

void CheckClose(int code) {
  if (code != 0) SoundCloseFatal(MessageOf(code));
}

void Check(ReleaseFailure failure, int code) {
  if (failure == ReleaseFailure::Fatal)
    CheckSound(code);
  else
    CheckClose(code);
}

// What options read gives becomes the settings; a refusal ends the run.
void TakeOptions(const SoundOptionsRead& read) {
  SoundSettings = read.settings;
  if (read.Refused()) SoundFatal(ShortText(read.refusal));
}

}  // namespace

std::array<SoundDevice, SoundDeviceCount> SoundDeviceTable = DeviceRecords;

void SoundDefaults() {
  SoundSettings = DefaultSoundSettings;
  SoundState = {};
  SoundDeviceTable = DeviceRecords;
}

void ReadSoundEnvironment() {
  TakeOptions(
      ApplyEnvironmentOptions(SoundSettings, EnvironmentText("MIDAS"), EnvironmentText("BLASTER")));
}

void ParseSoundOptions(int16_t first, int16_t count) {
  TakeOptions(ApplyCommandLineOptions(SoundSettings, CommandLineArguments(first, count)));
}

int16_t DeviceTheOptionsChoose() {
  SoundSettingsRecord unchosen = SoundSettings;
  unchosen.deviceNumber = -1;
  // Refused options will end the run when they are read: they choose nothing.
  const SoundOptionsRead read = ApplySoundOptions(unchosen, RunSoundOptionSources());
  return read.Refused() ? -1 : read.settings.deviceNumber;
}

void CheckSound(int code) {
  if (code != 0) SoundFatal(MessageOf(code));
}

void DetectSoundDevice() {
  // The options are read after this, and a device they choose takes the place of the one
  // found here: then the host's output is not opened only to be put aside (with -s5 the
  // run never touches the audio output at all).
  const bool spareHost = DeviceTheOptionsChoose() >= 0;
  SoundState.currentDevice = nullptr;
  for (std::size_t position = 0;
       position < SoundDeviceTable.size() && SoundState.currentDevice == nullptr; ++position) {
    SoundDevice& device = SoundDeviceTable[position];
    int present = 0;
    CheckSound(device.detect(device, spareHost, present));
    if (present == 1) {
      SoundState.currentDevice = &device;
      SoundSettings.deviceNumber = static_cast<int16_t>(position);
    }
  }
}

void StartSound(HostClock& clock) {
  CheckSound(KitAllocate(NameBufferSize, SoundState.nameBuffer));

  // There is no expanded memory manager to find, but the start is asked all the same.
  SoundState.emsInUse = false;
  if (!SoundSettings.emsDisabled) {
    int usable = 0;
    CheckSound(KitEmsStart(usable));
    SoundState.emsInUse = usable == 1;
  }

  const bool portGiven = SoundSettings.port != NoPort;
  const bool irqGiven = SoundSettings.irq != NoIrq;
  const bool dmaGiven = SoundSettings.dma != NoDma;
  if (SoundSettings.deviceNumber == -1) {
    DetectSoundDevice();
    if (SoundState.currentDevice == nullptr) SoundFatal("Unable to detect Sound Device");
  } else {
    SoundDevice& device = SoundDeviceTable[static_cast<std::size_t>(SoundSettings.deviceNumber)];
    SoundState.currentDevice = &device;
    if (!portGiven && !irqGiven && !dmaGiven) {
      int present = 0;
      CheckSound(device.detect(device, false, present));
      if (present != 1) SoundFatal("Unable to detect Sound Device values");
    }
  }
  SoundDevice& device = *SoundState.currentDevice;
  if (portGiven) device.port = SoundSettings.port;
  if (irqGiven) device.irq = SoundSettings.irq;
  if (dmaGiven) device.dma = SoundSettings.dma;

  CheckSound(KitTimerInstall(clock));
  SoundState.timerInstalled = true;

  CheckSound(device.initialise(device, SoundSettings.mixingRate, SoundSettings.outputMode));
  SoundState.deviceStarted = true;
}

void ReleasePlayer(ModuleHandle module, ReleaseFailure failure) {
  const ModulePlayer* player = SoundState.currentPlayer;
  // The player leaves the timer before anything it plays on is stopped or closed.
  if (SoundState.playerHooked) {
    Check(failure, player->detachTimer());
    SoundState.playerHooked = false;
  }
  if (SoundState.modulePlaying) {
    Check(failure, player->stopModule());
    SoundState.modulePlaying = false;
  }
  // A module that is not named here stays allocated until the kit shuts down.
  if (module != nullptr && player != nullptr)
    Check(failure, player->freeModule(module, *SoundState.currentDevice));
  if (SoundState.playerStarted) {
    Check(failure, player->close());
    SoundState.playerStarted = false;
    SoundState.currentPlayer = nullptr;
  }
  if (SoundState.channelsOpen) {
    Check(failure, SoundState.currentDevice->closeChannels());
    SoundState.channelsOpen = false;
  }
}

void StopSound() {
  if (SoundState.nameBuffer != nullptr) {
    CheckClose(KitFree(SoundState.nameBuffer));
    SoundState.nameBuffer = nullptr;
  }
  ReleasePlayer(nullptr, ReleaseFailure::CloseFatal);
  if (SoundState.deviceStarted) {
    CheckClose(SoundState.currentDevice->close());
    SoundState.deviceStarted = false;
    SoundState.currentDevice = nullptr;
  }
  if (SoundState.timerInstalled) {
    CheckClose(KitTimerRemove());
    SoundState.timerInstalled = false;
  }
  if (SoundState.emsInUse) {
    CheckClose(KitEmsStop());
    SoundState.emsInUse = false;
  }
}

void SoundFatal(const ShortText& message) {
  WriteErrorLine("Zun SoundSystem ERROR: ", message);
  StopSound();
  // A failure is not a success: the run ends with 1, not 0.
  EndProgram(1);
}

void SoundCloseFatal(const ShortText& message) {
  WriteErrorLine("FATAL: MIDAS uninitialization error: ", message);
  EndProgram(1);
}

void ReleaseOutputQuietly() {
  KitShutdown();
  SoundState = {};
}
