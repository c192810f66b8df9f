// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/main_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "input/console.h"
#include "platform/backend.h"
#include "platform/memory_console.h"
#include "presentation/palette.h"
#include "presentation/screen.h"
#include "sound/module_playback.h"
#include "sound/sound_output.h"
#include "test_support.h"

namespace {

// What the applicant would see at one pause of the run.
struct Moment {
  uint32_t ms;
  int count;  // how many pauses of this length came one after the other
  bool paletteBlack;
  std::string scene;
  bool musicPlaying;
  uint16_t cursorShape;
  int pointerLevel;
  bool operator==(const Moment&) const = default;
};

void PrintTo(const Moment& m, std::ostream* os) {
  *os << "{" << m.ms << "ms x" << m.count << (m.paletteBlack ? " black" : " lit") << " " << m.scene
      << (m.musicPlaying ? " music" : "") << " cursor " << std::hex << m.cursorShape << std::dec
      << " pointer " << m.pointerLevel << "}";
}

bool PaletteBlack() {
  for (int i = 1; i <= 64; ++i)
    if (Video.dac[i] != std::array<uint8_t, 3>{0, 0, 0}) return false;
  return true;
}

bool Shows(const ScreenImage& image) {
  for (int i = 0; i < 4000; i += 2)
    if (Video.memory[i] != image[i] && image[i] != ' ') return false;
  return true;
}

std::string Scene() {
  if (Shows(TitleScreen)) return "title";
  if (Shows(FinalScreen)) return RowText(17, 13, 21) == "-ARTI.app" ? "final named" : "final";
  if (RowText(1) == std::string(80, ' ') && RowText(25) == std::string(80, ' ')) return "blank";
  return "other";
}

// Wraps the in-memory back-end and notes the state at each pause; the steps of one fade
// (same delay, same screen, pointer and cursor) count as one moment, seen at its first step.
class PauseRecorder final : public Backend {
 public:
  explicit PauseRecorder(Backend* inner) : inner_(inner) {}
  void Present() override { inner_->Present(); }
  void PollInput(int timeoutMs) override { inner_->PollInput(timeoutMs); }
  void Sleep(uint32_t ms) override {
    const Moment last = moments.empty() ? Moment{} : moments.back();
    if (!moments.empty() && last.ms == ms && ms <= 20 && last.scene == Scene() &&
        last.pointerLevel == MouseDriver.pointerLevel && last.cursorShape == Video.cursorShape) {
      ++moments.back().count;
    } else {
      moments.push_back({ms, 1, PaletteBlack(), Scene(), SoundState.modulePlaying,
                         Video.cursorShape, MouseDriver.pointerLevel});
    }
    inner_->Sleep(ms);
  }
  uint64_t NowMs() override { return inner_->NowMs(); }

  std::vector<Moment> moments;

 private:
  Backend* inner_;
};

class MainSequenceTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch;

  void SetUp() override {
    InstallMemoryConsole();
    QuietSoundEnvironment();
  }
};

TEST_F(MainSequenceTest, StartUpAndShutdownHappenInOrderBehindTheFades) {
  Backend* memory = ActiveBackend;
  PauseRecorder recorder(memory);
  ActiveBackend = &recorder;
  ScriptTypeAhead("\x1b");  // typed during the start-up: ends the run right after the reveal
  const int code = RunApplication({"appgen"});
  ActiveBackend = memory;

  EXPECT_EQ(code, 0);
  constexpr uint16_t PowerOn = 0x0607, Hidden = 0x2000, Normal = 0x0E0F;
  const std::vector<Moment> expected = {
      {500, 1, false, "blank", false, PowerOn, -1},  // sound started, nothing shown yet
      {10, 64, false, "blank", false, PowerOn, -2},  // blackout
      {600, 1, true, "title", false, PowerOn, -1},   // title painted unseen
      {2000, 1, true, "title", true, Hidden, -1},    // music over a black screen
      {20, 65, true, "title", true, Hidden, 0},      // title fades in with the pointer shown
      {8, 64, false, "title", true, Hidden, -2},     // Esc: out, the pointer hidden twice
      {8, 65, true, "blank", true, Hidden, -1},      // back in on the cleared screen
  };
  EXPECT_EQ(recorder.moments, expected);

  // What stays behind: a blank screen in 7 on 0, the colours and the cursor as before.
  EXPECT_EQ(RowText(12), std::string(80, ' '));
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(Video.dac, StandardDac());
  EXPECT_EQ(Video.cursorShape, Normal);
  EXPECT_LT(MouseDriver.pointerLevel, 0);
  EXPECT_FALSE(SoundState.modulePlaying);
}

}  // namespace

