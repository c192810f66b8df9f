// SPDX-License-Identifier: GPL-2.0-or-later
// Shared set-up of the sound tests: the in-memory screen, no sound options in the
// environment, and audio that never needs a real device.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "kit_seam.h"
#include "machine/command_line.h"
#include "machine/program_end.h"
#include "platform/audio.h"
#include "platform/memory_console.h"
#include "sound/module_playback.h"
#include "sound/sound_config.h"
#include "sound/sound_kit.h"
#include "sound/sound_output.h"

struct SoundEnd {
  int exitCode;      // -1: the program did not end
  std::string line;  // row 1 of the screen, trailing blanks dropped
};

inline std::string TrimmedRow(int row) {
  std::string text = RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline SoundEnd RunUntilEnd(const std::function<void()>& step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    return {end.exitCode, TrimmedRow(1)};
  }
  return {-1, TrimmedRow(1)};
}

// "dummy": every card device finds SDL's silent output; anything else unknown to SDL
// makes the host output absent.
inline void FreshSound(const char* audioDriver = "dummy") {
  InstallMemoryConsole();
  ReleaseSoundQuietly();
  // A whole run in an earlier test leaves the output up, as main() would until its end:
  // this test's driver starts afresh.
  AudioShutdown();
  SetCommandLine({"appgen"});  // no sound options left over from an earlier whole run
  unsetenv("MIDAS");
  unsetenv("BLASTER");
  setenv("SDL_AUDIODRIVER", audioDriver, 1);
  SoundDefaults();
  KitResetSeam();
}

// One option applied to SoundSettings, as the options the run reads are; a refusal ends
// the run.
inline void ApplyOption(const char* option) {
  const SoundOptionsRead read = ApplySoundOption(SoundSettings, option);
  SoundSettings = read.settings;
  if (read.Refused()) SoundFatal(ShortText(read.refusal));
}

inline void EndSoundTest() {
  ReleaseSoundQuietly();
  unsetenv("SDL_AUDIODRIVER");
}
