// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/sound_config.h"

#include <cstdlib>
#include <string>

#include "machine/command_line.h"
#include "machine/short_text.h"

namespace {

int HexDigit(char ch) {
  if (IsDigit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

char UpperCase(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}

SoundOptionsRead Refused(const SoundSettingsRecord& settings, std::string_view message) {
  return {settings, message};
}

SoundOptionsRead ApplyOutputModes(SoundSettingsRecord settings, const ShortText& modes) {
  uint16_t& mode = settings.outputMode;
  for (char ch : modes) {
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
        return Refused(settings, "Invalid output mode character");
    }
  }
  return {settings, {}};
}

// Applies option to what was read so far, unless an earlier option was refused.
void Take(SoundOptionsRead& read, const ShortText& option) {
  if (!read.Refused()) read = ApplySoundOption(read.settings, option);
}

}  // namespace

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

uint8_t BlasterDma(const ShortText& blaster) {
  ShortText text = blaster.substr(0, 29);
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

SoundOptionsRead ApplySoundOption(const SoundSettingsRecord& before, const ShortText& option) {
  // An option made of its prefix alone has no letter and is refused like an unknown one.
  if (option.empty()) return Refused(before, "Unknown option character");
  SoundSettingsRecord settings = before;
  const ShortText value = option.substr(1);
  switch (option[0]) {
    case 's': {
      // Only the low 16 bits count, as the field keeps them; taking them before the
      // subtraction means no value can overflow.
      const auto device = static_cast<int16_t>(static_cast<uint16_t>(DecimalValue(value)) - 1);
      settings.deviceNumber = device;
      if (static_cast<uint16_t>(device) >= SoundDeviceCount)
        return Refused(settings, "Illegal Sound Device");
      break;
    }
    case 'p':
      settings.port = HexValue(value);
      break;
    case 'i':
      settings.irq = static_cast<uint8_t>(DecimalValue(value));
      break;
    case 'd':
      settings.dma = static_cast<uint8_t>(DecimalValue(value));
      break;
    case 'm':
      settings.mixingRate = static_cast<uint16_t>(DecimalValue(value));
      break;
    case 'o':
      return ApplyOutputModes(settings, value);
    case 'e':
      settings.emsDisabled = true;
      break;
    // Our module only sets speeds below 32, so this cannot change what is heard; the
    // player library has no such switch.
    case 't':
      settings.bpmTempos = false;
      break;
    case 'u':
      settings.surround = true;
      break;
    case 'v':
      break;
    default:
      return Refused(settings, "Unknown option character");
  }
  return {settings, {}};
}

SoundOptionsRead ApplyEnvironmentOptions(const SoundSettingsRecord& settings,
                                         const ShortText& midas, const ShortText& blaster) {
  ShortText text = CutShortText(midas);
  if (const uint8_t channel = BlasterDma(blaster); channel != 0) {
    text = JoinShortText(text, " -d" + std::to_string(channel));
  }
  // Options must be separated by blanks; text before the first prefix is skipped.
  SoundOptionsRead read = {settings, {}};
  ShortText pending;
  std::size_t at = 0;
  while (at < text.size() && !read.Refused()) {
    const char ch = text[at];
    if (ch == ' ') {
      if (!pending.empty()) Take(read, pending);
      pending.clear();
      ++at;
    } else if (ch == '-' || ch == '/') {
      if (at + 1 == text.size()) {
        Take(read, {});  // a prefix with no letter
        break;
      }
      pending.assign(1, text[at + 1]);
      at += 2;
    } else {
      if (!pending.empty()) pending.push_back(ch);
      ++at;
    }
  }
  if (!pending.empty()) Take(read, pending);
  return read;
}

SoundOptionsRead ApplyCommandLineOptions(const SoundSettingsRecord& settings,
                                         const std::vector<ShortText>& arguments) {
  SoundOptionsRead read = {settings, {}};
  for (const ShortText& argument : arguments) {
    if (read.Refused()) break;
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/'))
      return Refused(read.settings, "Invalid command line option");
    Take(read, argument.substr(1));
  }
  return read;
}

SoundOptionsRead ApplySoundOptions(const SoundSettingsRecord& settings,
                                   const SoundOptionSources& sources) {
  const SoundOptionsRead environment =
      ApplyEnvironmentOptions(settings, sources.midas, sources.blaster);
  if (environment.Refused()) return environment;
  return ApplyCommandLineOptions(environment.settings, sources.arguments);
}

ShortText EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return CutShortText(value ? value : "");
}

std::vector<ShortText> CommandLineArguments(int16_t first, int16_t count) {
  std::vector<ShortText> arguments;
  for (int index = first; index < first + count; ++index) arguments.push_back(ParamStr(index));
  return arguments;
}

SoundOptionSources RunSoundOptionSources() {
  return {EnvironmentText("MIDAS"), EnvironmentText("BLASTER"),
          CommandLineArguments(FirstSoundArgument, static_cast<int16_t>(ParamCount() - 1))};
}
