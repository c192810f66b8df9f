// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "input/console.h"
#include "mini_terminal.h"
#include "platform/backend.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

Clock::time_point At(int ms) {
  return Clock::time_point(milliseconds(ms));
}

struct PacerStep {
  enum Kind { Ask, Answer, Forget, May, MayNot } kind;
  int atMs = 0;
  bool queued = false;  // for May / MayNot: output still waiting to be written
};

struct PacerCase {
  const char* what;
  std::vector<PacerStep> steps;
};

TEST(FramePacer, WaitsForTheAnswerOnlyOnceTheTerminalAnswers) {
  using S = PacerStep;
  const int patience = static_cast<int>(milliseconds(FramePacer::Patience).count());
  const PacerCase cases[] = {
      {"a terminal that never answered gets frames as fast as it takes them",
       {{S::Ask, 0}, {S::May, 1}, {S::MayNot, 1, true}, {S::Ask, 2}, {S::May, 3}}},
      {"once it answered, the next frame waits for the answer",
       {{S::Ask, 0},
        {S::Answer, 5},
        {S::Ask, 10},
        {S::MayNot, 11},
        {S::Answer, 40},
        {S::May, 41},
        {S::MayNot, 41, true}}},
      {"an answer that does not come in time: as if it never answered, until it does",
       {{S::Answer, 0},
        {S::Ask, 10},
        {S::MayNot, 9 + patience},
        {S::May, 10 + patience},
        {S::Ask, 11 + patience},
        {S::May, 12 + patience},
        {S::Answer, 13 + patience},
        {S::Ask, 14 + patience},
        {S::MayNot, 15 + patience}}},
      {"answers come in order: one too many is a late one, not an answer ahead",
       {{S::Answer, 0}, {S::Ask, 1}, {S::Answer, 2}, {S::Answer, 3}, {S::Ask, 4}, {S::MayNot, 5}}},
      {"answers thrown away with the input are not waited for",
       {{S::Answer, 0}, {S::Ask, 1}, {S::Ask, 2}, {S::Forget, 3}, {S::May, 4}}},
  };
  for (const PacerCase& c : cases) {
    FramePacer pacer;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const PacerStep& step = c.steps[i];
      switch (step.kind) {
        case S::Ask:
          pacer.Asked(At(step.atMs));
          break;
        case S::Answer:
          pacer.Answered();
          break;
        case S::Forget:
          pacer.Forget();
          break;
        case S::May:
        case S::MayNot:
          EXPECT_EQ(pacer.MaySend(At(step.atMs), step.queued), step.kind == S::May)
              << c.what << ", step " << i;
          break;
      }
    }
  }
}

