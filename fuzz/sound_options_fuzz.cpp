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
  SoundDefaults();
  try {
    ReadSoundEnvironment();
    ParseSoundOptions(2, static_cast<int16_t>(ParamCount() - 1));
  } catch (const ProgramEnd& end) {
    Check(end.exitCode == 1);
    return 0;
  }
  Check((SoundSettings.outputMode & (ModeMono | ModeStereo)) != (ModeMono | ModeStereo));
  Check((SoundSettings.outputMode & (Mode8Bit | Mode16Bit)) != (Mode8Bit | Mode16Bit));
  Check(SoundSettings.deviceNumber >= -1 && SoundSettings.deviceNumber <= 4);
  return 0;
}
