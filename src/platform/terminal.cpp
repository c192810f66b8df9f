// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_write.h"
#include "platform/frame_pacer.h"
#include "platform/key_decoder.h"
#include "platform/terminal_output.h"
#include "platform/terminal_probe.h"

namespace {

using Clock = std::chrono::steady_clock;
using Nanoseconds = std::chrono::nanoseconds;

// How often a too-small terminal is looked at again (resizes also wake us at once).
constexpr int SizeWaitMs = 50;

// Autowrap off: a terminal that wraps at once (no pending wrap) would otherwise scroll the
// whole screen when the bottom-right cell is drawn. The screen is cleared after these.
constexpr std::string_view SetupModes = "\x1b[?1036s\x1b[?1036h\x1b[?7l";
constexpr std::string_view MouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
// Put back at the end, after the cursor style.
constexpr std::string_view RestoreModes =
    "\x1b[?25h\x1b[?7h\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r";
// How long the terminal has to answer the probe at start; one that says nothing by then
// is taken to show UTF-8 and to keep its cursor style to itself.
constexpr auto ProbeWait = std::chrono::milliseconds(250);
// The too-small line: fixed light grey on black, shown once the terminal has its own
// palette back, so it reads whatever a fade or the terminal's own colours had made of
// colours 0 and 7.
constexpr std::string_view TooSmallColors = "\x1b[?25l\x1b[37;40m";
constexpr uint8_t CtrlC = 3;
// Cancels a control sequence that a frame cut short had begun, so that what follows it
// at an end is read as meant.
constexpr std::string_view CancelSequence = "\x18";

// What becomes of every signal whose default would end or stop us:
//  end    the run unwinds (music stopped, files closed, terminal restored), then the
//         signal again with its default: SIGINT SIGTERM SIGHUP SIGUSR1 SIGUSR2 SIGALRM
//         SIGVTALRM SIGPROF SIGIO SIGPWR SIGSTKFLT, the real-time signals, and SIGXCPU
//         (a CPU limit leaves time to go cleanly)
//  crash  the terminal restored at once, then the signal again (nothing else can be
//         trusted any more): SIGQUIT SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS
//  ignore SIGPIPE: a write to a closed pipe fails where it is made, as a write error;
//         SIGXFSZ is ignored by main, so a file over the size limit is a write error too
//  state  SIGTSTP: restore, stop; SIGCONT: take the terminal again; SIGWINCH: repaint
constexpr int EndSignals[] = {SIGINT,    SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,   SIGALRM,
                              SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};
constexpr int CrashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int IgnoredSignals[] = {SIGPIPE};
constexpr int StateSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What the signal handlers may touch: flags, a pipe to wake the input wait, and what
// restores the terminal, all prepared before any handler is installed (the restore text
// changes once more after the terminal has answered, with every signal held back).
struct HandlerState {
  volatile sig_atomic_t pendingEndSignal;
  volatile sig_atomic_t resumePending;
  volatile sig_atomic_t resizePending;
  // Set while standard output, which the shell shares, is non-blocking for a write.
  volatile sig_atomic_t sharedNonBlocking;
  int outputFlags;  // standard output's file status flags as they were
  int wakePipe[2];
  char restoreText[128];
  std::size_t restoreLength;
  struct termios savedModes;
  struct termios rawModes;
  struct sigaction previous[NSIG];
};
HandlerState Handlers = {0, 0, 0, 0, 0, {-1, -1}, {}, 0, {}, {}, {}};

void WriteAll(int fd, const char* data, std::size_t length) {
  WriteFully(fd, data, length);  // a terminal that is gone has nothing more to show
}

// What gives the terminal its own colours back after the palette paths changed them.
std::string_view PaletteReset(ColorPath path) {
  switch (path) {
    case ColorPath::Palette:
      return "\x1b]111\x1b\\\x1b]104\x1b\\";
    case ColorPath::LinuxPalette:
      return "\x1b]R";
    case ColorPath::TrueColor:
      break;
  }
  return {};
}

void Wake() {
  const int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(Handlers.wakePipe[1], &byte, 1);
  errno = saved;
}

// Signal-safe: fcntl(), write() and tcsetattr() only.
void RestoreTerminalNow() {
  if (Handlers.sharedNonBlocking) fcntl(STDOUT_FILENO, F_SETFL, Handlers.outputFlags);
  WriteAll(STDOUT_FILENO, Handlers.restoreText, Handlers.restoreLength);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &Handlers.savedModes);
}

