// SPDX-License-Identifier: GPL-2.0-or-later
// Random sound options from MIDAS, BLASTER and the command line: no crash, and the
// settings stay within what the output accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/command_line.h"
#include "machine/program_end.h"
#include "platform/memory_console.h"
#include "sound/sound_config.h"
#include "sound/sound_output.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Three texts separated by 0 bytes: MIDAS, BLASTER, then arguments separated by 1 bytes.
  std::string parts[3];
  int part = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part < 2) {
      ++part;
      continue;
    }
    parts[part].push_back(static_cast<char>(data[i]));
  }
  std::vector<std::string> arguments = {"appgen", "first"};
  std::string argument;
  for (char c : parts[2]) {
    if (c == 1) {
      arguments.push_back(argument);
      argument.clear();
    } else {
      argument.push_back(c);
    }
  }
  arguments.push_back(argument);

  InstallMemoryConsole();
  setenv("MIDAS", parts[0].c_str(), 1);
  setenv("BLASTER", parts[1].c_str(), 1);
  SetCommandLine(arguments);
  const SoundOptionsRead read = ApplySoundOptions(DefaultSoundSettings, RunSoundOptionSources());
  // A refusal is one of the option messages, and the run's reading ends with it.
  SoundDefaults();
  try {
    ReadSoundEnvironment();
    ParseSoundOptions(2, static_cast<int16_t>(ParamCount() - 1));
  } catch (const ProgramEnd& end) {
    Check(end.exitCode == 1 && read.Refused());
    return 0;
  }
  Check(!read.Refused() && read.settings == SoundSettings);
  const SoundSettingsRecord& s = read.settings;
  Check((s.outputMode & (ModeMono | ModeStereo)) != (ModeMono | ModeStereo));
  Check((s.outputMode & (Mode8Bit | Mode16Bit)) != (Mode8Bit | Mode16Bit));
  Check(s.deviceNumber >= -1 && s.deviceNumber <= 4);
  return 0;
}
