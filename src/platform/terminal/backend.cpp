// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/backend.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_write.h"
#include "platform/process.h"
#include "platform/terminal/frame_scheduler.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/modes.h"
#include "platform/terminal/output_queue.h"
#include "platform/terminal/renderer.h"

namespace {

using Duration = HostClock::Duration;
using std::chrono::milliseconds;

// How often a too-small terminal is looked at again (resizes also wake us at once).
constexpr milliseconds SizeWait(50);
// How long the terminal has to answer the probe at start; one that says nothing by then
// is taken to show UTF-8 and to keep its cursor style to itself.
constexpr milliseconds ProbeWait(250);
// How long after a fade's time its last step may still come.
constexpr milliseconds FadeGrace(100);
// How long a terminal asked to grow has to do it before the too-small line shows.
constexpr milliseconds GrowWait(300);
// How long the end waits for the last frame to be written and answered.
constexpr Duration FinishWait = FrameScheduler::Patience;
// How long it waits for answers from a terminal that answered the probe but no frame yet
// (a run that ends at once).
constexpr milliseconds FirstAnswerWait(500);

// The too-small line: fixed light grey on black, shown once the terminal has its own
// palette back, so it reads whatever a fade or the terminal's own colours had made of
// colours 0 and 7.
constexpr std::string_view TooSmallColors = "\x1b[?25l\x1b[37;40m";
constexpr uint8_t CtrlC = 3;
constexpr int InterruptExitCode = 128 + SIGINT;
constexpr int HangUpExitCode = 128 + SIGHUP;
constexpr std::size_t ReadChunk = 4096;
// More than the probe's answers with a few late ones and whatever else a terminal says.
constexpr std::size_t KeptAnswers = 256;

// What gives the terminal its own colours back after the palette paths changed them: on
// the OSC 4 path the colours it reported at start.
std::string PaletteReset(ColorPath path, const std::vector<TerminalAnswer>& answers) {
  switch (path) {
    case ColorPath::Palette:
      return PaletteGiveBack(answers);
    case ColorPath::LinuxPalette:
      return "\x1b]R";
    case ColorPath::TrueColor:
      break;
  }
  return {};
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const TerminalHost& host, const TerminalFeatures& features)
      : host_(host), clock_(*host.clock), features_(features) {
    decoder_.context.rxvtFunctionKeys = IsRxvt(host.env);
  }

  // Takes the terminal over. False, with the terminal as it was, when it cannot be used:
  // refusal then says why.
  bool Open(std::string& refusal) {
    output_.Open(host_.output, host_.sharedOutput);
    PrepareTerminalModes(host_.input, host_.output);
    paletteReset_ = PaletteReset(features_.path, {});
    SetRestoreText(CursorStyleRestore({}));
    SetDisplayHooks({GiveTerminalBack, TakeTerminalAgain});
    TakeTerminalAgain();
    AskTerminal();
    if (!ShowsUtf8(answers_)) {
      Drain(clock_.Now() + FinishWait, false);
      LeaveRawModes();
      SetDisplayHooks({});
      refusal = "needs a UTF-8 terminal; set this one's character encoding to UTF-8";
      return false;
    }
    probeAnswered_ = ProbeAnswered(answers_);
    TakeReportedState();
    // Asked at once, so that both answers are in before the first fade; before the clear,
    // which takes away whatever a terminal that does not know the question made of it.
    const std::string setup =
        std::string(SynchronizedQuery) + std::string(SetupModes) + std::string(ClearTerminal);
    output_.Send(setup);
    AskForAnswer(setup.size());
    ForgetShownScreen(shown_);
    CheckSize();
    if (features_.rows < ScreenRows && MayAskToGrow(host_.env)) AskToGrow();
    open_ = true;
    return true;
  }

