// SPDX-License-Identifier: GPL-2.0-or-later
// The real terminal back-end on a virtual clock, talking through sockets to a model
// terminal at the far end of a link: each frame is shown delayMs (and up to jitterMs more)
// after it crossed, and then answered (or never answered). Keys typed at the far end arrive as the
// back-end's input.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mini_terminal.h"
#include "platform/host_clock.h"
#include "platform/terminal/backend.h"
#include "platform/terminal/frame_scheduler.h"
#include "platform/terminal/probe.h"

class VirtualTerminal final : public HostClock {
 public:
  struct Options {
    int delayMs = 0;
    bool answers = true;
    const char* term = "screen";  // the 24-bit path, as inside tmux
    // What it answers to the palette query: OSC answers, sent as they stand.
    std::vector<std::string> paletteAnswers = {};
    int columns = 80;
    int rows = 25;
    bool grows = true;   // takes a request to resize itself
    int bytesPerMs = 0;  // how fast the link carries a frame; 0: at once
    // Bytes it lets through at once after a pause (a token bucket, ssh's buffers),
    // refilled at bytesPerMs.
    int burstBytes = 0;
    // Each answer to a frame arrives as its Escape and, this much later, the rest (a link
    // that splits packets).
    int answerGapMs = 0;
    // Each frame takes up to this much longer than delayMs, at random (the same for every
    // run), though never overtaking the one before.
    int jitterMs = 0;
  };

