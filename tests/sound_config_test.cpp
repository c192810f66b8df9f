// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "machine/command_line.h"
#include "sound_test_support.h"

namespace {

// The settings are global, so each test starts from FreshSound and hands over to EndSoundTest;
// without that, one test's options would reach the next.
class SoundConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshSound(); }
  void TearDown() override { EndSoundTest(); }
};

// One run of the option readers. A row has either an error or a change: rows with an error leave
// change null, which is harmless because the settings are compared only when no error is expected.
struct OptionCase {
  const char* midas;                                 // nullptr: not set
  const char* blaster;                               // nullptr: not set
  std::vector<std::string> arguments;                // after the program name
  const char* error;                                 // nullptr: no error expected
  std::function<void(SoundSettingsRecord&)> change;  // from the defaults
};

// Resets the global SoundSettings as a side effect, so a caller that still needs the current
// settings must copy them first.
SoundSettingsRecord Defaults() {
  SoundDefaults();
  return SoundSettings;
}

TEST_F(SoundConfigTest, OptionsFromEnvironmentAndCommandLine) {
  using S = SoundSettingsRecord;
  const OptionCase cases[] = {
      {nullptr, nullptr, {}, nullptr, [](S&) {}},
      {nullptr, "A220 I5 D1 H5 P330 T6", {}, nullptr, [](S& s) { s.dma = 5; }},
      {nullptr, "A220 I5 D1", {}, nullptr, [](S& s) { s.dma = 1; }},
      {nullptr, "a220 i5 d1", {}, nullptr, [](S& s) { s.dma = 1; }},
      {nullptr, "A220 I5 D0", {}, nullptr, [](S&) {}},
      {nullptr, "A220 I5", {}, nullptr, [](S&) {}},
      {nullptr, "A220 I5 H D1", {}, nullptr, [](S& s) { s.dma = 1; }},
      {nullptr, "A220 D13", {}, nullptr, [](S& s) { s.dma = 1; }},
      {"-s4 -p220",
       "A220 I5 D1",
       {},
       nullptr,
       [](S& s) { s.deviceNumber = 3, s.port = 0x220, s.dma = 1; }},
      {"-s4-p220", nullptr, {}, nullptr, [](S& s) { s.port = 0x220; }},
      {"xyz -e", nullptr, {}, nullptr, [](S& s) { s.emsDisabled = true; }},
      // a tab separates nothing: the pending u is dropped at the next prefix
      {"/u\t-t", nullptr, {}, nullptr, [](S& s) { s.bpmTempos = false; }},
      {"-d3", "D1", {}, nullptr, [](S& s) { s.dma = 1; }},  // BLASTER comes after MIDAS
      {"-d3", "D1", {"x", "-d7"}, nullptr, [](S& s) { s.dma = 7; }},
      {"-e -", nullptr, {}, "Unknown option character", nullptr},
      {"-s2", nullptr, {"x", "-s3", "-z"}, "Unknown option character", nullptr},
      {"-s2",
       nullptr,
       {"x", "-e"},
       nullptr,
       [](S& s) { s.deviceNumber = 1, s.emsDisabled = true; }},
      // the command line: the first argument is never read
      {nullptr, nullptr, {"-s5"}, nullptr, [](S&) {}},
      {nullptr, nullptr, {"x", "/s5"}, nullptr, [](S& s) { s.deviceNumber = 4; }},
      {nullptr, nullptr, {"x", "s5"}, "Invalid command line option", nullptr},
      {nullptr, nullptr, {"x", ""}, "Invalid command line option", nullptr},
      {nullptr, nullptr, {"x", "-"}, "Unknown option character", nullptr},
      {nullptr, nullptr, {"x", "-s0"}, "Illegal Sound Device", nullptr},
      {nullptr, nullptr, {"x", "-s6"}, "Illegal Sound Device", nullptr},
      {nullptr, nullptr, {"x", "-s"}, "Illegal Sound Device", nullptr},
      {nullptr, nullptr, {"x", "-sx"}, "Illegal Sound Device", nullptr},
      {nullptr, nullptr, {"x", "-s-3"}, "Illegal Sound Device", nullptr},
      {nullptr, nullptr, {"x", "-s-2147483648"}, "Illegal Sound Device", nullptr},
      // the device number is kept in 16 bits: 65537 - 1 wraps to the first device
      {nullptr, nullptr, {"x", "-s65537"}, nullptr, [](S& s) { s.deviceNumber = 0; }},
      {nullptr, nullptr, {"x", "-pE80"}, nullptr, [](S& s) { s.port = 0xE80; }},
      {nullptr, nullptr, {"x", "-p10220"}, nullptr, [](S& s) { s.port = 0x220; }},
      {nullptr, nullptr, {"x", "-pFFFF"}, nullptr, [](S&) {}},
      {nullptr, nullptr, {"x", "-d255", "-i255"}, nullptr, [](S&) {}},
      {nullptr, nullptr, {"x", "-d257", "-i7"}, nullptr, [](S& s) { s.dma = 1, s.irq = 7; }},
      {nullptr, nullptr, {"x", "-o1s"}, nullptr, [](S& s) { s.outputMode = 10; }},
      {nullptr, nullptr, {"x", "-o1", "-o8"}, nullptr, [](S& s) { s.outputMode = 4; }},
      {nullptr, nullptr, {"x", "-os", "-om", "-o"}, nullptr, [](S& s) { s.outputMode = 1; }},
      {nullptr, nullptr, {"x", "-o16"}, "Invalid output mode character", nullptr},
      {nullptr, nullptr, {"x", "-m"}, nullptr, [](S& s) { s.mixingRate = 0; }},
      {nullptr, nullptr, {"x", "-m$AC44"}, nullptr, [](S& s) { s.mixingRate = 44100; }},
      {nullptr, nullptr, {"x", "-m88200"}, nullptr, [](S& s) { s.mixingRate = 22664; }},
      {nullptr, nullptr, {"x", "-S4"}, "Unknown option character", nullptr},
      {nullptr, nullptr, {"x", "-exyz", "/v"}, nullptr, [](S& s) { s.emsDisabled = true; }},
      {nullptr, nullptr, {"x", "-t"}, nullptr, [](S& s) { s.bpmTempos = false; }},
  };
  for (const OptionCase& c : cases) {
    const std::string label = std::string("MIDAS=") + (c.midas ? c.midas : "(unset)") +
                              " BLASTER=" + (c.blaster ? c.blaster : "(unset)") +
                              " args=" + ::testing::PrintToString(c.arguments);
    SCOPED_TRACE(label);
    InstallMemoryConsole();
    SoundDefaults();
    if (c.midas)
      setenv("MIDAS", c.midas, 1);
    else
      unsetenv("MIDAS");
    if (c.blaster)
      setenv("BLASTER", c.blaster, 1);
    else
      unsetenv("BLASTER");
    std::vector<std::string> commandLine = {"appgen"};
    commandLine.insert(commandLine.end(), c.arguments.begin(), c.arguments.end());
    SetCommandLine(commandLine);

    // Looking ahead at the device leaves no trace, and agrees with the reading below.
    const SoundSettingsRecord beforeLook = SoundSettings;
    const int16_t looked = DeviceTheOptionsChoose();
    EXPECT_EQ(SoundSettings, beforeLook);
    EXPECT_EQ(TrimmedRow(1), "");
    // The plain reading of the same sources says the same as the run's below.
    const SoundOptionsRead plain = ApplySoundOptions(DefaultSoundSettings, RunSoundOptionSources());

    const SoundEnd end = RunUntilEnd([] {
      ReadSoundEnvironment();
      ParseSoundOptions(FirstSoundArgument, static_cast<int16_t>(ParamCount() - 1));
    });
    if (c.error) {
      EXPECT_EQ(end.exitCode, 1);
      EXPECT_EQ(end.line, std::string("Zun SoundSystem ERROR: ") + c.error);
      EXPECT_EQ(looked, -1);
      EXPECT_EQ(plain.refusal, c.error);
    } else {
      EXPECT_EQ(end.exitCode, -1) << end.line;
      EXPECT_EQ(looked, SoundSettings.deviceNumber);
      const SoundSettingsRecord got = SoundSettings;
      SoundSettingsRecord expected = Defaults();
      c.change(expected);
      EXPECT_EQ(got, expected);
      EXPECT_FALSE(plain.Refused()) << plain.refusal;
      EXPECT_EQ(plain.settings, expected);
    }
  }
  unsetenv("MIDAS");
  unsetenv("BLASTER");
  SetCommandLine({});
}