  ~TerminalBackend() override {
    if (!open_) return;
    const Duration deadline = clock_.Now() + FinishWait;
    // A terminal that is behind gets the time it has left to catch up; one still behind
    // then gets nothing more than the restore: no last frame and no request, whose answer
    // would come after the end and be typed to the shell.
    Drain(deadline, scheduler_.Answering());
    const bool behind = output_.Queued() || (scheduler_.Answering() && !scheduler_.AllAnswered());
    if (behind) {
      output_.Drop();
    } else if (!tooSmall_) {
      // The last screen; the shell's prompt comes up where it put the cursor.
      std::string out;
      RenderFrame(Video, features_, shown_, out);
      LeaveScreen(Video, features_, shown_, out);
      output_.Send(out);
      if (scheduler_.Answering()) AskForAnswer(out.size());
      Drain(deadline, scheduler_.Answering());
    }
    if (probeAnswered_ && !behind) Drain(clock_.Now() + FirstAnswerWait, true);
    SetFreshLine(EndCame() || tooSmall_);
    GiveTerminalBack();
    // Whatever answered after the last wait is the program's, not the shell's.
    FlushTerminalInput();
    SetDisplayHooks({});
    if (host_.ownsOutput) close(host_.output);
  }

  // The frame goes out when the terminal has caught up with the one before; until then
  // the change waits, and whatever else changes meanwhile goes with it.
  void Present() override {
    TakeStateSignals();
    if (tooSmall_ && !WaitForSize()) return;
    if (Video.generation != presentedGeneration_ || repaint_ ||
        TextColors(Video.dac) != shownColors_)
      unsent_ = true;
    presentedGeneration_ = Video.generation;
    // A fade presents once a step: the time between two says when the next is due.
    const Duration now = clock_.Now();
    if (fade_.underway && fade_.presentedAt != Duration{}) fade_.stepGap = now - fade_.presentedAt;
    fade_.presentedAt = now;
    output_.Flush();
    DrawWhenDue();
  }

  void PollInput(int timeoutMs) override {
    Serve(clock_.Now() + milliseconds(std::max(timeoutMs, 0)), true);
  }

  void Sleep(uint32_t ms) override { Serve(clock_.Now() + milliseconds(ms), false); }

  uint64_t NowMs() override { return WholeMs(clock_.Now()); }

  // Behind a slow link the fade's last frame, the exact colours, would go out only when the
  // fade is over and arrive late; it is planned instead to start early enough to be shown
  // on time, and the steps that would hold it up are skipped.
  void FadeUnderway(const DacRegisters& target, uint64_t endMs) override {
    fade_ = {};
    if (!scheduler_.Answering() || !scheduler_.Link().Known()) return;
    fade_.underway = true;
    fade_.target = target;
    fade_.end = milliseconds(endMs);
    VideoState end = Video;
    end.dac = target;
    ShownScreen scratch = shown_;
    std::string bytes;
    RenderFrame(end, features_, scratch, bytes);
    fade_.endStartsAt =
        fade_.end - scheduler_.Link().Time(bytes.size() + FrameAnswerRequest.size());
  }

  void MouseEnable() override {
    mouseOn_ = true;
    output_.Send(MouseOn);
    MouseDriver.present = true;
  }

  // A signal first; an end that came from here (a hang-up, Ctrl-C with no screen) after.
  int TakePendingEnd() override {
    if (endTaken_) return 0;
    const int signo = PendingEndSignal();
    const int code = signo != 0 ? 128 + signo : ownEnd_;
    endTaken_ = code != 0;
    return code;
  }

 private:
  // What the handlers write at every end; a handler never sees half of it.
  void SetRestoreText(std::string_view cursorStyle) {
    std::string restore(CancelSequence);
    restore += "\x1b[0m";
    restore += paletteReset_;
    restore += cursorStyle;
    restore += RestoreModes;
    restore += grownFrom_;
    SetGiveBackText(restore);
  }

