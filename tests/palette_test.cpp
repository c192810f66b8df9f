// SPDX-License-Identifier: GPL-2.0-or-later
#include "presentation/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "input/console.h"
#include "platform/backend.h"
#include "platform/memory_console.h"

namespace {

using Dac = std::array<std::array<uint8_t, 3>, 256>;

// Wraps the in-memory back-end and takes a picture of the palette at every pause, that is
// before each fade step: pictures[k] is the palette after k steps.
class StepRecorder final : public Backend {
 public:
  explicit StepRecorder(Backend* inner) : inner_(inner) {}
  void Present() override {
    inner_->Present();
    if (presentCostMs > 0) inner_->Sleep(presentCostMs);  // a screen that is slow to show
  }
  void PollInput(int timeoutMs) override { inner_->PollInput(timeoutMs); }
  void Sleep(uint32_t ms) override {
    pictures.push_back(Video.dac);
    pointerLevels.push_back(MouseDriver.pointerLevel);
    inner_->Sleep(ms);
  }
  uint64_t NowMs() override { return inner_->NowMs(); }

  std::vector<Dac> pictures;
  std::vector<int> pointerLevels;
  uint32_t presentCostMs = 0;

 private:
  Backend* inner_;
};

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMemoryConsole();
    memory_ = ActiveBackend;
    ActiveBackend = &recorder_;
  }
  void TearDown() override { ActiveBackend = memory_; }

  // Saves the palette with `entries` set, then blacks out entries 1..64 (as a fade-out would).
  void SaveThenBlack(std::initializer_list<std::pair<int, PaletteEntry>> entries) {
    for (auto [index, e] : entries) WritePaletteEntry(static_cast<uint8_t>(index), e);
    SavePalette();
    for (int i = 1; i <= 64; ++i) Video.dac[i] = {0, 0, 0};
  }
  // Entry `index` after `steps` steps of the last fade.
  PaletteEntry After(int steps, int index) const {
    const auto& rgb = recorder_.pictures.at(steps)[index];
    return {rgb[0], rgb[1], rgb[2]};
  }
  void Restart() {
    recorder_.pictures.clear();
    recorder_.pointerLevels.clear();
  }

  Backend* memory_ = nullptr;
  StepRecorder recorder_{nullptr};
};

TEST_F(PaletteTest, SaveReadsEntriesZeroTo64) {
  WritePaletteEntry(64, {1, 2, 3});
  WritePaletteEntry(65, {4, 5, 6});
  SavePalette();
  EXPECT_EQ(SavedPalette[64], (PaletteEntry{1, 2, 3}));
  EXPECT_EQ(SavedPalette[7], (PaletteEntry{42, 42, 42}));
  EXPECT_EQ(SavedPalette[0], (PaletteEntry{0, 0, 0}));
}

TEST_F(PaletteTest, FadeInRaisesEachColourKeepingItsHue) {
  struct Case {
    PaletteEntry saved;
    std::vector<std::pair<int, PaletteEntry>> afterSteps;
  };
  const Case cases[] = {
      {{63, 63, 63}, {{1, {1, 1, 1}}, {2, {2, 2, 2}}, {62, {62, 62, 62}}, {64, {62, 62, 62}}}},
      {{0, 42, 0}, {{1, {0, 1, 0}}, {2, {0, 41, 0}}, {30, {0, 41, 0}}, {64, {0, 41, 0}}}},
      {{21, 21, 63}, {{1, {1, 1, 3}}, {2, {2, 2, 6}}, {20, {20, 20, 60}}, {64, {20, 20, 62}}}},
  };
  recorder_ = StepRecorder(memory_);
  SaveThenBlack({{5, cases[0].saved}, {20, cases[1].saved}, {64, cases[2].saved}});
  FadeIn(3);
  // One picture before each of the 65 steps, then one after the final exact write.
  Pause(0);
  ASSERT_EQ(recorder_.pictures.size(), 66u);
  const int entries[] = {5, 20, 64};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(entries[i]);
    for (auto [steps, expected] : cases[i].afterSteps)
      EXPECT_EQ(After(steps, entries[i]), expected) << "after " << steps << " steps";
  }
  for (int i = 0; i <= 64; ++i)
    EXPECT_EQ(ReadPaletteEntry(static_cast<uint8_t>(i)), SavedPalette[i]) << "entry " << i;
}

TEST_F(PaletteTest, FadeOutDimsAllButEntryZeroAndClearsTheScreen) {
  recorder_ = StepRecorder(memory_);
  WritePaletteEntry(0, {10, 0, 20});  // a background that is not black stays visible
  WritePaletteEntry(63, {63, 30, 1});
  WritePaletteEntry(65, {9, 9, 9});  // outside what the fades touch
  PokeCell(40, 12, 'x', 0x1F);
  FadeOut(4);
  Pause(0);
  ASSERT_EQ(recorder_.pictures.size(), 65u);
  EXPECT_EQ(After(1, 63), (PaletteEntry{62, 29, 0}));
  EXPECT_EQ(After(30, 63), (PaletteEntry{33, 0, 0}));
  for (int i = 1; i <= 64; ++i)
    EXPECT_EQ(ReadPaletteEntry(static_cast<uint8_t>(i)), (PaletteEntry{0, 0, 0})) << "entry " << i;
  EXPECT_EQ(ReadPaletteEntry(0), (PaletteEntry{10, 0, 20}));
  EXPECT_EQ(ReadPaletteEntry(65), (PaletteEntry{9, 9, 9}));
  EXPECT_EQ(CharAt(40, 12), ' ');
}

