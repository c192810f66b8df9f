// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/sound_config.h"

#include <cstdlib>

#include "machine/command_line.h"
#include "sound/sound_output.h"

namespace {

constexpr SoundSettingsRecord DefaultSettings = {
    .deviceNumber = -1,
    .port = NoPort,
    .irq = NoIrq,
    .dma = NoDma,
    .mixingRate = 44100,
    .outputMode = 0,
    .emsDisabled = false,
    .bpmTempos = true,
    .surround = false,
    .panningCommands = true,
};

constexpr std::size_t DeviceCount = 5;

ShortText EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return CutShortText(value ? value : "");
}

int HexDigit(char ch) {
  if (IsDigit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// While the options are only looked at, a refusal ends the look instead of the run.
struct LookRefused {};
bool OnlyLooking = false;

[[noreturn]] void Refuse(const char* message) {
  if (OnlyLooking) throw LookRefused{};
  SoundFatal(message);
}

char UpperCase(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}

void ApplyOutputModes(const ShortText& modes) {
  for (char ch : modes) {
    uint16_t& mode = SoundSettings.outputMode;
    switch (ch) {
      case '8':
        mode = static_cast<uint16_t>((mode | Mode8Bit) & ~Mode16Bit);
        break;
      case '1':
        mode = static_cast<uint16_t>((mode | Mode16Bit) & ~Mode8Bit);
        break;
      case 'm':
        mode = static_cast<uint16_t>((mode | ModeMono) & ~ModeStereo);
        break;
      case 's':
        mode = static_cast<uint16_t>((mode | ModeStereo) & ~ModeMono);
        break;
      default:
        Refuse("Invalid output mode character");
    }
  }
}

}  // namespace

SoundSettingsRecord SoundSettings = DefaultSettings;

void SoundDefaults() {
  SoundSettings = DefaultSettings;
  EmptySoundState();
}

int32_t DecimalValue(const ShortText& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  }
  if (at == text.size()) return 0;
  const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = base == 16 ? HexDigit(text[at]) : (IsDigit(text[at]) ? text[at] - '0' : -1);
    if (digit < 0) return 0;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (magnitude > limit) return 0;
  }
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                       : static_cast<int64_t>(magnitude));
}

uint16_t HexValue(const ShortText& text) {
  // Nothing is rejected and only the last four characters count: the weight wraps to 0.
  uint16_t total = 0;
  uint16_t weight = 1;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const char ch = UpperCase(*it);
    const int worth = IsDigit(ch) ? ch - 48 : static_cast<unsigned char>(ch) - 55;
    total = static_cast<uint16_t>(total + static_cast<uint16_t>(worth) * weight);
    weight = static_cast<uint16_t>(weight * 16);
  }
  return total;
}

uint8_t BlasterDma() {
  ShortText text = EnvironmentText("BLASTER").substr(0, 29);
  for (char& ch : text) ch = UpperCase(ch);
  // The 16-bit channel wins over the 8-bit one; only one digit is read after the letter.
  const std::size_t high = text.find('H');
  if (high != ShortText::npos && high + 1 < text.size() && IsDigit(text[high + 1])) {
    return static_cast<uint8_t>(text[high + 1] - '0');
  }
  const std::size_t low = text.find('D');
  if (low != ShortText::npos && low + 1 < text.size() && IsDigit(text[low + 1])) {
    return static_cast<uint8_t>(text[low + 1] - '0');
  }
  return 0;
}

void ApplySoundOption(const ShortText& option) {
  // An option made of its prefix alone has no letter and is rejected like an unknown one.
  if (option.empty()) Refuse("Unknown option character");
  const ShortText value = option.substr(1);
  switch (option[0]) {
    case 's': {
      // Only the low 16 bits count, as the field keeps them; taking them before the
      // subtraction means no value can overflow.
      const auto device = static_cast<int16_t>(static_cast<uint16_t>(DecimalValue(value)) - 1);
      SoundSettings.deviceNumber = device;
      if (static_cast<uint16_t>(device) >= DeviceCount) Refuse("Illegal Sound Device");
      break;
    }
    case 'p':
      SoundSettings.port = HexValue(value);
      break;
    case 'i':
      SoundSettings.irq = static_cast<uint8_t>(DecimalValue(value));
      break;
    case 'd':
      SoundSettings.dma = static_cast<uint8_t>(DecimalValue(value));
      break;
    case 'm':
      SoundSettings.mixingRate = static_cast<uint16_t>(DecimalValue(value));
      break;
    case 'o':
      ApplyOutputModes(value);
      break;
    case 'e':
      SoundSettings.emsDisabled = true;
      break;
    // Our module only sets speeds below 32, so this cannot change what is heard; the
    // player library has no such switch.
    case 't':
      SoundSettings.bpmTempos = false;
      break;
    case 'u':
      SoundSettings.surround = true;
      break;
    case 'v':
      break;
    default:
      Refuse("Unknown option character");
  }
}

void ReadSoundEnvironment() {
  ShortText text = EnvironmentText("MIDAS");
  if (const uint8_t channel = BlasterDma(); channel != 0) {
    text = JoinShortText(text, " -d" + std::to_string(channel));
  }
  // Options must be separated by blanks; text before the first prefix is skipped.
  ShortText pending;
  std::size_t at = 0;
  while (at < text.size()) {
    const char ch = text[at];
    if (ch == ' ') {
      if (!pending.empty()) ApplySoundOption(pending);
      pending.clear();
      ++at;
    } else if (ch == '-' || ch == '/') {
      if (at + 1 == text.size()) ApplySoundOption({});  // a prefix with no letter
      pending.assign(1, text[at + 1]);
      at += 2;
    } else {
      if (!pending.empty()) pending.push_back(ch);
      ++at;
    }
  }
  if (!pending.empty()) ApplySoundOption(pending);
}

void ParseSoundOptions(int16_t first, int16_t count) {
  for (int index = first; index < first + count; ++index) {
    const ShortText argument = ParamStr(index);
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) {
      Refuse("Invalid command line option");
    }
    ApplySoundOption(argument.substr(1));
  }
}

int16_t DeviceTheOptionsChoose() {
  const SoundSettingsRecord before = SoundSettings;
  SoundSettings.deviceNumber = -1;
  OnlyLooking = true;
  int16_t chosen = -1;
  try {
    ReadSoundEnvironment();
    ParseSoundOptions(FirstSoundArgument, static_cast<int16_t>(ParamCount() - 1));
    chosen = SoundSettings.deviceNumber;
  } catch (const LookRefused&) {
    chosen = -1;  // the options will end the run when they are read
  }
  OnlyLooking = false;
  SoundSettings = before;
  return chosen;
}