namespace {

TEST_F(MainSequenceTest, OnlyTheSecondAndLaterArgumentsAreSoundOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
    const char* errorLine;  // row 1 afterwards, when the run ends on a sound error
  } cases[] = {
      {{"appgen"}, 0, nullptr},
      {{"appgen", "-q"}, 0, nullptr},  // a lone argument is never read
      {{"appgen", "-q", "-s5"}, 0, nullptr},
      {{"appgen", "x", "-s5", "-q"}, 1, "Zun SoundSystem ERROR: Unknown option character"},
      {{"appgen", "x", "s5"}, 1, "Zun SoundSystem ERROR: Invalid command line option"},
  };
  for (const Case& c : cases) {
    SetUp();
    ScriptTypeAhead("\x1b");
    EXPECT_EQ(RunApplication(c.arguments), c.code) << c.arguments.back();
    if (c.errorLine) {
      EXPECT_EQ(RowText(1, 1, static_cast<int>(std::string(c.errorLine).size())), c.errorLine);
      EXPECT_EQ(Video.dac, StandardDac());
    } else {
      EXPECT_TRUE(ScriptFinished()) << c.arguments.back();
    }
    EXPECT_FALSE(SoundState.modulePlaying);
  }
}

}  // namespace

namespace {

TEST_F(MainSequenceTest, ARunCutShortByAFaultLeavesNoMusicPlaying) {
  SetScriptIdleLimit(1000);
  EXPECT_THROW(RunApplication({"appgen"}), ScriptExhausted);  // nobody ever presses a key
  EXPECT_FALSE(SoundState.modulePlaying);
  EXPECT_EQ(MusicModule, nullptr);
}

}  // namespace

namespace {

TEST_F(MainSequenceTest, SavingShowsTheNamedClosingScreenBeforeTheMusicStops) {
  Backend* memory = ActiveBackend;
  PauseRecorder recorder(memory);
  ActiveBackend = &recorder;
  ScriptKey(13);       // the artist form
  ScriptExtended(81);  // on to the free text
  ScriptExtended(31);  // save
  const int code = RunApplication({"appgen"});
  ActiveBackend = memory;

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ScriptFinished());
  ASSERT_GE(recorder.moments.size(), 2u);
  const std::vector<Moment> last(recorder.moments.end() - 2, recorder.moments.end());
  const std::vector<Moment> expected = {
      {8, 64, false, "other", true, 0x0E0F, -1},      // the free text goes out
      {8, 65, true, "final named", true, 0x0E0F, 0},  // the names are there before it shows
  };
  EXPECT_EQ(last, expected);
  EXPECT_FALSE(SoundState.modulePlaying);
  EXPECT_TRUE(std::filesystem::exists("-ARTI.APP"));
}

}  // namespace

namespace {

// A termination that comes once the music has stopped, while the sound is released and the
// last screen is shown, finds no service left to end the run: it still decides the exit
// code instead of escaping from the run.
TEST_F(MainSequenceTest, AnEndFromOutsideAfterTheMusicStoppedStillEndsTheRunByIt) {
  const struct {
    const char* end;
    void (*script)();
  } cases[] = {
      {"Esc on the menu", [] { ScriptTypeAhead("\x1b"); }},
      {"saving",
       [] {
         ScriptKey(13);
         ScriptExtended(81);
         ScriptExtended(31);
       }},
  };
  for (const auto& c : cases) {
    SetUp();
    c.script();
    ScriptEndWhen(143, [played = false]() mutable {
      played = played || SoundState.modulePlaying;
      return played && !SoundState.modulePlaying;
    });
    int code = -1;
    EXPECT_NO_THROW(code = RunApplication({"appgen"})) << c.end;
    EXPECT_EQ(code, 143) << c.end;
    EXPECT_TRUE(ScriptFinished()) << c.end;
  }
}

}  // namespace
