// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "input/console.h"
#include "machine/command_line.h"
#include "platform/audio.h"
#include "sound/module_playback.h"
#include "sound_test_support.h"

namespace {

class SoundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshSound(); }
  void TearDown() override { EndSoundTest(); }
};

// How often each release step ran, in StopSound's order.
struct Releases {
  int free, detach, stop, close, closeChannels, deviceClose, timerRemove, emsStop;
  bool operator==(const Releases&) const = default;
};

Releases CountReleases() {
  return {KitCallCount(KitOp::Free),          KitCallCount(KitOp::DetachTimer),
          KitCallCount(KitOp::StopModule),    KitCallCount(KitOp::PlayerClose),
          KitCallCount(KitOp::CloseChannels), KitCallCount(KitOp::DeviceClose),
          KitCallCount(KitOp::TimerRemove),   KitCallCount(KitOp::EmsStop)};
}

bool NothingHeld() {
  const SoundStateRecord& s = SoundState;
  return s.nameBuffer == nullptr && !s.emsInUse && !s.timerInstalled && !s.deviceStarted &&
         !s.channelsOpen && !s.playerStarted && !s.modulePlaying && !s.playerHooked;
}

TEST_F(SoundOutputTest, DetectionTakesTheHostOutputOrFallsBackToNoSound) {
  DetectSoundDevice();
  EXPECT_EQ(SoundSettings.deviceNumber, 0);
  EXPECT_EQ(SoundState.currentDevice, &SoundDeviceTable[0]);

  FreshSound("no-such-audio-driver");
  DetectSoundDevice();
  EXPECT_EQ(SoundSettings.deviceNumber, NoSoundDevice);
  StartSound();  // and the silent device really starts, with no output to feed
  EXPECT_TRUE(SoundState.deviceStarted);
  EXPECT_FALSE(AudioIsOpen());
}

TEST_F(SoundOutputTest, StartAndStopHoldAndReleaseEverything) {
  DetectSoundDevice();
  StartSound();
  EXPECT_NE(SoundState.nameBuffer, nullptr);
  EXPECT_TRUE(SoundState.timerInstalled);
  EXPECT_TRUE(SoundState.deviceStarted);
  EXPECT_FALSE(SoundState.emsInUse);  // there is no expanded memory manager
  EXPECT_TRUE(AudioIsOpen());

  StopSound();
  EXPECT_TRUE(NothingHeld());
  EXPECT_FALSE(AudioIsOpen());
  const Releases once = CountReleases();
  EXPECT_EQ(once, (Releases{1, 0, 0, 0, 0, 1, 1, 0}));
  StopSound();
  EXPECT_EQ(CountReleases(), once);
}

TEST_F(SoundOutputTest, ChosenDeviceNeedsDetectionOrGivenValues) {
  const struct {
    const char* driver;
    std::function<void()> options;
    const char* error;  // nullptr: starts
  } cases[] = {
      {"dummy", [] { ApplyOption("s3"); }, "Unable to detect Sound Device values"},
      {"dummy", [] { ApplyOption("s3"), ApplyOption("p530"); }, nullptr},
      {"dummy", [] { ApplyOption("s3"), ApplyOption("d1"); }, nullptr},
      {"dummy", [] { ApplyOption("s4"); }, nullptr},
      {"no-such-audio-driver", [] { ApplyOption("s1"); }, "Unable to detect Sound Device values"},
      {"no-such-audio-driver", [] { ApplyOption("s5"); }, nullptr},
      // a device given its values is not probed, and a host that will not open fails to start
      {"no-such-audio-driver", [] { ApplyOption("s1"), ApplyOption("i7"); },
       "Sound Device hardware failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error ? c.error : "starts");
    FreshSound(c.driver);
    DetectSoundDevice();
    c.options();
    const SoundEnd end = RunUntilEnd([] { StartSound(); });
    if (c.error) {
      EXPECT_EQ(end.exitCode, 1);
      EXPECT_EQ(end.line, std::string("Zun SoundSystem ERROR: ") + c.error);
      EXPECT_TRUE(NothingHeld());
    } else {
      EXPECT_EQ(end.exitCode, -1) << end.line;
      EXPECT_EQ(SoundState.currentDevice,
                &SoundDeviceTable[static_cast<std::size_t>(SoundSettings.deviceNumber)]);
    }
  }
}

TEST_F(SoundOutputTest, GivenValuesAreWrittenIntoTheDeviceRecord) {
  DetectSoundDevice();
  ApplyOption("s4");
  ApplyOption("p240");
  ApplyOption("d3");
  StartSound();
  const SoundDevice& blaster = SoundDeviceTable[3];
  EXPECT_EQ(blaster.port, 0x240);
  EXPECT_EQ(blaster.irq, 5);  // not given: the record's own value stands
  EXPECT_EQ(blaster.dma, 3);
}

TEST_F(SoundOutputTest, OutputFormatFollowsTheSettings) {
  const struct {
    const char* rate;
    const char* modes;
    int rateHz;
    int channels;
    int bits;
  } cases[] = {
      {"m44100", "o", 44100, 2, 16},
      {"m22050", "o8m", 22050, 1, 8},
      {"m11025", "os8", 11025, 2, 8},
      {"m", "o1m", 8000, 1, 16},  // the lowest rate the mixer takes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " " + c.modes);
    FreshSound();
    ApplyOption(c.rate);
    ApplyOption(c.modes);
    DetectSoundDevice();
    StartSound();
    const AudioFormat format = KitOutputFormat();
    EXPECT_EQ(format.rate, c.rateHz);
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.bits, c.bits);
    StopSound();
  }
}

