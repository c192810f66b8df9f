// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/frame_scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int SynchronizedMode = 2026;
constexpr int ModeSet = 1;
constexpr int ModeReset = 2;

}  // namespace

bool ReportsSynchronizedUpdates(const TerminalAnswer& answer) {
  // Any other status, such as 0 for a mode not recognised, counts as no.
  return answer.kind == TerminalAnswer::Kind::ModeReport && answer.values.size() == 2 &&
         answer.values[0] == SynchronizedMode &&
         (answer.values[1] == ModeSet || answer.values[1] == ModeReset);
}

void FrameScheduler::Asked(Duration now, std::size_t bytes) {
  waiting_.push_back({now, bytes});
  inFlightBytes_ += bytes;
}

void FrameScheduler::Answered(Duration now) {
  answering_ = true;
  // One more than was asked is a late answer to something forgotten.
  if (waiting_.empty()) return;
  const Request done = waiting_.front();
  waiting_.pop_front();
  inFlightBytes_ -= done.bytes;
  // A longer one counts at once, a shorter one brings it down slowly.
  constexpr int Forgetting = 8;
  const Duration took = now - done.askedAt;
  roundTrip_ = took > roundTrip_ ? took : roundTrip_ - (roundTrip_ - took) / Forgetting;
  // The delay from the small frames only: a big one's own crossing is in its time.
  const bool small = done.bytes < LinkSpeed::TimedFrameBytes;
  if (small && (!latencyKnown_ || took < latency_)) latency_ = took;
  latencyKnown_ = latencyKnown_ || small;
  const bool follows = answeredBefore_;
  answeredBefore_ = true;
  const Duration previousAnswerAt = lastAnswerAt_;
  lastAnswerAt_ = now;
  if (!latencyKnown_) return;
  // Its bytes crossed from when it went, or from when the link was through with the one
  // before if that was later (then the link was busy all along, and any buffer on the way
  // full: the time is the link's own).
  const Duration alone = took - latency_;
  const bool queued = follows && now - previousAnswerAt < alone;
  const Duration crossing = queued ? now - previousAnswerAt : alone;
  if (!queued) {
    spanBytes_ = 0;
    spanTime_ = {};
    // A small frame after a pause may have crossed into a buffer at once.
    if (small) return;
  }
  spanBytes_ += done.bytes;
  spanTime_ += crossing;
  if (spanBytes_ < LinkSpeed::TimedFrameBytes) return;
  link_.Timed(spanBytes_, spanTime_);
  spanBytes_ = 0;
  spanTime_ = {};
}

bool FrameScheduler::MaySend(Duration now, bool outputQueued) {
  if (outputQueued) return false;
  if (!answering_ || waiting_.empty()) return true;
  if (now >= waiting_.front().askedAt + Patience) {
    answering_ = false;
    Forget();
    return true;
  }
  // The oldest is crossing, the others fill the link's delay behind it.
  return inFlightBytes_ - waiting_.front().bytes < Window();
}

FrameScheduler::Duration FrameScheduler::GiveUpAt() const {
  return answering_ && !waiting_.empty() ? waiting_.front().askedAt + Patience : Duration::max();
}

void FrameScheduler::Forget() {
  waiting_.clear();
  inFlightBytes_ = 0;
  answeredBefore_ = false;
  spanBytes_ = 0;
  spanTime_ = {};
}

std::size_t FrameScheduler::Window() const {
  return latencyKnown_ ? link_.Bytes(latency_) : 0;
}

FrameScheduler::Duration FrameScheduler::CrossedAt(Duration now, std::size_t bytes) const {
  if (!link_.Known()) return now;
  // The link was through with the last answered frame a latency before its answer.
  Duration free = answeredBefore_ && latencyKnown_ ? lastAnswerAt_ - latency_ : Duration::min();
  for (const Request& request : waiting_)
    free = std::max(free, request.askedAt) + link_.Time(request.bytes);
  return std::max(free, now) + link_.Time(bytes);
}

void LinkSpeed::Timed(std::size_t bytes, Duration took) {
  if (bytes < TimedFrameBytes) return;
  const double counted = static_cast<double>(bytes);
  const double kept = std::exp2(-counted / MemoryBytes);
  timedNs_ = timedNs_ * kept + static_cast<double>(std::max(took, Duration::zero()).count());
  timedBytes_ = timedBytes_ * kept + counted;
}

LinkSpeed::Duration LinkSpeed::Time(std::size_t bytes) const {
  // With nothing timed yet, the division below would be by zero.
  if (!Known()) return Duration::zero();
  return Duration(static_cast<int64_t>(static_cast<double>(bytes) * timedNs_ / timedBytes_));
}

std::size_t LinkSpeed::Bytes(Duration span) const {
  if (!Known()) return 0;
  // Nothing timed took any time: it carries all there is.
  if (timedNs_ <= 0) return span > Duration::zero() ? SIZE_MAX : 0;
  return static_cast<std::size_t>(static_cast<double>(span.count()) * timedBytes_ / timedNs_);
}