  // One round trip (see TerminalProbe), cut short by an end; keys typed meanwhile are
  // kept as typed. Answers that come later still count (a slow link, a terminal slow to
  // start): the colours and cursor style they report are given back all the same.
  void AskTerminal() {
    probing_ = true;
    const bool asksPalette = features_.path == ColorPath::Palette;
    output_.Send((asksPalette ? PaletteQuery(IsRxvt(host_.env)) : std::string()) +
                 std::string(TerminalProbe));
    const Duration askedAt = clock_.Now();
    const Duration deadline = askedAt + ProbeWait;
    positionDueUntil_ = askedAt + FrameScheduler::Patience;
    while (!EndCame() && !ProbeAnswered(answers_) && clock_.Now() < deadline) WaitAndRead(deadline);
    if (ProbeAnswered(answers_)) probeRoundTrip_ = clock_.Now() - askedAt;
    output_.Send(ProbeErase);
    probing_ = false;
  }

  // What the terminal reported of its colours and cursor style is what the end gives back.
  void TakeReportedState() {
    paletteReset_ = PaletteReset(features_.path, answers_);
    cursorStyle_ = CursorStyleRestore(answers_, IsKitty(host_.env));
    SetRestoreText(cursorStyle_);
  }

  // What the decoder needs to know of the answers on their way.
  void TellDecoder(Duration now) {
    const bool positionDue = probing_ || now < positionDueUntil_;
    const bool framesDue = (scheduler_.Answering() || probeAnswered_) && scheduler_.Awaiting(now);
    decoder_.context.answerDue = positionDue || framesDue;
    decoder_.context.cursorPositionDue = positionDue;
    // Twice the longest round trip seen: the rest of a split answer comes within it.
    const Duration roundTrip = std::max(scheduler_.RoundTrip(), probeRoundTrip_);
    decoder_.answerWait = std::clamp(std::chrono::duration_cast<milliseconds>(2 * roundTrip),
                                     milliseconds(KeyDecoder::SplitWait),
                                     std::chrono::duration_cast<milliseconds>(FinishWait));
  }

  // Output, and the answers to everything asked when answersToo, waited for until the
  // deadline; keys typed meanwhile are kept.
  void Drain(Duration deadline, bool answersToo) {
    while ((output_.Queued() || (answersToo && !scheduler_.AllAnswered())) && !inputLost_ &&
           clock_.Now() < deadline)
      WaitAndRead(deadline);
  }

  // frameBytes: what went out since the last request.
  void AskForAnswer(std::size_t frameBytes) {
    output_.Send(FrameAnswerRequest);
    scheduler_.Asked(clock_.Now(), frameBytes + FrameAnswerRequest.size());
  }

  void DrawWhenDue() {
    if (!unsent_ || tooSmall_) return;
    const Duration now = clock_.Now();
    // The plan holds until the program's own colours have reached the end's (its last step
    // comes just after the fade's time), or a moment later in any case.
    if (fade_.underway && (now >= fade_.end + FadeGrace ||
                           (fade_.endShown && TextColors(Video.dac) == TextColors(fade_.target))))
      fade_.underway = false;
    if (fade_.underway) {
      if (fade_.endShown) return;  // the end is on its way: no step may overtake it
      if (now >= fade_.endStartsAt) {
        // The steps before it were held back to have crossed by now: what is on its way
        // is the link's delay's worth, so it may go beyond the window by as much again.
        if (scheduler_.MaySend(now, output_.Queued()) ||
            (!output_.Queued() && scheduler_.InFlight() < 2 * scheduler_.Window()))
          DrawFadeEnd();
        return;
      }
      // A step still crossing the link when the end should start would hold the end up;
      // its size is known only once it is drawn.
      if (!scheduler_.MaySend(now, output_.Queued())) return;
      // Behind frames that keep the link busy past the next step, the next step would go in
      // its place, newer for the same bytes.
      if (scheduler_.CrossedAt(now, 0) > now + fade_.stepGap) return;
      ShownScreen after = shown_;
      step_.clear();
      RenderFrame(Video, features_, after, step_);
      if (scheduler_.CrossedAt(now, step_.size() + FrameAnswerRequest.size()) > fade_.endStartsAt)
        return;
      shown_ = after;
      out_.swap(step_);
      Sent(Video);
      return;
    }
    if (scheduler_.MaySend(now, output_.Queued())) Draw();
  }