TEST_F(SoundOutputTest, KitFailuresReportTheirMessage) {
  const struct {
    KitOp op;
    int code;
    const char* line;
  } cases[] = {
      {KitOp::Allocate, 2, "Zun SoundSystem ERROR: Out of conventional memory"},
      {KitOp::EmsStart, 8, "Zun SoundSystem ERROR: Expanded Memory Manager failure"},
      {KitOp::TimerInstall, 1, "Zun SoundSystem ERROR: Undefined error"},
      {KitOp::DeviceDetect, 21, "Zun SoundSystem ERROR: Sound Device hardware failure"},
      {KitOp::DeviceInitialise, 31, "Zun SoundSystem ERROR: Unable to write file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FreshSound();
    KitFailNext(c.op, c.code);
    const SoundEnd end = RunUntilEnd([] {
      DetectSoundDevice();
      StartSound();
    });
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.line, c.line);
    EXPECT_TRUE(NothingHeld());
  }
}

TEST_F(SoundOutputTest, FailureAfterTheTimerIsInstalledRemovesItOnce) {
  DetectSoundDevice();
  KitFailNext(KitOp::DeviceInitialise, 21);
  const SoundEnd end = RunUntilEnd([] { StartSound(); });
  EXPECT_EQ(end.exitCode, 1);
  EXPECT_EQ(end.line, "Zun SoundSystem ERROR: Sound Device hardware failure");
  EXPECT_EQ(CountReleases(), (Releases{1, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_TRUE(NothingHeld());
}

TEST_F(SoundOutputTest, FailureInStopModuleReleasesTheRestOnce) {
  setenv("TMPDIR", ::testing::TempDir().c_str(), 1);
  DetectSoundDevice();
  StartSound();
  StartMusic();
  KitFailNext(KitOp::FreeModule, 4);
  const SoundEnd end = RunUntilEnd([] { StopModule(MusicModule); });
  EXPECT_EQ(end.exitCode, 1);
  EXPECT_EQ(end.line, "Zun SoundSystem ERROR: Invalid conventional memory block");
  // StopModule had detached and stopped; StopSound closes the player, the channels, the
  // device and the timer, and detaches and stops nothing again.
  EXPECT_EQ(CountReleases(), (Releases{2, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_TRUE(NothingHeld());
  EXPECT_FALSE(AudioIsOpen());
}

TEST_F(SoundOutputTest, StopSoundAfterStopModuleDoesNotStopThePlayerAgain) {
  setenv("TMPDIR", ::testing::TempDir().c_str(), 1);
  DetectSoundDevice();
  StartSound();
  StartMusic();
  StopModule(MusicModule);
  StopSound();
  EXPECT_EQ(CountReleases(), (Releases{2, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_TRUE(NothingHeld());
}

TEST_F(SoundOutputTest, FailureWhileReleasingEndsAtOnce) {
  DetectSoundDevice();
  StartSound();
  KitFailNext(KitOp::DeviceClose, 21);
  const SoundEnd end = RunUntilEnd(StopSound);
  EXPECT_EQ(end.exitCode, 1);
  EXPECT_EQ(end.line, "FATAL: MIDAS uninitialization error: Sound Device hardware failure");
  EXPECT_EQ(KitCallCount(KitOp::TimerRemove), 0);  // no further release
  EXPECT_TRUE(SoundState.timerInstalled);
}

TEST_F(SoundOutputTest, TheErrorLineStandsAloneOnAFreshScreen) {
  MoveCursor(10, 12);
  WriteText("left over");
  const SoundEnd end = RunUntilEnd([] { SoundFatal("Unknown module format"); });
  EXPECT_EQ(end.line, "Zun SoundSystem ERROR: Unknown module format");
  EXPECT_EQ(TrimmedRow(12), "");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(SoundOutputTest, KitMemoryCodes) {
  uint8_t* block = nullptr;
  EXPECT_EQ(KitAllocate(65530, block), 4);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(KitAllocate(65529, block), 0);
  EXPECT_EQ(KitFree(block), 0);
  EXPECT_EQ(KitFree(block), 4);
  EXPECT_EQ(KitFree(nullptr), 4);
}

// A clock that moves only when the test moves it.
class TestClock final : public HostClock {
 public:
  Duration Now() override { return now; }
  int Poll(struct pollfd* /*fds*/, std::size_t /*count*/, Duration deadline) override {
    now = std::max(now, deadline);
    return 0;
  }
  Duration now{};
};

// No Sound renders nothing (no output, no audio thread), yet the music moves on with the
// clock the sound was started on, as it would be heard, and stands when the timer no
// longer plays it.
TEST_F(SoundOutputTest, NoSoundKeepsTheMusicsTimeWithoutRendering) {
  using std::chrono::milliseconds;
  setenv("TMPDIR", ::testing::TempDir().c_str(), 1);
  ApplyOption("s5");
  static TestClock clock;             // outlives whatever the kit still reads at the test's end
  clock.now = std::chrono::hours(1);  // the clock's start is not the music's
  StartSound(clock);
  StartMusic();
  EXPECT_FALSE(AudioIsOpen());
  const ModuleHandle music = MusicModule;
  EXPECT_LT(KitModuleSeconds(music), 0.01);
  clock.now += milliseconds(400);
  const double played = KitModuleSeconds(music);
  EXPECT_GT(played, 0.3);
  EXPECT_LE(played, 0.4 + 0.25);  // a seek lands on a row
  clock.now += milliseconds(600);
  EXPECT_GT(KitModuleSeconds(music), played + 0.3);

  ASSERT_EQ(KitDetachTimer(), 0);
  const double paused = KitModuleSeconds(music);
  clock.now += milliseconds(5000);
  EXPECT_NEAR(KitModuleSeconds(music), paused, 0.01);
  StopModule(MusicModule);
  StopSound();
}

// Options that choose the device themselves make detection's answer moot: the host's
// output is not opened for it, and with No Sound chosen the run never starts the audio
// driver at all. Options that choose none, or will be refused, leave detection as it was.
TEST_F(SoundOutputTest, OptionsThatChooseTheDeviceSpareTheProbe) {
  const struct {
    const char* midas;  // nullptr: not set
    std::vector<std::string> arguments;
    bool probed;
    bool driverUpAfterStart;
  } cases[] = {
      {"-s5", {}, false, false},
      {nullptr, {"x", "-s5"}, false, false},
      {"-s1", {"x", "-s5"}, false, false},
      {nullptr, {"x", "-s4", "-p220"}, false, true},  // given values: opened, not probed
      {nullptr, {"x", "-s1"}, false, true},           // probed by StartSound instead
      {nullptr, {}, true, true},
      {nullptr, {"x", "-e"}, true, true},
      {"-s5", {"x", "-s9"}, true, true},  // refused when read: the run ends there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.midas ? c.midas : "") + " " + ::testing::PrintToString(c.arguments));
    AudioShutdown();
    FreshSound();
    if (c.midas) setenv("MIDAS", c.midas, 1);
    std::vector<std::string> commandLine = {"appgen"};
    commandLine.insert(commandLine.end(), c.arguments.begin(), c.arguments.end());
    SetCommandLine(commandLine);

    DetectSoundDevice();
    EXPECT_EQ(AudioDriverUp(), c.probed);
    EXPECT_EQ(SoundSettings.deviceNumber, c.probed ? 0 : NoSoundDevice);
    const SoundEnd end = RunUntilEnd([] {
      ReadSoundEnvironment();
      ParseSoundOptions(FirstSoundArgument, static_cast<int16_t>(ParamCount() - 1));
      StartSound();
    });
    EXPECT_EQ(AudioDriverUp(), c.driverUpAfterStart) << end.line;
  }
  SetCommandLine({});
}

// At the program's end the device is left to the process's end: the callback is never
// called again, and the process still ends cleanly, its destructors running while SDL's
// thread hands the paused device silence. In a child process, since nothing after it may
// use the output.
TEST_F(SoundOutputTest, TheOutputLeftAtTheEndStopsTheCallbackAndTheProcessEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DetectSoundDevice();
        StartSound();
        if (!AudioIsOpen()) std::exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        AudioLeaveToProcessEnd();
        const uint64_t blocks = AudioDelivered().blocks;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // three blocks' time
        if (AudioDelivered().blocks != blocks) std::exit(3);
        AudioShutdown();  // a no-op now: it would wait for the device to play out
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Releasing stops the callback at once but leaves the device open, so that the next start
// takes it without waiting; only the shutdown at the very end closes it.
TEST_F(SoundOutputTest, TheOutputStaysOpenFromDetectionToTheShutdown) {
  DetectSoundDevice();
  EXPECT_TRUE(AudioDriverUp());
  StartSound();
  EXPECT_TRUE(AudioIsOpen());
  StopSound();
  EXPECT_FALSE(AudioIsOpen());
  EXPECT_TRUE(AudioDriverUp());
  const uint64_t blocks = AudioDelivered().blocks;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // three blocks' time
  EXPECT_EQ(AudioDelivered().blocks, blocks) << "the callback still runs";

  FreshSound();  // a new run in the same process takes the same output
  DetectSoundDevice();
  StartSound();
  EXPECT_TRUE(AudioIsOpen());
  AudioShutdown();
  EXPECT_FALSE(AudioIsOpen());
  EXPECT_FALSE(AudioDriverUp());
  StopSound();  // the kit's own release finds nothing left to stop
  EXPECT_TRUE(NothingHeld());
}

}  // namespace