  explicit VirtualTerminal(Options options) : options_(options) {
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_);
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output_);
  }
  ~VirtualTerminal() override {
    backend.reset();
    for (int fd : {input_[0], input_[1], output_[0], output_[1]}) close(fd);
  }

  // Opens the real back-end on this clock and these sockets.
  bool Open() {
    const char* term = options_.term;
    TerminalHost host{this,
                      input_[0],
                      output_[0],
                      false,
                      false,
                      [term](const char* name) -> const char* {
                        return std::string_view(name) == "TERM" ? term : nullptr;
                      },
                      [this](int& columns, int& rows) {
                        columns = options_.columns;
                        rows = options_.rows;
                        return true;
                      }};
    backend = OpenTerminalBackend(host, &refusal);
    return backend != nullptr;
  }

  Duration Now() override { return now_; }

  int Poll(struct pollfd* fds, std::size_t count, Duration deadline) override {
    for (;;) {
      Act();
      const int ready = poll(fds, static_cast<nfds_t>(count), 0);
      if (ready != 0 || now_ >= deadline) return ready;
      now_ = std::max(now_, std::min(deadline, NextEvent()));
    }
  }

  // Bytes typed at the far end, arriving now.
  void Type(std::string_view bytes) { Answer(bytes); }

  // From now on frames take this long to be shown and answered.
  void SetDelay(int delayMs) { options_.delayMs = delayMs; }
  // Takes in what the back-end has sent so far.
  void Collect() { Act(); }

  // Lets virtual time pass with nobody reading the back-end, so what is on its way arrives.
  void ShowEverything() {
    Act();
    while (!inFlight_.empty()) {
      now_ = std::max(now_, inFlight_.front().shownAt);
      Act();
    }
  }

  // Frames shown so far (a frame ends with the back-end's request for an answer).
  std::vector<uint64_t> shownAtMs;
  int framesSent = 0;
  int answersSent = 0;  // to frames' requests
  MiniTerminal terminal;
  std::unique_ptr<Backend> backend;
  std::string refusal;
  std::string received;  // every byte the back-end sent

 private:
  struct Frame {
    Duration shownAt;
    std::string bytes;
  };

  Duration NextEvent() const {
    Duration next = inFlight_.empty() ? Duration::max() : inFlight_.front().shownAt;
    if (!later_.empty()) next = std::min(next, later_.front().shownAt);
    return next;
  }

  Duration Jitter() {
    if (options_.jitterMs <= 0) return {};
    // A fixed linear congruential sequence: every run of a test sees the same link.
    random_ = random_ * 6364136223846793005u + 1442695040888963407u;
    const auto us = static_cast<int64_t>((random_ >> 33) % (options_.jitterMs * 1000u + 1));
    return std::chrono::microseconds(us);
  }

  void Answer(std::string_view bytes) {
    [[maybe_unused]] ssize_t n = write(input_[1], bytes.data(), bytes.size());
  }

  // Takes what the back-end sent, cut into frames at its requests; shows what is due.
  void Act() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = recv(output_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      unframed_.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = unframed_.find(FrameAnswerRequest)) != std::string::npos;) {
      ++framesSent;
      const std::size_t size = end + FrameAnswerRequest.size();
      // Frames cross the link one after the other, each taking its bytes' time, less
      // what the bucket lets through at once.
      Duration carried = std::max(now_, linkFreeAt_);
      if (options_.bytesPerMs > 0) {
        const int64_t refilled =
            std::chrono::duration_cast<std::chrono::microseconds>(carried - linkFreeAt_).count() *
            options_.bytesPerMs / 1000;
        bucket_ = std::min<int64_t>(options_.burstBytes, bucket_ + refilled);
        const int64_t through = std::min<int64_t>(bucket_, static_cast<int64_t>(size));
        bucket_ -= through;
        carried += std::chrono::microseconds((static_cast<int64_t>(size) - through) * 1000 /
                                             options_.bytesPerMs);
      }
      linkFreeAt_ = carried;
      Duration shownAt = carried + std::chrono::milliseconds(options_.delayMs) + Jitter();
      if (!inFlight_.empty()) shownAt = std::max(shownAt, inFlight_.back().shownAt);
      inFlight_.push_back({shownAt, unframed_.substr(0, size)});
      unframed_.erase(0, end + FrameAnswerRequest.size());
    }
    // The probe's cursor report: the test character took one cell. Answers come in the
    // order of the questions, the palette's first.
    if (!probed_ && received.find("\x1b[6n") != std::string::npos) {
      probed_ = true;
      if (received.find(PaletteQueryWithSt) != std::string::npos) {
        for (const std::string& answer : options_.paletteAnswers) Answer(answer);
      }
      if (options_.answers) Answer("\x1b[1;2R");
    }
    for (std::size_t at; (at = received.find("\x1b[8;", resizesRead_)) != std::string::npos;) {
      const std::size_t end = received.find('t', at);
      if (end == std::string::npos) break;
      resizesRead_ = end;
      int rows = 0;
      int columns = 0;
      if (options_.grows &&
          std::sscanf(received.c_str() + at, "\x1b[8;%d;%dt", &rows, &columns) == 2) {
        options_.rows = rows;
        options_.columns = columns;
      }
    }
    while (!inFlight_.empty() && inFlight_.front().shownAt <= now_) {
      Show(inFlight_.front().bytes);
      inFlight_.pop_front();
    }
    while (!later_.empty() && later_.front().shownAt <= now_) {
      Answer(later_.front().bytes);
      later_.pop_front();
    }
  }

  // What the model terminal is shown: the frames, without the questions and modes it
  // has no need to know.
  void Show(std::string bytes) {
    for (std::string_view known :
         {std::string_view(PaletteQueryWithSt), TerminalProbe, ProbeErase, SynchronizedQuery,
          FrameAnswerRequest, std::string_view("\x1b[?1036s\x1b[?1036h\x1b[?7l"),
          std::string_view("\x1b[?1000h\x1b[?1002h\x1b[?1006h")}) {
      for (std::size_t at; (at = bytes.find(known)) != std::string::npos;)
        bytes.erase(at, known.size());
    }
    terminal.Feed(bytes);
    shownAtMs.push_back(WholeMs(now_));
    if (options_.answers) {
      constexpr std::string_view Attributes = "\x1b[?62;22c";
      if (options_.answerGapMs > 0) {
        // Still in order: behind the rest of the answer before.
        const Duration start = later_.empty() ? now_ : std::max(now_, later_.back().shownAt);
        later_.push_back({start, std::string(Attributes.substr(0, 1))});
        later_.push_back({start + std::chrono::milliseconds(options_.answerGapMs),
                          std::string(Attributes.substr(1))});
      } else {
        Answer(Attributes);
      }
      ++answersSent;
    }
  }

  Options options_;
  int input_[2] = {-1, -1};
  int output_[2] = {-1, -1};
  Duration now_{};
  std::string unframed_;
  std::deque<Frame> inFlight_;
  std::deque<Frame> later_;  // the rests of split answers, by when they arrive
  bool probed_ = false;
  std::size_t resizesRead_ = 0;
  Duration linkFreeAt_{};
  int64_t bucket_ = 0;
  uint64_t random_ = 1;
};