TEST_F(SoundConfigTest, ModeCharactersBeforeABadOneTakeEffect) {
  const SoundOptionsRead read = ApplySoundOption(DefaultSoundSettings, "o1mx");
  EXPECT_EQ(read.refusal, "Invalid output mode character");
  EXPECT_EQ(read.settings.outputMode, Mode16Bit | ModeMono);
  EXPECT_EQ(RunUntilEnd([] { ApplyOption("o1mx"); }).exitCode, 1);
  EXPECT_EQ(SoundSettings.outputMode, Mode16Bit | ModeMono);
}

// Text that is not wholly a number gives 0, the same as a real zero, so callers cannot tell them
// apart. Leading blanks are accepted and trailing ones are not. The range is that of a signed
// 32-bit integer, for hexadecimal too: $80000000 is 2147483648, one too many, and gives 0.
TEST_F(SoundConfigTest, DecimalValue) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},
      {"  12", 12},
      {"+7", 7},
      {"-7", -7},
      {"$ff", 255},
      {"$AC44", 44100},
      {"-$10", -16},
      {"12a", 0},
      {"1 ", 0},
      {"$", 0},
      {"-", 0},
      {" ", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"$80000000", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << '"' << c.text << '"';
}

// Letters past F simply continue the count, so G is 16 and 1G is 1 * 16 + 16 = 32. Of 12345 only
// 2345 is read.
TEST_F(SoundConfigTest, HexValueKeepsTheLastFourCharactersAndRejectsNothing) {
  const struct {
    const char* text;
    uint16_t value;
  } cases[] = {
      {"", 0},          {"E80", 0xE80},    {"e80", 0xE80}, {"10220", 0x220},
      {"FFFF", 0xFFFF}, {"12345", 0x2345}, {"G", 16},      {"1G", 32},
  };
  for (const auto& c : cases) EXPECT_EQ(HexValue(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