// Each step is due a step delay after the one before it, counted from the fade's start:
// what showing a step costs comes out of the next wait, unless it takes longer than that.
TEST_F(PaletteTest, FadesTakeTheirStepsTimesTheDelay) {
  const struct {
    uint32_t presentCostMs;
    uint64_t fadeOut10Ms, fadeIn8Ms;
  } cases[] = {{0, 640, 520}, {3, 640, 520}, {9, 640, 585}, {12, 768, 780}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presentCostMs);
    recorder_ = StepRecorder(memory_);
    recorder_.presentCostMs = c.presentCostMs;
    SavePalette();
    uint64_t start = VirtualNowMs();
    FadeOut(10);
    EXPECT_EQ(VirtualNowMs() - start, c.fadeOut10Ms);
    EXPECT_EQ(recorder_.pictures.size(), 64u);
    start = VirtualNowMs();
    FadeIn(8);
    EXPECT_EQ(VirtualNowMs() - start, c.fadeIn8Ms);
    EXPECT_EQ(recorder_.pictures.size(), 64u + 65u);
  }
}

TEST_F(PaletteTest, FadeOutThenFadeInRestoresTheSavedPalette) {
  recorder_ = StepRecorder(memory_);
  WritePaletteEntry(33, {63, 0, 17});
  WritePaletteEntry(64, {5, 63, 40});
  SavePalette();
  const Dac before = Video.dac;
  FadeOut(1);
  FadeIn(1);
  EXPECT_EQ(Video.dac, before);
}

TEST_F(PaletteTest, FadeInOnTheSavedPaletteChangesNothingVisible) {
  recorder_ = StepRecorder(memory_);
  SavePalette();
  const Dac before = Video.dac;
  FadeIn(1);
  Pause(0);
  for (const Dac& picture : recorder_.pictures) ASSERT_EQ(picture, before);
}

TEST_F(PaletteTest, FadeOutHidesThePointerAndLeavesItAsItWas) {
  for (bool hiddenBefore : {false, true}) {
    SCOPED_TRACE(hiddenBefore);
    recorder_ = StepRecorder(memory_);
    MouseReset();
    MouseShow();
    if (hiddenBefore) MouseHide();
    const int level = MouseDriver.pointerLevel;
    FadeOut(1);
    EXPECT_EQ(MouseDriver.pointerLevel, level);
    for (int during : recorder_.pointerLevels) EXPECT_LT(during, 0);
  }
}

// The fade-in rule written out the long way, 65 rounds of lowering and all.
PaletteEntry ReferenceStep(PaletteEntry now, PaletteEntry saved) {
  int cur[3] = {now.red, now.green, now.blue};
  const int target[3] = {saved.red, saved.green, saved.blue};
  int div[3];
  for (int k = 0; k < 3; ++k) div[k] = target[k] == 0 ? 1 : target[k];
  const bool redRef = (cur[1] > cur[0] && cur[1] > cur[2]) || (cur[2] > cur[0] && cur[2] > cur[1]);
  const int ref = redRef ? 0 : 1;
  int step[3];
  for (int k = 0; k < 3; ++k) step[k] = k == ref ? 1 : div[k] / div[ref];
  for (int round = 0; round < 65; ++round)
    for (int k = 0; k < 3; ++k)
      if (cur[k] + step[k] >= target[k] && step[k] > 0) --step[k];
  for (int k = 0; k < 3; ++k) cur[k] += step[k];
  return {uint8_t(cur[0]), uint8_t(cur[1]), uint8_t(cur[2])};
}

TEST_F(PaletteTest, FadeInFollowsTheReferenceRuleFromAnyStart) {
  // Saved colours of every kind, each fading in from black and from a half-way mix.
  recorder_ = StepRecorder(memory_);
  for (int i = 1; i <= 64; ++i)
    Video.dac[i] = {uint8_t(i * 37 % 64), uint8_t(i * 11 % 64), uint8_t((i * i) % 64)};
  SavePalette();
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    for (int i = 1; i <= 64; ++i)
      Video.dac[i] = start == 0 ? std::array<uint8_t, 3>{0, 0, 0}
                                : std::array<uint8_t, 3>{uint8_t(i % 64), uint8_t(63 - i % 64), 20};
    Restart();
    FadeIn(1);
    Pause(0);
    ASSERT_EQ(recorder_.pictures.size(), 66u);
    // Pictures show the first 64 steps; the 65th is overwritten by the final write at once.
    for (int s = 0; s < 64; ++s)
      for (int i = 0; i <= 64; ++i)
        ASSERT_EQ(After(s + 1, i), ReferenceStep(After(s, i), SavedPalette[i]))
            << "entry " << i << " step " << s + 1;
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(ReadPaletteEntry(uint8_t(i)), SavedPalette[i]);
  }
}

}  // namespace
