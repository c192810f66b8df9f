// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int EndSignals[] = {SIGINT,    SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,   SIGALRM,
                              SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};
constexpr int CrashSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int StateSignals[] = {SIGCONT, SIGWINCH};
constexpr int IgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Room for the temporary files a run holds at once: the save's and the music's (its file
// and the directory it sits in), and some to spare.
constexpr int TemporarySlots = 8;
constexpr std::size_t LongestTemporaryPath = 4096;

// How long the run has to unwind after an end signal before the watchdog ends it from the
// handler: well inside a second, whatever library call the main thread is stuck in.
constexpr long WatchdogNanoseconds = 800'000'000;
// The watchdog's timer rings with this end signal; one that came from outside first arms it
// the same way.
constexpr int WatchdogSignal = SIGALRM;
// Room for a handler to give the display back when the stack itself has run out.
constexpr std::size_t AlternateStackSize = 64 * 1024;

// What the handlers may touch: flags, a pipe that wakes the waits, the back-end's hooks and
// the temporary names, all written with every signal held back.
struct ProcessState {
  volatile sig_atomic_t pendingEndSignal;
  volatile sig_atomic_t resumed;
  volatile sig_atomic_t resized;
  bool installed;
  int wakePipe[2];
  DisplayHooks hooks;
  struct sigaction previous[NSIG];
  struct sigaction ours[NSIG];
  bool caught[NSIG];
  char temporary[TemporarySlots][LongestTemporaryPath];
  bool watchdogMade;
  timer_t watchdog;
  volatile sig_atomic_t watchdogArmed;
};
ProcessState Process = {0, 0, 0, false, {-1, -1}, {}, {}, {}, {}, {}, false, {}, 0};

alignas(16) char AlternateStack[AlternateStackSize];

// Runs f with every signal held back, so a handler never sees half a change.
template <typename F>
void WithSignalsHeld(F f) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  f();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void Wake() {
  if (Process.wakePipe[1] < 0) return;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(Process.wakePipe[1], &byte, 1);
}

void GiveDisplayBack() {
  if (Process.hooks.giveBack) Process.hooks.giveBack();
}

// Signal-safe: unlink() and rmdir() only; the newest first, so files go before the
// directories they were staged in.
void RemoveTemporaryFiles() {
  for (int i = TemporarySlots - 1; i >= 0; --i) {
    const char* path = Process.temporary[i];
    if (path[0] == '\0') continue;
    if (unlink(path) != 0) rmdir(path);
  }
}

void DieBySignal(int signo) {
  signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);  // delivered with the default action once the handler returns
}

// timer_settime is async-signal-safe: the watchdog is armed from the handler itself.
void ArmWatchdog() {
  if (!Process.watchdogMade) return;
  struct itimerspec ring = {};
  ring.it_value.tv_nsec = WatchdogNanoseconds;
  if (timer_settime(Process.watchdog, 0, &ring, nullptr) == 0) Process.watchdogArmed = 1;
}

void OnEndSignal(int signo) {
  const int saved = errno;
  if (Process.pendingEndSignal != 0) {
    // Asked twice, or the watchdog rang: the clean way out is stuck somewhere; go now, by
    // the signal that asked for the end unless another one asks again.
    const bool watchdogRang = signo == WatchdogSignal && Process.watchdogArmed;
    GiveDisplayBack();
    RemoveTemporaryFiles();
    DieBySignal(watchdogRang ? static_cast<int>(Process.pendingEndSignal) : signo);
  } else {
    Process.pendingEndSignal = signo;
    ArmWatchdog();
    Wake();
  }
  errno = saved;
}

void OnCrashSignal(int signo) {
  GiveDisplayBack();
  RemoveTemporaryFiles();
  DieBySignal(signo);
}

void OnStopSignal(int signo) {
  const int saved = errno;
  GiveDisplayBack();
  // Stops with the default action (TTIN and TTOU stop as TSTP does), then goes on here.
  signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
  sigaction(signo, &Process.ours[signo], nullptr);
  if (Process.hooks.takeAgain) Process.hooks.takeAgain();
  Process.resumed = 1;
  Wake();
  errno = saved;
}

void OnStateSignal(int signo) {
  const int saved = errno;
  if (signo == SIGCONT) {
    Process.resumed = 1;
  } else {
    Process.resized = 1;
  }
  Wake();
  errno = saved;
}

void Install(int signo, void (*handler)(int), int flags) {
  struct sigaction& previous = Process.previous[signo];
  sigaction(signo, nullptr, &previous);
  // A signal ignored when we started (nohup, a background job) stays ignored.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
  struct sigaction& action = Process.ours[signo];
  action = {};
  action.sa_handler = handler;
  action.sa_flags = flags | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
  Process.caught[signo] = true;
}

