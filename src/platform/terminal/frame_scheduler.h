// SPDX-License-Identifier: GPL-2.0-or-later
// When the next frame may go to the terminal. Over a slow link the output queues up far
// from here (ssh takes megabytes at once), and only the terminal itself can say that it
// has shown a frame: each frame ends with a request that it answers once it has read
// everything before it, and the next frame waits for that answer. Meanwhile the program's
// clock runs on, so a fade the link cannot carry drops steps instead of slowing down, and
// a key's echo waits behind one frame at most. Pure, on the caller's clock:
// the caller writes, reads and tells.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/host_clock.h"
#include "platform/terminal/input_decoder.h"

// Primary device attributes: every terminal answers it, and the answer is no key.
inline constexpr std::string_view FrameAnswerRequest = "\x1b[c";
// Whether the terminal takes synchronized updates (a mode report for mode 2026).
inline constexpr std::string_view SynchronizedQuery = "\x1b[?2026$p";

// A mode report saying that mode 2026 is there, set or not.
bool ReportsSynchronizedUpdates(const TerminalAnswer& answer);

class FrameScheduler {
 public:
  using Duration = HostClock::Duration;
  // An answer this late is not coming: the terminal is taken as one that does not answer
  // until it answers again. Longer than a big frame takes at modem speed.
  static constexpr auto Patience = std::chrono::seconds(3);

  // A request went out, at the end of a frame.
  void Asked(Duration now);
  // An answer to one came in.
  void Answered(Duration now);
  // Whether a frame may go now. outputQueued: bytes of the last one still wait to be
  // written. A terminal that has never answered gets frames as fast as it takes them.
  bool MaySend(Duration now, bool outputQueued);
  // When MaySend turns true if no answer comes; Duration::max() when not waiting.
  Duration GiveUpAt() const;
  // Every request answered, whether or not the terminal is known to answer.
  bool AllAnswered() const { return answered_ >= asked_; }
  // An answer is on its way: asked for, not in yet, and not given up on.
  bool Awaiting(Duration now) const { return answered_ < asked_ && now < askedAt_ + Patience; }
  // The longest a request has taken to be answered lately (none: zero).
  Duration RoundTrip() const { return roundTrip_; }
  bool Answering() const { return answering_; }
  // Answers on their way were thrown away (a stop flushes the input): wait for none.
  void Forget();

 private:
  int asked_ = 0;
  int answered_ = 0;
  bool answering_ = false;
  Duration askedAt_{};
  Duration roundTrip_{};
};

// How long the link takes to show so many bytes, from the frames the terminal answered,
// latency included (which errs on the early side). Weighted by bytes over the recent
// frames, the older ones fading by the bytes timed since.
class LinkSpeed {
 public:
  using Duration = HostClock::Duration;
  // Only a frame this big tells the link's speed: a smaller one may cross at once into
  // buffers on the way (a token bucket, ssh's), however slow the link behind them.
  static constexpr std::size_t TimedFrameBytes = 1024;
  // Bytes after which an older frame counts half as much: about a whole frame in 24-bit
  // colour.
  static constexpr double MemoryBytes = 4096;

  // A frame of so many bytes, its request for an answer included, went out.
  void Sent(std::size_t bytes, Duration now);
  // Everything asked so far was answered.
  void Answered(Duration now);
  // The answers on their way were thrown away: the frame being timed is not.
  void Forget() { timing_ = false; }
  // Whether a frame was timed yet.
  bool Known() const { return timedBytes_ > 0; }
  Duration Time(std::size_t bytes) const;

 private:
  bool timing_ = false;
  Duration sentAt_{};
  std::size_t sentBytes_ = 0;
  double timedNs_ = 0;
  double timedBytes_ = 0;
};