void DieBySignal(int signo) {
  signal(signo, SIG_DFL);
  raise(signo);  // delivered with the default action once the handler returns
}

void OnEndSignal(int signo) {
  if (Handlers.pendingEndSignal != 0) {
    // Asked twice: the clean way out is stuck somewhere; go now.
    const int saved = errno;
    RestoreTerminalNow();
    errno = saved;
    DieBySignal(signo);
    return;
  }
  Handlers.pendingEndSignal = signo;
  Wake();
}

void OnCrashSignal(int signo) {
  RestoreTerminalNow();
  DieBySignal(signo);
}

void OnStateSignal(int signo) {
  const int saved = errno;
  if (signo == SIGTSTP) {
    RestoreTerminalNow();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until continued
    struct sigaction again = {};
    again.sa_handler = OnStateSignal;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &Handlers.rawModes);
    Handlers.resumePending = 1;
  } else if (signo == SIGCONT) {
    Handlers.resumePending = 1;
  } else {
    Handlers.resizePending = 1;
  }
  Wake();
  errno = saved;
}

void Install(int signo, void (*handler)(int), int flags) {
  struct sigaction& previous = Handlers.previous[signo];
  sigaction(signo, nullptr, &previous);
  // A signal ignored when we started (nohup, a background job) stays ignored.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
}

void InstallHandlers() {
  for (int signo : EndSignals) Install(signo, OnEndSignal, 0);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) Install(signo, OnEndSignal, 0);
  for (int signo : CrashSignals) Install(signo, OnCrashSignal, SA_RESETHAND);
  for (int signo : IgnoredSignals) Install(signo, SIG_IGN, 0);
  for (int signo : StateSignals) Install(signo, OnStateSignal, 0);
}

// The end signals stay caught unless asked: one may still be on its way while main()
// finishes, and ReraisePendingSignal takes care of it.
void RemoveHandlers(bool endSignalsToo) {
  auto putBack = [](int signo) { sigaction(signo, &Handlers.previous[signo], nullptr); };
  for (int signo : CrashSignals) putBack(signo);
  for (int signo : IgnoredSignals) putBack(signo);
  for (int signo : StateSignals) putBack(signo);
  if (!endSignalsToo) return;
  for (int signo : EndSignals) putBack(signo);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) putBack(signo);
}

