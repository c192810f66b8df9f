#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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

#include "machine/program_end.h"
#include "platform/fd_write.h"
#include "platform/key_decoder.h"
#include "platform/terminal_output.h"

namespace {

using Clock = std::chrono::steady_clock;
using Nanoseconds = std::chrono::nanoseconds;

// How often a too-small terminal is looked at again (resizes also wake us at once).
constexpr int SizeWaitMs = 50;

// Autowrap off: a terminal that wraps at once (no pending wrap) would otherwise scroll the
// whole screen when the bottom-right cell is drawn.
constexpr char Setup[] = "\x1b[?1036s\x1b[?1036h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char MouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char RestoreModes[] =
    "\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r";

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int CrashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int StateSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What the signal handlers may touch: flags, a pipe to wake the input wait, and what
// restores the terminal, all prepared before any handler is installed.
struct HandlerState {
  volatile sig_atomic_t pendingEndSignal;
  volatile sig_atomic_t endActedOn;  // the run is unwinding; never throw again
  volatile sig_atomic_t resumePending;
  volatile sig_atomic_t resizePending;
  int wakePipe[2];
  char restoreText[128];
  std::size_t restoreLength;
  struct termios savedModes;
  struct termios rawModes;
  struct sigaction previous[NSIG];
};
HandlerState Handlers = {0, 0, 0, 0, {-1, -1}, {}, 0, {}, {}, {}};

void WriteAll(int fd, const char* data, std::size_t length) {
  WriteFully(fd, data, length);  // a terminal that is gone has nothing more to show
}

void Wake() {
  const int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(Handlers.wakePipe[1], &byte, 1);
  errno = saved;
}

// Signal-safe: write() and tcsetattr() only.
void RestoreTerminalNow() {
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
  for (int signo : CrashSignals) Install(signo, OnCrashSignal, SA_RESETHAND);
  for (int signo : StateSignals) Install(signo, OnStateSignal, 0);
}

void RemoveHandlers() {
  auto putBack = [](int signo) { sigaction(signo, &Handlers.previous[signo], nullptr); };
  for (int signo : CrashSignals) putBack(signo);
  for (int signo : StateSignals) putBack(signo);
  // The end signals stay caught: one may still be on its way while main() finishes, and
  // ReraisePendingSignal takes care of it.
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(ColorPath path) : path_(path) {}

  bool Open() {
    if (pipe(Handlers.wakePipe) != 0) return false;
    for (int fd : Handlers.wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string restore = "\x1b[0m";
    if (path_ == ColorPath::Palette) restore += "\x1b]111\x1b\\\x1b]104\x1b\\";
    if (path_ == ColorPath::LinuxPalette) restore += "\x1b]R";
    restore += RestoreModes;
    std::memcpy(Handlers.restoreText, restore.data(), restore.size());
    Handlers.restoreLength = restore.size();
    static_assert(sizeof Handlers.restoreText > sizeof RestoreModes + 24);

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
    WriteAll(STDOUT_FILENO, Setup, sizeof Setup - 1);
    ForgetShownScreen(shown_);
    CheckSize();
    return true;
  }

  ~TerminalBackend() override {
    std::string out;
    if (!tooSmall_) {
      // The shell's prompt comes up where the last screen put the cursor.
      LeaveScreen(Video, path_, shown_, out);
      WriteAll(STDOUT_FILENO, out.data(), out.size());
    }
    RestoreTerminalNow();
    RemoveHandlers();
    close(Handlers.wakePipe[0]);
    close(Handlers.wakePipe[1]);
    Handlers.wakePipe[0] = Handlers.wakePipe[1] = -1;
  }

  void Present() override {
    CheckSignals();
    if (Handlers.resumePending) Resume();
    if (Handlers.resizePending) {
      Handlers.resizePending = 0;
      CheckSize();
      Repaint();
    }
    if (tooSmall_ && !WaitForSize()) return;
    if (!Video.changed && !repaint_ && TextDac() == shownDac_) return;
    Draw();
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
    WriteAll(STDOUT_FILENO, MouseOn, sizeof MouseOn - 1);
    MouseDriver.present = true;
  }

 private:
  using TextPalette = std::array<std::array<uint8_t, 3>, 16>;

  static TextPalette TextDac() {
    TextPalette dac;
    for (int c = 0; c < 16; ++c) dac[c] = Video.dac[TextColorEntry[c]];
    return dac;
  }

  void Draw() {
    out_.clear();
    RenderFrame(Video, path_, shown_, out_);
    Video.changed = false;
    repaint_ = false;
    shownDac_ = TextDac();
    if (!out_.empty()) WriteAll(STDOUT_FILENO, out_.data(), out_.size());
  }

  // Everything on the terminal is drawn again from nothing.
  void Repaint() {
    WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[H\x1b[2J", 10);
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

  // Shows what size is needed and waits, still taking input and signals, until the
  // terminal is big enough. False when the run ends meanwhile.
  bool WaitForSize() {
    if (Handlers.endActedOn) return false;  // on the way out: no waiting, no half screen
    int shownColumns = -1;
    int shownRows = -1;
    while (tooSmall_) {
      if (shownColumns != columns_ || shownRows != rows_) {
        std::string line = "appgen needs an 80x25 terminal; this one is " +
                           std::to_string(columns_) + "x" + std::to_string(rows_) +
                           " (Ctrl-C quits)";
        line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(columns_)));
        const std::string text = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + line;
        WriteAll(STDOUT_FILENO, text.data(), text.size());
        shownColumns = columns_;
        shownRows = rows_;
      }
      const std::size_t keysBefore = KeyBuffer.size();
      WaitAndRead(Clock::now() + std::chrono::milliseconds(SizeWaitMs));
      // Ctrl-C reaches us as a byte in raw mode; with no screen to act on it, it quits.
      for (std::size_t i = keysBefore; i < KeyBuffer.size(); ++i) {
        if (KeyBuffer[i] == 3 && (i == 0 || KeyBuffer[i - 1] != 0)) {
          KeyBuffer.erase(KeyBuffer.begin() + static_cast<std::ptrdiff_t>(i));
          Handlers.endActedOn = 1;
          EndProgram(128 + SIGINT);
        }
      }
      CheckSignals();
      if (Handlers.resumePending) {
        Resume();
        shownColumns = -1;
      }
      if (Handlers.resizePending) {
        Handlers.resizePending = 0;
        CheckSize();
      }
    }
    Repaint();
    return true;
  }

  void Resume() {
    Handlers.resumePending = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &Handlers.rawModes);
    WriteAll(STDOUT_FILENO, Setup, sizeof Setup - 1);
    if (mouseOn_) WriteAll(STDOUT_FILENO, MouseOn, sizeof MouseOn - 1);
    ForgetShownScreen(shown_);
    repaint_ = true;
    CheckSize();
  }

  void CheckSignals() {
    if (Handlers.pendingEndSignal != 0 && !Handlers.endActedOn) {
      Handlers.endActedOn = 1;
      EndProgram(128 + Handlers.pendingEndSignal);
    }
  }

  // Takes input until the deadline (or, when returnOnInput, until some arrives).
  void Serve(Clock::time_point deadline, bool returnOnInput) {
    for (;;) {
      CheckSignals();
      if (Handlers.resumePending || Handlers.resizePending) Present();
      const std::size_t keysBefore = KeyBuffer.size();
      const bool mouseBefore = MouseDriver.leftDown;
      WaitAndRead(deadline);
      if (Clock::now() >= deadline) break;
      if (returnOnInput && (KeyBuffer.size() != keysBefore || MouseDriver.leftDown != mouseBefore))
        break;
    }
    CheckSignals();
  }

  // One wait for input, ending at the deadline or sooner when a lone Escape or a held
  // click falls due, then whatever arrived goes into the keyboard buffer and the mouse.
  void WaitAndRead(Clock::time_point deadline) {
    auto now = Clock::now();
    if (!decoder_.pending.empty()) deadline = std::min(deadline, lastInput_ + FlushAfter(decoder_));
    if (!mouse_.waiting.empty()) deadline = std::min(deadline, mouse_.holdUntil);
    const auto wait = std::max(Nanoseconds(0), deadline - now);
    struct timespec timeout = {
        static_cast<time_t>(wait.count() / 1'000'000'000),
        static_cast<long>(wait.count() % 1'000'000'000),
    };
    struct pollfd fds[2] = {{Handlers.wakePipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = ppoll(fds, inputLost_ ? 1 : 2, &timeout, nullptr);
    if (ready > 0 && fds[0].revents) {
      char drain[64];
      while (read(Handlers.wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    DecodedInput decoded;
    if (ready > 0 && !inputLost_ && fds[1].revents) {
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
    for (uint8_t key : decoded.keys) KeyBuffer.push_back(key);
    for (const MouseReport& report : decoded.mouse) mouse_.waiting.push_back(report);
    ApplyMouse(mouse_, now, MouseDriver);
  }

  // The terminal hung up without a signal telling us.
  void LoseInput() {
    inputLost_ = true;
    if (!Handlers.endActedOn) {
      Handlers.endActedOn = 1;
      EndProgram(128 + SIGHUP);
    }
  }

  ColorPath path_;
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
};

}  // namespace

std::unique_ptr<Backend> OpenTerminalBackend() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  if (tcgetattr(STDIN_FILENO, &Handlers.savedModes) != 0) return nullptr;
  auto backend = std::make_unique<TerminalBackend>(ChooseColorPath(std::getenv));
  if (!backend->Open()) return nullptr;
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