  // When a frame held back for the fade's end falls due. Once that time has passed, the end
  // waits only for the terminal's answer, which wakes the wait itself.
  Duration FadeWakeUp() {
    const bool ahead = fade_.underway && !fade_.endShown && fade_.endStartsAt > clock_.Now();
    return ahead ? fade_.endStartsAt : Duration::max();
  }

  void Draw() { Send(Video); }

  void DrawFadeEnd() {
    VideoState end = Video;
    end.dac = fade_.target;
    fade_.endShown = true;
    Send(end);
  }

  void Send(const VideoState& video) {
    out_.clear();
    RenderFrame(video, features_, shown_, out_);
    Sent(video);
  }

  // What out_ holds, rendered from video, goes out.
  void Sent(const VideoState& video) {
    unsent_ = false;
    repaint_ = false;
    shownColors_ = TextColors(video.dac);
    if (out_.empty()) return;
    output_.Send(out_);
    AskForAnswer(out_.size());
  }

  // Everything on the terminal is drawn again from nothing.
  void Repaint() {
    output_.Send(ClearTerminal);
    ForgetShownScreen(shown_);
    repaint_ = true;
  }

  // A stop and continue, a resize: what the signal layer noted since the last look.
  // Whether there was any.
  bool TakeStateSignals() {
    const bool resumed = TakeResumed();
    const bool resized = TakeResized();
    if (resumed) Resume();
    if (resized) {
      CheckSize();
      Repaint();
    }
    return resumed || resized;
  }

