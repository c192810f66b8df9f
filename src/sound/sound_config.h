// SPDX-License-Identifier: GPL-2.0-or-later
// Reading sound options from the environment and the command line: plain functions from
// settings and option texts to settings, or to the message that refuses them. Nothing
// here ends the run; the sound output reports a refusal.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/short_text.h"
#include "sound/sound_types.h"

// The settings as far as the options went and, when one was refused, its message: the
// options (and mode characters) before it have taken effect.
struct SoundOptionsRead {
  SoundSettingsRecord settings;
  std::string_view refusal;  // empty: every option was taken

  bool Refused() const { return !refusal.empty(); }
};

// Where the run's options come from.
struct SoundOptionSources {
  ShortText midas;                   // the MIDAS variable, empty when absent
  ShortText blaster;                 // the BLASTER variable
  std::vector<ShortText> arguments;  // the command line's sound options, in order
};

// The command line's sound options: from the second argument to the last.
inline constexpr int16_t FirstSoundArgument = 2;

int32_t DecimalValue(const ShortText& text);
uint16_t HexValue(const ShortText& text);
// The DMA channel a BLASTER text names, 0 for none.
uint8_t BlasterDma(const ShortText& blaster);

// One option without its prefix: its letter, then its value.
SoundOptionsRead ApplySoundOption(const SoundSettingsRecord& settings, const ShortText& option);
// The options of the MIDAS text, then the BLASTER channel as a d option.
SoundOptionsRead ApplyEnvironmentOptions(const SoundSettingsRecord& settings,
                                         const ShortText& midas, const ShortText& blaster);
// Command-line arguments, each "-" or "/" and an option.
SoundOptionsRead ApplyCommandLineOptions(const SoundSettingsRecord& settings,
                                         const std::vector<ShortText>& arguments);
// The environment's options, then the command line's: all that the run reads.
SoundOptionsRead ApplySoundOptions(const SoundSettingsRecord& settings,
                                   const SoundOptionSources& sources);

// A variable of the environment as a ShortText, empty when absent.
ShortText EnvironmentText(const char* name);
// The arguments first to first + count - 1; none when count is 0 or less.
std::vector<ShortText> CommandLineArguments(int16_t first, int16_t count);
// MIDAS, BLASTER and the sound options of the command line as the run was started.
SoundOptionSources RunSoundOptionSources();
