// SPDX-License-Identifier: GPL-2.0-or-later
// Sound options from the defaults, the environment and the command line.
#pragma once

#include <cstdint>

#include "machine/short_text.h"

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

extern SoundSettingsRecord SoundSettings;

// The command line's sound options: from the second argument to the last.
inline constexpr int16_t FirstSoundArgument = 2;

void SoundDefaults();
void ReadSoundEnvironment();
void ParseSoundOptions(int16_t first, int16_t count);
void ApplySoundOption(const ShortText& option);
int32_t DecimalValue(const ShortText& text);
uint16_t HexValue(const ShortText& text);
uint8_t BlasterDma();
// The device that ReadSoundEnvironment and ParseSoundOptions over the sound arguments will
// choose, -1 when they choose none or refuse the options; looks without changing anything
// or reporting anything.
int16_t DeviceTheOptionsChoose();