  bool ReadSize(int& columns, int& rows) const {
    if (host_.size) return host_.size(columns, rows);
    struct winsize size = {};
    if (ioctl(host_.output, TIOCGWINSZ, &size) != 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
  }

  void CheckSize() {
    int columns = 0;
    int rows = 0;
    if (!ReadSize(columns, rows) || columns <= 0 || rows <= 0) {
      tooSmall_ = false;  // a terminal that does not say is taken as big enough
      return;
    }
    columns_ = columns;
    rows_ = rows;
    tooSmall_ = columns_ < ScreenColumns || rows_ < FewestRows;
    features_.rows = std::min(rows_, ScreenRows);
  }

  // A terminal in a window of its own that is smaller than the screen (a default xterm is
  // 80x24) is asked once to grow, and gets its size back at every end. One that shows all
  // but the last row runs meanwhile; a smaller one is given a moment to grow.
  void AskToGrow() {
    grownFrom_ = ResizeRequest(columns_, rows_);
    SetRestoreText(cursorStyle_);
    output_.Send(ResizeRequest(std::max(columns_, ScreenColumns), std::max(rows_, ScreenRows)));
    const Duration deadline = clock_.Now() + GrowWait;
    while (tooSmall_ && !EndCame() && clock_.Now() < deadline) {
      WaitAndRead(std::min(deadline, clock_.Now() + SizeWait));
      TakeResized();
      CheckSize();
    }
  }

  // Shows what size is needed and waits, still taking signals and Ctrl-C, until the
  // terminal is big enough. False when an end comes meanwhile.
  bool WaitForSize() {
    int shownColumns = -1;
    int shownRows = -1;
    while (tooSmall_) {
      if (EndCame()) return false;  // on the way out: no waiting, no half screen
      if (shownColumns != columns_ || shownRows != rows_) {
        ShowTooSmall();
        shownColumns = columns_;
        shownRows = rows_;
      }
      WaitAndRead(clock_.Now() + SizeWait);
      if (TakeResumed()) {
        Resume();
        shownColumns = -1;
      }
      if (TakeResized()) CheckSize();
    }
    Repaint();  // also brings the palette back
    return true;
  }

  // The terminal gets its own palette back first: mid-fade colour 0 and 7 may both be black.
  void ShowTooSmall() {
    std::string text(paletteReset_);
    text += ClearTerminal;
    text += TooSmallColors;
    text += TooSmallLine(columns_, rows_, InsideMultiplexer(host_.env));
    text += "\x1b[0m";
    output_.Send(text);
  }

  void Resume() {
    // The rest of a frame cut short by the stop would only be cleared away; the answers
    // on their way were thrown away with the input.
    output_.Drop();
    scheduler_.Forget();
    output_.Send(std::string(SetupModes) + std::string(ClearTerminal));
    if (mouseOn_) output_.Send(MouseOn);
    ForgetShownScreen(shown_);
    repaint_ = true;
    CheckSize();
  }

  // An end came from outside, taken or not: nothing more is waited for.
  bool EndCame() const { return PendingEndSignal() != 0 || ownEnd_ != 0 || endTaken_; }

  void EndFromHere(int exitCode) {
    if (ownEnd_ == 0) ownEnd_ = exitCode;
  }

  // Takes input until the deadline (or, when returnOnInput, until some arrives), or until
  // an end comes. A frame held back goes out as soon as the terminal has caught up.
  void Serve(Duration deadline, bool returnOnInput) {
    while (!EndCame()) {
      if (TakeStateSignals()) Present();
      const InputSnapshot before = TakeInputSnapshot();
      WaitAndRead(unsent_ ? std::min({deadline, scheduler_.GiveUpAt(), FadeWakeUp()}) : deadline);
      DrawWhenDue();
      if (clock_.Now() >= deadline) break;
      if (returnOnInput && InputArrivedSince(before)) break;
    }
  }

  // One wait for input, ending at the deadline or sooner when a lone Escape or a held
  // click falls due, then whatever arrived goes into the keyboard buffer and the mouse.
  void WaitAndRead(Duration deadline) {
    TellDecoder(clock_.Now());
    if (!decoder_.pending.empty()) deadline = std::min(deadline, lastInput_ + FlushAfter(decoder_));
    if (!mouse_.waiting.empty()) deadline = std::min(deadline, mouse_.holdUntil);
    struct pollfd fds[3] = {{SignalWakeDescriptor(), POLLIN, 0},
                            {inputLost_ ? -1 : host_.input, POLLIN, 0},
                            {output_.Queued() ? output_.Descriptor() : -1, POLLOUT, 0}};
    const int ready = clock_.Poll(fds, std::size(fds), deadline);
    if (ready > 0 && fds[0].revents) DrainSignalWake();
    if (ready > 0 && fds[2].revents) output_.Flush();
    DecodedInput decoded;
    if (ready > 0 && fds[1].revents) {
      char buffer[ReadChunk];
      const ssize_t n = read(host_.input, buffer, sizeof buffer);
      if (n > 0) {
        lastInput_ = clock_.Now();
        FeedInput(decoder_, std::string_view(buffer, static_cast<std::size_t>(n)), decoded);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        LoseInput();
      }
    }
    const Duration now = clock_.Now();
    TellDecoder(now);
    if (!decoder_.pending.empty() && now - lastInput_ >= FlushAfter(decoder_))
      FlushInput(decoder_, decoded);
    Take(decoded);
    ApplyMouse(mouse_, now, MouseDriver);
  }

  // Keys and mouse reports go to the keyboard and the mouse, unless the screen is not
  // shown: then they would act on it unseen, and only Ctrl-C counts (it quits).
  void Take(const DecodedInput& decoded) {
    using Kind = TerminalAnswer::Kind;
    bool reported = false;
    for (const TerminalAnswer& answer : decoded.answers) {
      if (answer.kind == Kind::DeviceAttributes) {
        scheduler_.Answered(clock_.Now());
      }
      if (answer.kind == Kind::CursorPosition) positionDueUntil_ = {};
      if (ReportsSynchronizedUpdates(answer)) features_.synchronized = true;
      // The probe's answers, and late ones of the kinds that say what to give back.
      const bool keep =
          probing_ || answer.kind == Kind::ControlString || answer.kind == Kind::StatusReport;
      if (keep && answers_.size() < KeptAnswers) {
        answers_.push_back(answer);
        reported = !probing_;
      }
    }
    if (reported) TakeReportedState();
    if (!tooSmall_) {
      for (uint8_t key : decoded.keys) KeyBuffer.push_back(key);
      for (const MouseReport& report : decoded.mouse) mouse_.waiting.push_back(report);
      return;
    }
    for (std::size_t i = 0; i < decoded.keys.size(); ++i) {
      if (decoded.keys[i] == 0) {
        ++i;  // an extended key: its scan code follows
      } else if (decoded.keys[i] == CtrlC) {
        EndFromHere(InterruptExitCode);
      }
    }
    // A button held down before the screen went is still let go of.
    for (const MouseReport& report : decoded.mouse) {
      if (report.action == MouseAction::Release) mouse_.waiting.push_back(report);
    }
  }

  // The terminal hung up without a signal telling us.
  void LoseInput() {
    inputLost_ = true;
    EndFromHere(HangUpExitCode);
  }

  TerminalHost host_;
  HostClock& clock_;
  TerminalFeatures features_;
  OutputQueue output_;
  FrameScheduler scheduler_;
  bool unsent_ = true;                // the screen changed since the last frame
  uint64_t presentedGeneration_ = 0;  // Video's count of writes when last presented
  bool probeAnswered_ = false;
  ShownScreen shown_{};
  TextColorDac shownColors_{};
  std::string out_;
  std::string step_;  // a fade step drawn to see whether it would hold the end up
  KeyDecoder decoder_;
  MouseQueue mouse_;
  Duration lastInput_{};
  int columns_ = ScreenColumns;
  int rows_ = ScreenRows;
  bool tooSmall_ = false;
  bool repaint_ = true;
  bool mouseOn_ = false;
  bool inputLost_ = false;
  int ownEnd_ = 0;  // exit code of an end from here, 0 when none
  bool endTaken_ = false;
  bool open_ = false;
  bool probing_ = false;
  Duration positionDueUntil_{};  // a cursor position report may still come until then
  Duration probeRoundTrip_{};
  std::vector<TerminalAnswer> answers_;  // the probe's, and what came of it later
  struct FadePlan {
    bool underway = false;
    DacRegisters target{};
    Duration end{};
    Duration endStartsAt{};  // when the frame with the end's colours goes out
    bool endShown = false;
    Duration presentedAt{};  // its last step's
    Duration stepGap{};      // between its last two steps
  };
  FadePlan fade_;
  std::string paletteReset_;  // what gives the terminal its own colours back
  std::string cursorStyle_;   // what gives it its cursor style back
  std::string grownFrom_;     // what gives it its size back, when it was asked to grow
};

}  // namespace