// How long the end waits for the last frame to be written and answered.
constexpr auto FinishWait = FramePacer::Patience;
// How long it waits for answers from a terminal that answered the probe but no frame yet
// (a run that ends at once).
constexpr auto FirstAnswerWait = std::chrono::milliseconds(500);

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const TerminalFeatures& features)
      : path_(features.path), features_(features) {}

  // Takes the terminal over. False, with the terminal as it was, when it cannot be used:
  // refusal then says why.
  bool Open(std::string& refusal) {
    if (pipe(Handlers.wakePipe) != 0) {
      refusal = "could not take over the terminal";
      return false;
    }
    for (int fd : Handlers.wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    OpenOutput();
    SetRestoreText(CursorStyleRestore({}));

    Handlers.rawModes = Handlers.savedModes;
    Handlers.rawModes.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    Handlers.rawModes.c_oflag &= ~OPOST;
    Handlers.rawModes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    Handlers.rawModes.c_cflag &= ~(CSIZE | PARENB);
    Handlers.rawModes.c_cflag |= CS8;
    Handlers.rawModes.c_cc[VMIN] = 1;
    Handlers.rawModes.c_cc[VTIME] = 0;

    InstallHandlers();
    tcsetattr(STDIN_FILENO, TCSANOW, &Handlers.rawModes);
    AskTerminal();
    if (!ShowsUtf8(answers_)) {
      Drain(Clock::now() + FinishWait, false);
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &Handlers.savedModes);
      RemoveHandlers(true);
      ClosePipe();
      refusal = "needs a UTF-8 terminal; set this one's character encoding to UTF-8";
      return false;
    }
    SetRestoreText(CursorStyleRestore(answers_));
    probeAnswered_ = ProbeAnswered(answers_);
    answers_.clear();
    // Asked at once, so that both answers are in before the first fade; before the clear,
    // which takes away whatever a terminal that does not know the question made of it.
    Send(std::string(SynchronizedQuery) + std::string(SetupModes) + std::string(ClearTerminal));
    AskForAnswer();
    ForgetShownScreen(shown_);
    CheckSize();
    open_ = true;
    return true;
  }

  ~TerminalBackend() override {
    if (!open_) return;
    if (!tooSmall_) {
      // The last screen, however the terminal kept up; the shell's prompt comes up where
      // it put the cursor.
      std::string out;
      RenderFrame(Video, features_, shown_, out);
      LeaveScreen(Video, path_, shown_, out);
      Send(out);
    }
    // Every answer is waited for: one that came after the end would be typed to the shell.
    if (pacer_.Answering()) AskForAnswer();
    const auto now = Clock::now();
    Drain(now + FinishWait, pacer_.Answering());
    if (probeAnswered_) Drain(now + FirstAnswerWait, true);
    RestoreTerminalNow();
    RemoveHandlers(false);
    ClosePipe();
    if (outputFd_ != STDOUT_FILENO) close(outputFd_);
  }

  // The frame goes out when the terminal has caught up with the one before; until then
  // the change waits, and whatever else changes meanwhile goes with it.
  void Present() override {
    if (Handlers.resumePending) Resume();
    if (Handlers.resizePending) {
      Handlers.resizePending = 0;
      CheckSize();
      Repaint();
    }
    if (tooSmall_ && !WaitForSize()) return;
    if (Video.changed || repaint_ || TextDac() != shownDac_) unsent_ = true;
    Video.changed = false;
    Flush();
    DrawWhenDue();
  }

  void PollInput(int timeoutMs) override {
    Serve(Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)), true);
  }

  void Sleep(uint32_t ms) override { Serve(Clock::now() + std::chrono::milliseconds(ms), false); }

  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }

  void MouseEnable() override {
    mouseOn_ = true;
    Send(MouseOn);
    MouseDriver.present = true;
  }

  // A signal first; an end that came from here (a hang-up, Ctrl-C with no screen) after.
  int TakePendingEnd() override {
    if (endTaken_) return 0;
    const int signo = Handlers.pendingEndSignal;
    const int code = signo != 0 ? 128 + signo : ownEnd_;
    endTaken_ = code != 0;
    return code;
  }

 private:
  using TextPalette = std::array<std::array<uint8_t, 3>, 16>;

  // What the handlers write at every end; a handler never sees half of it.
  void SetRestoreText(std::string_view cursorStyle) {
    std::string restore(CancelSequence);
    restore += "\x1b[0m";
    restore += PaletteReset(path_);
    restore += cursorStyle;
    restore += RestoreModes;
    restore.resize(std::min(restore.size(), sizeof Handlers.restoreText));
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::memcpy(Handlers.restoreText, restore.data(), restore.size());
    Handlers.restoreLength = restore.size();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  // One round trip (see TerminalProbe), cut short by an end; keys typed meanwhile are
  // kept as typed.
  void AskTerminal() {
    probing_ = true;
    Send(TerminalProbe);
    const auto deadline = Clock::now() + ProbeWait;
    while (!EndCame() && !ProbeAnswered(answers_) && Clock::now() < deadline) WaitAndRead(deadline);
    Send(ProbeErase);
    probing_ = false;
  }

  static void ClosePipe() {
    for (int& fd : Handlers.wakePipe) {
      close(fd);
      fd = -1;
    }
  }

  // A descriptor of our own for the terminal, so that writes can be non-blocking without
  // touching the one the shell shares. Failing that, standard output, non-blocking only
  // for the moment of each write.
  void OpenOutput() {
    struct stat standard = {};
    fstat(STDOUT_FILENO, &standard);
    const char* names[] = {ttyname(STDOUT_FILENO), "/proc/self/fd/1"};
    for (const char* name : names) {
      if (name == nullptr) continue;
      const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      struct stat own = {};
      if (fd >= 0 && fstat(fd, &own) == 0 && own.st_rdev == standard.st_rdev && isatty(fd)) {
        outputFd_ = fd;
        return;
      }
      if (fd >= 0) close(fd);
    }
    outputFd_ = STDOUT_FILENO;
    Handlers.outputFlags = fcntl(STDOUT_FILENO, F_GETFL);
  }

  // Everything for the terminal goes through here, in order, and never waits.
  void Send(std::string_view text) {
    pending_.append(text);
    Flush();
  }

  // Writes what the terminal takes now. A terminal that is gone takes nothing more.
  void Flush() {
    const bool shared = outputFd_ == STDOUT_FILENO;
    while (pendingSent_ < pending_.size()) {
      if (shared) {
        Handlers.sharedNonBlocking = 1;
        fcntl(STDOUT_FILENO, F_SETFL, Handlers.outputFlags | O_NONBLOCK);
      }
      const ssize_t n =
          write(outputFd_, pending_.data() + pendingSent_, pending_.size() - pendingSent_);
      const int error = errno;
      if (shared) {
        fcntl(STDOUT_FILENO, F_SETFL, Handlers.outputFlags);
        Handlers.sharedNonBlocking = 0;
      }
      if (n > 0) {
        pendingSent_ += static_cast<std::size_t>(n);
      } else if (n < 0 && error == EINTR) {
        continue;
      } else if (n < 0 && error == EAGAIN) {
        return;
      } else {
        pendingSent_ = pending_.size();
      }
    }
    pending_.clear();
    pendingSent_ = 0;
  }

  bool OutputQueued() const { return !pending_.empty(); }

  // Output, and the answers to everything asked when answersToo, waited for until the
  // deadline; keys typed meanwhile are kept.
  void Drain(Clock::time_point deadline, bool answersToo) {
    while ((OutputQueued() || (answersToo && !pacer_.AllAnswered())) && !inputLost_ &&
           Clock::now() < deadline)
      WaitAndRead(deadline);
  }

  void AskForAnswer() {
    Send(FrameAnswerRequest);
    pacer_.Asked(Clock::now());
  }

  static TextPalette TextDac() {
    TextPalette dac;
    for (int c = 0; c < 16; ++c) dac[c] = Video.dac[TextColorEntry[c]];
    return dac;
  }

  void DrawWhenDue() {
    if (unsent_ && !tooSmall_ && pacer_.MaySend(Clock::now(), OutputQueued())) Draw();
  }

  void Draw() {
    out_.clear();
    RenderFrame(Video, features_, shown_, out_);
    unsent_ = false;
    repaint_ = false;
    shownDac_ = TextDac();
    if (out_.empty()) return;
    Send(out_);
    AskForAnswer();
  }

  // Everything on the terminal is drawn again from nothing.
  void Repaint() {
    Send(ClearTerminal);
    ForgetShownScreen(shown_);
    repaint_ = true;
  }

  void CheckSize() {
    struct winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      tooSmall_ = false;  // a terminal that does not say is taken as big enough
      return;
    }
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    tooSmall_ = columns_ < ScreenColumns || rows_ < ScreenRows;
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
      WaitAndRead(Clock::now() + std::chrono::milliseconds(SizeWaitMs));
      if (Handlers.resumePending) {
        Resume();
        shownColumns = -1;
      }
      if (Handlers.resizePending) {
        Handlers.resizePending = 0;
        CheckSize();
      }
    }
    Repaint();  // also brings the palette back
    return true;
  }

  // The terminal gets its own palette back first: mid-fade colour 0 and 7 may both be black.
  void ShowTooSmall() {
    std::string text(PaletteReset(path_));
    text += ClearTerminal;
    text += TooSmallColors;
    text += TooSmallLine(columns_, rows_);
    text += "\x1b[0m";
    Send(text);
  }

  void Resume() {
    Handlers.resumePending = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &Handlers.rawModes);
    // The rest of a frame cut short by the stop would only be cleared away; the answers
    // on their way were thrown away with the input.
    pending_.clear();
    pendingSent_ = 0;
    pacer_.Forget();
    Send(std::string(SetupModes) + std::string(ClearTerminal));
    if (mouseOn_) Send(MouseOn);
    ForgetShownScreen(shown_);
    repaint_ = true;
    CheckSize();
  }

  // An end came from outside, taken or not: nothing more is waited for.
  bool EndCame() const { return Handlers.pendingEndSignal != 0 || ownEnd_ != 0 || endTaken_; }

  void EndFromHere(int exitCode) {
    if (ownEnd_ == 0) ownEnd_ = exitCode;
  }

  // Takes input until the deadline (or, when returnOnInput, until some arrives), or until
  // an end comes. A frame held back goes out as soon as the terminal has caught up.
  void Serve(Clock::time_point deadline, bool returnOnInput) {
    while (!EndCame()) {
      if (Handlers.resumePending || Handlers.resizePending) Present();
      const std::size_t keysBefore = KeyBuffer.size();
      const bool mouseBefore = MouseDriver.leftDown;
      WaitAndRead(unsent_ ? std::min(deadline, pacer_.GiveUpAt()) : deadline);
      DrawWhenDue();
      if (Clock::now() >= deadline) break;
      if (returnOnInput && (KeyBuffer.size() != keysBefore || MouseDriver.leftDown != mouseBefore))
        break;
    }
  }

  // One wait for input, ending at the deadline or sooner when a lone Escape or a held
  // click falls due, then whatever arrived goes into the keyboard buffer and the mouse.
  void WaitAndRead(Clock::time_point deadline) {
    auto now = Clock::now();
    if (!decoder_.pending.empty()) deadline = std::min(deadline, lastInput_ + FlushAfter(decoder_));
    if (!mouse_.waiting.empty()) deadline = std::min(deadline, start_ + mouse_.holdUntil);
    const auto wait = std::max(Nanoseconds(0), deadline - now);
    struct timespec timeout = {
        static_cast<time_t>(wait.count() / 1'000'000'000),
        static_cast<long>(wait.count() % 1'000'000'000),
    };
    struct pollfd fds[3] = {{Handlers.wakePipe[0], POLLIN, 0},
                            {inputLost_ ? -1 : STDIN_FILENO, POLLIN, 0},
                            {OutputQueued() ? outputFd_ : -1, POLLOUT, 0}};
    const int ready = ppoll(fds, 3, &timeout, nullptr);
    if (ready > 0 && fds[0].revents) {
      char drain[64];
      while (read(Handlers.wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (ready > 0 && fds[2].revents) Flush();
    DecodedInput decoded;
    if (ready > 0 && fds[1].revents) {
      char buffer[4096];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        lastInput_ = Clock::now();
        FeedInput(decoder_, std::string_view(buffer, static_cast<std::size_t>(n)), decoded);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        LoseInput();
      }
    }
    now = Clock::now();
    if (!decoder_.pending.empty() && now - lastInput_ >= FlushAfter(decoder_))
      FlushInput(decoder_, decoded);
    Take(decoded);
    ApplyMouse(mouse_, now - start_, MouseDriver);
  }

  // Keys and mouse reports go to the keyboard and the mouse, unless the screen is not
  // shown: then they would act on it unseen, and only Ctrl-C counts (it quits).
  void Take(const DecodedInput& decoded) {
    if (probing_) answers_.insert(answers_.end(), decoded.answers.begin(), decoded.answers.end());
    for (const TerminalAnswer& answer : decoded.answers) {
      if (answer.kind == TerminalAnswer::Kind::DeviceAttributes) pacer_.Answered();
      if (ReportsSynchronizedUpdates(answer)) features_.synchronized = true;
    }
    if (!tooSmall_) {
      for (uint8_t key : decoded.keys) KeyBuffer.push_back(key);
      for (const MouseReport& report : decoded.mouse) mouse_.waiting.push_back(report);
      return;
    }
    for (std::size_t i = 0; i < decoded.keys.size(); ++i) {
      if (decoded.keys[i] == 0) {
        ++i;  // an extended key: its scan code follows
      } else if (decoded.keys[i] == CtrlC) {
        EndFromHere(128 + SIGINT);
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
    EndFromHere(128 + SIGHUP);
  }

  ColorPath path_;
  TerminalFeatures features_;
  FramePacer pacer_;
  int outputFd_ = STDOUT_FILENO;
  std::string pending_;  // written up to pendingSent_
  std::size_t pendingSent_ = 0;
  bool unsent_ = true;  // the screen changed since the last frame
  bool probeAnswered_ = false;
  ShownScreen shown_{};
  TextPalette shownDac_{};
  std::string out_;
  KeyDecoder decoder_;
  MouseQueue mouse_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastInput_ = {};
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
  std::vector<TerminalAnswer> answers_;
};

}  // namespace

std::unique_ptr<Backend> OpenTerminalBackend(std::string* refusal) {
  auto refuse = [refusal](std::string why) -> std::unique_ptr<Backend> {
    if (refusal) *refusal = std::move(why);
    return nullptr;
  };
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) ||
      tcgetattr(STDIN_FILENO, &Handlers.savedModes) != 0)
    return refuse("needs a terminal on standard input and output");
  if (!CanShowScreen(std::getenv)) {
    return refuse("needs a terminal with cursor addressing and colour, not TERM=" +
                  std::string(std::getenv("TERM")));
  }
  auto backend = std::make_unique<TerminalBackend>(
      TerminalFeatures{ChooseColorPath(std::getenv), TakesRepeat(std::getenv)});
  std::string why;
  if (!backend->Open(why)) return refuse(why);
  return backend;
}

void ReraisePendingSignal() {
  const int signo = Handlers.pendingEndSignal;
  if (signo == 0) return;
  signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
}
