// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/frame_scheduler.h"

#include <cmath>

namespace {

constexpr int SynchronizedMode = 2026;
constexpr int ModeSet = 1;
constexpr int ModeReset = 2;

}  // namespace

bool ReportsSynchronizedUpdates(const TerminalAnswer& answer) {
  return answer.kind == TerminalAnswer::Kind::ModeReport && answer.values.size() == 2 &&
         answer.values[0] == SynchronizedMode &&
         (answer.values[1] == ModeSet || answer.values[1] == ModeReset);
}

void FrameScheduler::Asked(Duration now) {
  ++asked_;
  askedAt_ = now;
}

void FrameScheduler::Answered(Duration now) {
  answering_ = true;
  // One more than was asked is a late answer to something forgotten.
  if (answered_ >= asked_) return;
  ++answered_;
  // Timed on the last request, asked at a known moment; a longer one counts at once, a
  // shorter one brings it down slowly.
  if (answered_ < asked_) return;
  constexpr int Forgetting = 8;
  const Duration took = now - askedAt_;
  roundTrip_ = took > roundTrip_ ? took : roundTrip_ - (roundTrip_ - took) / Forgetting;
}

bool FrameScheduler::MaySend(Duration now, bool outputQueued) {
  if (outputQueued) return false;
  if (!answering_ || answered_ >= asked_) return true;
  if (now < askedAt_ + Patience) return false;
  answering_ = false;
  Forget();
  return true;
}

FrameScheduler::Duration FrameScheduler::GiveUpAt() const {
  return answering_ && answered_ < asked_ ? askedAt_ + Patience : Duration::max();
}

void FrameScheduler::Forget() {
  answered_ = asked_;
}

void LinkSpeed::Sent(std::size_t bytes, Duration now) {
  if (timing_ || bytes < TimedFrameBytes) return;
  timing_ = true;
  sentAt_ = now;
  sentBytes_ = bytes;
}

void LinkSpeed::Answered(Duration now) {
  if (!timing_) return;
  timing_ = false;
  const double bytes = static_cast<double>(sentBytes_);
  const double kept = std::exp2(-bytes / MemoryBytes);
  timedNs_ = timedNs_ * kept + static_cast<double>((now - sentAt_).count());
  timedBytes_ = timedBytes_ * kept + bytes;
}

LinkSpeed::Duration LinkSpeed::Time(std::size_t bytes) const {
  if (!Known()) return Duration::zero();
  return Duration(static_cast<int64_t>(static_cast<double>(bytes) * timedNs_ / timedBytes_));
}