std::unique_ptr<Backend> OpenTerminalBackend(const TerminalHost& host, std::string* refusal) {
  auto refuse = [refusal](std::string why) -> std::unique_ptr<Backend> {
    if (refusal) *refusal = std::move(why);
    return nullptr;
  };
  const EnvLookup& env = host.env;
  if (!CanShowScreen(env)) {
    return refuse("needs a terminal with cursor addressing and colour, not TERM=" +
                  std::string(env("TERM")));
  }
  auto backend = std::make_unique<TerminalBackend>(
      host, TerminalFeatures{ChooseColorPath(env), TakesRepeat(env)});
  std::string why;
  if (!backend->Open(why)) return refuse(why);
  return backend;
}

std::unique_ptr<Backend> OpenTerminalBackend(std::string* refusal) {
  struct termios modes = {};
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &modes) != 0) {
    if (refusal) *refusal = "needs a terminal on standard input and output";
    return nullptr;
  }
  const int own = OwnTerminalDescriptor();
  TerminalHost host{&SteadyClock(),
                    STDIN_FILENO,
                    own >= 0 ? own : STDOUT_FILENO,
                    own < 0,
                    own >= 0,
                    [](const char* name) -> const char* { return std::getenv(name); }};
  std::unique_ptr<Backend> backend = OpenTerminalBackend(host, refusal);
  if (!backend && own >= 0) close(own);
  return backend;
}
