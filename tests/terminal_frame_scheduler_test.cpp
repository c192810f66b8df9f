// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "input/console.h"
#include "platform/backend.h"
#include "platform/terminal/frame_scheduler.h"
#include "presentation/palette.h"
#include "presentation/screen.h"
#include "virtual_terminal.h"

namespace {

using std::chrono::milliseconds;

FrameScheduler::Duration At(int ms) {
  return milliseconds(ms);
}

struct PacerStep {
  enum Kind { Ask, Answer, Forget, May, MayNot } kind;
  int atMs = 0;
  bool queued = false;      // for May / MayNot: output still waiting to be written
  std::size_t bytes = 100;  // for Ask: the frame's
};

struct PacerCase {
  const char* what;
  std::vector<PacerStep> steps;
};

TEST(FrameScheduler, WaitsForTheAnswerOnlyOnceTheTerminalAnswers) {
  using S = PacerStep;
  const int patience = static_cast<int>(milliseconds(FrameScheduler::Patience).count());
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
      // A delay of 100 ms and 10 bytes a millisecond: 1000 bytes fill the delay.
      {"once the link's rate is known, frames go while its delay is not full",
       {{S::Ask, 0},
        {S::Answer, 100},
        {S::Ask, 200, false, 2000},
        {S::Answer, 500},
        {S::Ask, 600, false, 500},
        {S::May, 601},
        {S::MayNot, 601, true},
        {S::Ask, 601, false, 600},
        {S::May, 602},
        {S::Ask, 602, false, 600},
        {S::MayNot, 603},
        {S::Answer, 750},
        {S::May, 751}}},
  };
  for (const PacerCase& c : cases) {
    FrameScheduler pacer;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const PacerStep& step = c.steps[i];
      switch (step.kind) {
        case S::Ask:
          pacer.Asked(At(step.atMs), step.bytes);
          break;
        case S::Answer:
          pacer.Answered(At(step.atMs));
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

TEST(FrameScheduler, SynchronizedUpdatesWhereTheModeIsReportedAsThere) {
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

// The link's speed, as the frames the terminal answered one at a time tell it, on a link
// with no delay of its own (the small frame first says so). 56 kbit/s is 7 bytes a
// millisecond.
TEST(LinkSpeed, BigFramesTellTheSpeedAndSmallOnesThatCrossAtOnceDoNot) {
  struct Frame {
    std::size_t bytes;
    int tookMs;
  };
  const struct {
    const char* what;
    std::vector<Frame> frames;
    std::size_t asked;  // bytes to time
    int expectMs;       // within 5%
  } cases[] = {
      {"one frame", {{3500, 500}}, 7000, 1000},
      {"small frames only", {{90, 0}, {500, 1}}, 7000, 0},
      {"small ones after a pause cross at once",
       {{3500, 500}, {90, 0}, {90, 0}, {90, 0}},
       3500,
       500},
      {"a fast big frame halves the older ones' say",
       {{4096, 1000}, {4096, 1000}, {4096, 1000}, {4096, 0}},
       4096,
       467},
      {"the link got faster", {{3500, 500}, {40000, 500}}, 40000, 520},
  };
  for (const auto& c : cases) {
    FrameScheduler pacer;
    pacer.Asked(At(0), 10);
    pacer.Answered(At(0));
    FrameScheduler::Duration now = At(100);
    for (const Frame& frame : c.frames) {
      pacer.Asked(now, frame.bytes);
      now += milliseconds(frame.tookMs);
      pacer.Answered(now);
      now += milliseconds(100);
    }
    const LinkSpeed& link = pacer.Link();
    EXPECT_EQ(link.Known(), c.expectMs != 0) << c.what;
    const double ms = std::chrono::duration<double, std::milli>(link.Time(c.asked)).count();
    EXPECT_NEAR(ms, c.expectMs, c.expectMs * 0.05) << c.what;
  }
  FrameScheduler forgotten;
  forgotten.Asked(At(0), 10);
  forgotten.Answered(At(0));
  forgotten.Asked(At(100), 3500);
  forgotten.Forget();  // a stop threw its answer away
  forgotten.Answered(At(60000));
  EXPECT_FALSE(forgotten.Link().Known());
}

// The link's delay, from the small frames, and its rate, from a big frame alone or from
// frames that went while the one before was still crossing; and when a frame sent now
// would have crossed behind those on their way.
TEST(FrameScheduler, TimesTheLinksDelayAndRateFromTheAnswers) {
  struct Frame {
    int askedMs;
    std::size_t bytes;
    int answeredMs;
  };
  auto queuedBehind = [](std::vector<Frame> frames) {
    for (int k = 0; k < 12; ++k) frames.push_back({100, 100, 250 + 100 * k});
    return frames;
  };
  const struct {
    const char* what;
    std::vector<Frame> frames;
    int latencyMs;
    int msFor1000;  // bytes; 0: the rate is not known
    std::size_t window;
    int crossedAtMs;  // by a frame of 1000 bytes sent at 600 ms
  } cases[] = {
      {"a small frame tells the delay, a big one alone the rate",
       {{0, 100, 100}, {200, 2000, 500}},
       100,
       100,
       1000,
       700},
      {"small frames queued back to back tell the rate together", queuedBehind({{0, 100, 50}}), 50,
       1000, 50, 2300},
      {"a big frame alone before any small one tells nothing", {{0, 3000, 400}}, 0, 0, 0, 600},
  };
  for (const auto& c : cases) {
    FrameScheduler pacer;
    std::vector<Frame> frames = c.frames;
    for (const Frame& frame : frames) pacer.Asked(At(frame.askedMs), frame.bytes);
    for (const Frame& frame : frames) pacer.Answered(At(frame.answeredMs));
    EXPECT_EQ(pacer.Latency(), At(c.latencyMs)) << c.what;
    EXPECT_EQ(pacer.Link().Known(), c.msFor1000 != 0) << c.what;
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(pacer.Link().Time(1000)).count(),
              c.msFor1000)
        << c.what;
    EXPECT_EQ(pacer.Window(), c.window) << c.what;
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(pacer.CrossedAt(At(600), 1000)).count(),
              c.crossedAtMs)
        << c.what;
  }
}

// A page change on the real terminal back-end, on a virtual clock, behind a link that shows
// each frame delayMs after it was sent and then answers it (or never answers).
struct FadeRun {
  int framesSent;
  uint64_t fadeEndMs;      // when FadeIn returned
  uint64_t lastShownMs;    // when the terminal showed the last frame
  std::string lastScreen;  // differences between the terminal and video memory at the end
};

// titleFadesIn: the title comes up through a slow fade first, as at the start, so that
// the link has carried a fade's steps before, and a key then moves the cursor: the last
// frame before the page change is a small one.
FadeRun PageChange(const VirtualTerminal::Options& options, bool titleFadesIn = false) {
  ResetHardwareState();
  VirtualTerminal link(options);
  EXPECT_TRUE(link.Open()) << link.refusal;
  if (!link.backend) return {};
  ActiveBackend = link.backend.get();
  SavePalette();
  if (titleFadesIn) FadeOut(8);
  ShowScreen(TitleScreen);
  if (titleFadesIn) FadeIn(20);
  auto settle = [&] {
    for (int i = 0; i < 4; ++i) {
      Pause(static_cast<uint32_t>(2 * options.delayMs + 10));
      link.ShowEverything();
    }
  };
  settle();
  if (titleFadesIn) {
    MoveCursor(2, 2);
    settle();
  }
  const int before = link.framesSent;
  const uint64_t start = link.backend->NowMs();
  FadeOut(8);
  ShowScreen(ArtistScreen);
  FadeIn(8);
  const uint64_t fadeEnd = link.backend->NowMs() - start;
  settle();
  ActiveBackend = nullptr;
  const FadeRun run{link.framesSent - before, fadeEnd, link.shownAtMs.back() - start,
                    Differences(link.terminal, Video)};
  return run;
}

// Behind a link with a round trip, as many frames are on their way as it carries in one,
// so the fades keep their time and show as many steps as the link's rate allows: every
// one where it takes them all, fewer where it does not (dropped, never delayed), and the
// frame after the fade shows the saved palette exactly.
TEST(FramePacing, ALinkWithARoundTripCarriesAsManyStepsAsItsRateAllowsOnTime) {
  constexpr int Every = -1;  // every step (and the fade's exact end, sent ahead of it)
  const struct {
    const char* what;
    int bytesPerMs;  // 0: any number
    int delayMs;
    int jitterMs;
    int fewestFrames;
    int mostFrames;
  } cases[] = {
      {"any rate, 50 ms", 0, 50, 0, Every, Every},
      {"any rate, 50 ms and up to 30 more", 0, 50, 30, 60, Every},
      {"1 Mbit/s, 100 ms", 125, 100, 0, 30, 100},
      {"1 Mbit/s, 100 ms and up to 40 more", 125, 100, 40, 30, 100},
      {"256 kbit/s, 200 ms", 32, 200, 0, 10, 30},
      {"256 kbit/s, 200 ms and up to 60 more", 32, 200, 60, 10, 30},
      {"56 kbit/s, 200 ms", 7, 200, 0, 1, 10},
  };
  constexpr double Within = 1.05;  // of the nominal time and the round trip
  const int everyStep = PageChange({.answers = false}).framesSent;
  for (const auto& c : cases) {
    const FadeRun run = PageChange(
        {.delayMs = c.delayMs, .bytesPerMs = c.bytesPerMs, .jitterMs = c.jitterMs}, true);
    const uint64_t nominal = 8u * (64 + 65);
    EXPECT_EQ(run.fadeEndMs, nominal) << c.what << ": the program's clock is not held up";
    EXPECT_LE(static_cast<double>(run.lastShownMs), (nominal + c.delayMs + c.jitterMs) * Within)
        << c.what;
    EXPECT_GE(run.framesSent, c.fewestFrames == Every ? everyStep : c.fewestFrames) << c.what;
    EXPECT_LE(run.framesSent, c.mostFrames == Every ? everyStep + 1 : c.mostFrames) << c.what;
    EXPECT_EQ(run.lastScreen, "") << c.what << ": the last frame shows the saved palette";
  }
}

// A link that carries few bytes a second (a modem, ssh from a phone): the fade's end, a
// full repaint in 24-bit colours or the next page's paint on the palette path, is planned
// to start early enough to be shown on time.  A step too big to cross before the end is
// due is not sent.
TEST(FramePacing, TheEndOfAFadeArrivesOnTimeBehindANarrowLink) {
  const struct {
    const char* what;
    const char* term;
    int bytesPerMs;
    int burstBytes;
  } cases[] = {
      {"256 kbit/s, 24-bit", "screen", 32, 0},
      {"56 kbit/s, 24-bit", "screen", 7, 0},
      {"56 kbit/s behind a bucket, 24-bit", "screen", 7, 512},
      {"56 kbit/s behind a bucket, palette", "xterm-256color", 7, 512},
  };
  constexpr double Within = 1.05;  // of the nominal time
  for (const auto& c : cases) {
    const FadeRun run = PageChange(
        {.delayMs = 2, .term = c.term, .bytesPerMs = c.bytesPerMs, .burstBytes = c.burstBytes},
        true);
    EXPECT_EQ(run.fadeEndMs, 8u * (64 + 65)) << c.what;
    EXPECT_LE(static_cast<double>(run.lastShownMs), run.fadeEndMs * Within) << c.what;
    EXPECT_EQ(run.lastScreen, "") << c.what << ": the last frame shows the saved palette";
  }
}

TEST(FramePacing, TerminalsThatAnswerAtOnceOrNeverSeeEveryStep) {
  const int everyStep = PageChange({.answers = false}).framesSent;
  EXPECT_GT(everyStep, 120);
  const FadeRun atOnce = PageChange({});
  EXPECT_EQ(atOnce.framesSent, everyStep) << "answers at once";
  EXPECT_EQ(atOnce.lastScreen, "");
  const FadeRun never = PageChange({.delayMs = 50, .answers = false});
  EXPECT_EQ(never.framesSent, everyStep) << "never answers";
  EXPECT_EQ(never.lastScreen, "");
}

}  // namespace