TEST(FramePacer, SynchronizedUpdatesWhereTheModeIsReportedAsThere) {
  const struct {
    TerminalAnswer answer;
    bool synchronized;
  } cases[] = {
      {{TerminalAnswer::Kind::ModeReport, {2026, 1}, {}}, true},   // set
      {{TerminalAnswer::Kind::ModeReport, {2026, 2}, {}}, true},   // reset
      {{TerminalAnswer::Kind::ModeReport, {2026, 0}, {}}, false},  // not recognized
      {{TerminalAnswer::Kind::ModeReport, {2026, 4}, {}}, false},  // permanently reset
      {{TerminalAnswer::Kind::ModeReport, {2004, 2}, {}}, false},  // another mode
      {{TerminalAnswer::Kind::DeviceAttributes, {2026, 2}, {}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportsSynchronizedUpdates(c.answer), c.synchronized)
        << c.answer.values[0] << ";" << c.answer.values[1];
  }
}

// The terminal back-end's way with frames, over a virtual clock and a terminal that shows
// each frame `delayMs` after it was sent and then answers it (or never answers).
class LinkBackend final : public Backend {
 public:
  // paced false: every change goes out at once, as before frames waited for answers.
  LinkBackend(int delayMs, bool answers, bool paced)
      : delayMs_(delayMs), answers_(answers), paced_(paced) {
    ForgetShownScreen(shown_);
  }

  void Present() override {
    unsent_ = unsent_ || Video.changed;
    Video.changed = false;
    DrawWhenDue();
  }
  void PollInput(int timeoutMs) override { Sleep(static_cast<uint32_t>(std::max(timeoutMs, 0))); }
  // Time passes; answers come in when due, and a frame held back goes out at once.
  void Sleep(uint32_t ms) override {
    const uint64_t until = now_ + ms;
    while (!inFlight_.empty() && inFlight_.front().shownAt <= until) {
      now_ = std::max(now_, inFlight_.front().shownAt);
      Show(inFlight_.front());
      inFlight_.pop_front();
      DrawWhenDue();
    }
    now_ = until;
  }
  uint64_t NowMs() override { return now_; }

  // Frames shown so far, with when and what palette the terminal then had.
  struct Shown {
    uint64_t atMs;
    DacRegisters dac;
  };
  std::vector<Shown> shown;
  int framesSent = 0;
  MiniTerminal terminal;

  void ShowEverything() { Sleep(static_cast<uint32_t>(delayMs_ * 4 + 100)); }

 private:
  struct Frame {
    uint64_t shownAt;
    std::string bytes;
    DacRegisters dac;
  };

  void DrawWhenDue() {
    if (!unsent_ || (paced_ && !pacer_.MaySend(At(static_cast<int>(now_)), false))) return;
    unsent_ = false;
    std::string out;
    RenderFrame(Video, TerminalFeatures{ColorPath::TrueColor}, shown_, out);
    if (out.empty()) return;
    ++framesSent;
    pacer_.Asked(At(static_cast<int>(now_)));
    inFlight_.push_back({now_ + static_cast<uint64_t>(delayMs_), out, Video.dac});
  }

  void Show(const Frame& frame) {
    terminal.Feed(frame.bytes);
    shown.push_back({frame.shownAt, frame.dac});
    if (answers_) pacer_.Answered();
  }

  int delayMs_;
  bool answers_;
  bool paced_;
  FramePacer pacer_;
  ShownScreen shown_{};
  std::deque<Frame> inFlight_;
  bool unsent_ = true;
  uint64_t now_ = 0;
};

struct FadeRun {
  int framesSent;
  uint64_t fadeEndMs;      // when FadeIn returned
  uint64_t lastShownMs;    // when the terminal showed the last frame
  bool exactAtTheEnd;      // the last frame shown had the saved palette
  std::string lastScreen;  // differences between the terminal and video memory at the end
};

FadeRun PageChange(int delayMs, bool answers, bool paced = true) {
  ResetHardwareState();
  LinkBackend backend(delayMs, answers, paced);
  ActiveBackend = &backend;
  SavePalette();
  const DacRegisters saved = Video.dac;
  ShowScreen(TitleScreen);
  Pause(0);
  backend.ShowEverything();
  const int before = backend.framesSent;
  const uint64_t start = backend.NowMs();
  FadeOut(8);
  ShowScreen(ArtistScreen);
  FadeIn(8);
  const uint64_t fadeEnd = backend.NowMs() - start;
  Pause(0);
  backend.ShowEverything();
  ActiveBackend = nullptr;
  return {backend.framesSent - before, fadeEnd, backend.shown.back().atMs - start,
          backend.shown.back().dac == saved, Differences(backend.terminal, Video)};
}

// Behind a slow link the fades keep their time: the steps the link cannot carry are
// dropped, never delayed, and the frame after the fade shows the saved palette exactly.
TEST(FramePacing, ATerminalThatAnswersLateGetsFewerStepsOnTime) {
  constexpr int DelayMs = 50;
  const FadeRun run = PageChange(DelayMs, true);
  const int everyStep = PageChange(0, false, false).framesSent;
  EXPECT_LT(run.framesSent, everyStep / 2) << "steps dropped";
  EXPECT_GT(run.framesSent, 10) << "but the fade is still seen";
  EXPECT_EQ(run.fadeEndMs - 8 * (64 + 65), 0u) << "the program's clock is not held up";
  EXPECT_LE(run.lastShownMs, run.fadeEndMs + 2 * DelayMs) << "ends on time within a frame";
  EXPECT_TRUE(run.exactAtTheEnd);
  EXPECT_EQ(run.lastScreen, "");
}

TEST(FramePacing, TerminalsThatAnswerAtOnceOrNeverSeeEveryStep) {
  const int everyStep = PageChange(0, false, false).framesSent;
  EXPECT_GT(everyStep, 120);
  for (const bool answers : {true, false}) {
    const FadeRun run = PageChange(answers ? 0 : 50, answers);
    EXPECT_EQ(run.framesSent, everyStep) << (answers ? "answers at once" : "never answers");
    EXPECT_TRUE(run.exactAtTheEnd);
    EXPECT_EQ(run.lastScreen, "");
  }
}

}  // namespace
