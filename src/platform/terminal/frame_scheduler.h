// SPDX-License-Identifier: GPL-2.0-or-later
// When the next frame may go to the terminal. Over a slow link the output queues up far
// from here (ssh takes megabytes at once), and only the terminal itself can say that it
// has shown a frame: each frame ends with a request that it answers once it has read
// everything before it. As many frames may be on their way as the link carries in one
// round trip (its rate times its shortest round trip, both from the answers' timing);
// the next waits until answers make room. Meanwhile the program's clock runs on, so a
// fade the link cannot carry drops steps instead of slowing down, and a key's echo waits
// behind at most one round trip's worth of frames. Pure, on the caller's clock:
// the caller writes, reads and tells.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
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

// How long the link takes to carry so many bytes across, its latency apart: from spans of
// bytes whose crossing was timed, weighted by bytes over the recent ones, the older ones
// fading by the bytes timed since.
class LinkSpeed {
 public:
  using Duration = HostClock::Duration;
  // Only a span this big tells the link's speed: a smaller one may cross at once into
  // buffers on the way (a token bucket, ssh's), however slow the link behind them.
  static constexpr std::size_t TimedFrameBytes = 1024;
  // Bytes after which an older span counts half as much: about a whole frame in 24-bit
  // colour.
  static constexpr double MemoryBytes = 4096;

  // So many bytes took so long to cross.
  void Timed(std::size_t bytes, Duration took);
  // Whether a span was timed yet.
  bool Known() const { return timedBytes_ > 0; }
  Duration Time(std::size_t bytes) const;
  // The bytes it carries in so long.
  std::size_t Bytes(Duration span) const;

 private:
  double timedNs_ = 0;
  double timedBytes_ = 0;
};

class FrameScheduler {
 public:
  using Duration = HostClock::Duration;
  // An answer this late is not coming: the terminal is taken as one that does not answer
  // until it answers again. Longer than a big frame takes at modem speed.
  static constexpr auto Patience = std::chrono::seconds(3);

  // A request went out, at the end of a frame of so many bytes (the request included).
  void Asked(Duration now, std::size_t bytes);
  // An answer to the oldest one on its way came in.
  void Answered(Duration now);
  // Whether a frame may go now. outputQueued: bytes of the last one still wait to be
  // written. A terminal that has never answered gets frames as fast as it takes them.
  bool MaySend(Duration now, bool outputQueued);
  // When MaySend turns true if no answer comes; Duration::max() when not waiting.
  Duration GiveUpAt() const;
  // Every request answered, whether or not the terminal is known to answer.
  bool AllAnswered() const { return waiting_.empty(); }
  // An answer is on its way: asked for, not in yet, and not given up on.
  bool Awaiting(Duration now) const {
    return !waiting_.empty() && now < waiting_.front().askedAt + Patience;
  }
  // The longest an answer has taken lately, from its own request (none: zero); behind
  // frames in flight that includes their time on the link.
  Duration RoundTrip() const { return roundTrip_; }
  // The shortest an answer to a small frame has taken: the link's own delay.
  Duration Latency() const { return latency_; }
  bool Answering() const { return answering_; }
  // Answers on their way were thrown away (a stop flushes the input): wait for none.
  void Forget();

  // What the answers told of the link's rate.
  const LinkSpeed& Link() const { return link_; }
  // Bytes on their way, not answered yet.
  std::size_t InFlight() const { return inFlightBytes_; }
  // The bytes the link carries in its delay: so many may be on their way behind the frame
  // crossing it. Zero while its rate is not known: one frame at a time.
  std::size_t Window() const;
  // When a frame of so many bytes, sent now, would have crossed the link behind the
  // frames on their way (its delay apart); now while the rate is not known.
  Duration CrossedAt(Duration now, std::size_t bytes) const;

 private:
  struct Request {
    Duration askedAt;
    std::size_t bytes;
  };
  std::deque<Request> waiting_;
  std::size_t inFlightBytes_ = 0;
  bool answering_ = false;
  Duration roundTrip_{};
  Duration latency_{};
  bool latencyKnown_ = false;    // a small frame was answered
  bool answeredBefore_ = false;  // lastAnswerAt_ holds: an answer came since the last Forget
  Duration lastAnswerAt_{};
  // Frames that went while the one before was still crossing: their bytes and time add up
  // until they tell the rate.
  std::size_t spanBytes_ = 0;
  Duration spanTime_{};
  LinkSpeed link_;
};
