// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/frame_pacer.h"

namespace {

constexpr int SynchronizedMode = 2026;
constexpr int ModeSet = 1;
constexpr int ModeReset = 2;

}  // namespace

// Either state shows that the terminal knows the mode: {2026, 2} passes, {2026, 0} does not. The
// size is tested before the values are read.
bool ReportsSynchronizedUpdates(const TerminalAnswer& answer) {
  return answer.kind == TerminalAnswer::Kind::ModeReport && answer.values.size() == 2 &&
         answer.values[0] == SynchronizedMode &&
         (answer.values[1] == ModeSet || answer.values[1] == ModeReset);
}

void FramePacer::Asked(Clock::time_point now) {
  ++asked_;
  askedAt_ = now;
}

void FramePacer::Answered() {
  answering_ = true;
  // One more than was asked is a late answer to something forgotten.
  if (answered_ < asked_) ++answered_;
}

// Once Patience runs out, answering_ drops, so later frames no longer wait for answers until
// Answered() sets it again.
bool FramePacer::MaySend(Clock::time_point now, bool outputQueued) {
  if (outputQueued) return false;
  if (!answering_ || answered_ >= asked_) return true;
  if (now < askedAt_ + Patience) return false;
  answering_ = false;
  Forget();
  return true;
}

FramePacer::Clock::time_point FramePacer::GiveUpAt() const {
  // The same test as in MaySend(), which stops waiting at exactly this time; max() means there is
  // no deadline.
  return answering_ && answered_ < asked_ ? askedAt_ + Patience : Clock::time_point::max();
}

void FramePacer::Forget() {
  answered_ = asked_;
}