// Crash handlers run there, so that a stack overflow still gives the display back. A stack
// someone else set up (a sanitizer's) is left in place.
void UseAlternateStack() {
  stack_t now = {};
  if (sigaltstack(nullptr, &now) == 0 && !(now.ss_flags & SS_DISABLE)) return;
  stack_t ours = {};
  ours.ss_sp = AlternateStack;
  ours.ss_size = sizeof AlternateStack;
  sigaltstack(&ours, nullptr);
}

// A timer that rings with WatchdogSignal once armed; none when the signal is not ours (it
// was ignored at start) or no timer can be had.
void MakeWatchdog() {
  if (!Process.caught[WatchdogSignal]) return;
  struct sigevent ring = {};
  ring.sigev_notify = SIGEV_SIGNAL;
  ring.sigev_signo = WatchdogSignal;
  Process.watchdogMade = timer_create(CLOCK_MONOTONIC, &ring, &Process.watchdog) == 0;
}

// Puts the handler that was there before back, unless someone replaced ours meanwhile.
void PutBack(int signo) {
  if (!Process.caught[signo]) return;
  struct sigaction now = {};
  sigaction(signo, nullptr, &now);
  if (now.sa_handler == Process.ours[signo].sa_handler)
    sigaction(signo, &Process.previous[signo], nullptr);
  Process.caught[signo] = false;
}

}  // namespace

void InstallSignalHandling() {
  if (Process.installed) return;
  if (pipe(Process.wakePipe) == 0) {
    for (int fd : Process.wakePipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    Process.wakePipe[0] = Process.wakePipe[1] = -1;
  }
  for (int signo : EndSignals) Install(signo, OnEndSignal, 0);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) Install(signo, OnEndSignal, 0);
  for (int signo : CrashSignals) Install(signo, OnCrashSignal, SA_RESETHAND);
  for (int signo : StopSignals) Install(signo, OnStopSignal, 0);
  for (int signo : StateSignals) Install(signo, OnStateSignal, 0);
  for (int signo : IgnoredSignals) Install(signo, SIG_IGN, 0);
  UseAlternateStack();
  MakeWatchdog();
  Process.installed = true;
}

void SetDisplayHooks(DisplayHooks hooks) {
  WithSignalsHeld([&] { Process.hooks = hooks; });
}

void RemoveSignalHandling() {
  if (!Process.installed) return;
  for (int signo : CrashSignals) PutBack(signo);
  for (int signo : StopSignals) PutBack(signo);
  for (int signo : StateSignals) PutBack(signo);
  for (int signo : IgnoredSignals) PutBack(signo);
}

int PendingEndSignal() {
  return Process.pendingEndSignal;
}

int SignalWakeDescriptor() {
  return Process.wakePipe[0];
}

void DrainSignalWake() {
  if (Process.wakePipe[0] < 0) return;
  char drain[64];
  while (read(Process.wakePipe[0], drain, sizeof drain) > 0) {
  }
}

bool TakeResumed() {
  if (!Process.resumed) return false;
  Process.resumed = 0;
  return true;
}

bool TakeResized() {
  if (!Process.resized) return false;
  Process.resized = 0;
  return true;
}

void ReraisePendingSignal() {
  const int signo = Process.pendingEndSignal;
  if (signo == 0) return;
  RemoveTemporaryFiles();
  DieBySignal(signo);
}

void RegisterTemporaryFile(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length == 0 || length >= LongestTemporaryPath) return;
  WithSignalsHeld([&] {
    for (char* slot : Process.temporary) {
      if (slot[0] != '\0') continue;
      std::memcpy(slot, path, length + 1);
      return;
    }
  });
}

void ForgetTemporaryFile(const char* path) {
  WithSignalsHeld([&] {
    for (char* slot : Process.temporary) {
      if (std::strcmp(slot, path) == 0) slot[0] = '\0';
    }
  });
}

SignalWatch::SignalWatch(void (*signalCame)()) : signalCame_(signalCame) {
  if (SignalWakeDescriptor() < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
  if (!thread_.joinable()) return;
  [[maybe_unused]] ssize_t n = write(stop_[1], "x", 1);
  thread_.join();
  close(stop_[0]);
  close(stop_[1]);
}

void SignalWatch::Watch() {
  for (;;) {
    struct pollfd fds[2] = {{SignalWakeDescriptor(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (fds[0].revents) {
      DrainSignalWake();
      signalCame_();
    }
  }
}
