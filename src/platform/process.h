// SPDX-License-Identifier: GPL-2.0-or-later
// The process as the host sees it: which signals end, crash or stop it, and the temporary
// files it must not leave behind. One layer under every door: main() installs it before a
// back-end opens, and a back-end only hands it the way to give its display back.
//
//  end    the run unwinds (music stopped, files closed, display given back), then the
//         process ends by that signal: SIGINT SIGTERM SIGHUP SIGUSR1 SIGUSR2 SIGALRM
//         SIGVTALRM SIGPROF SIGIO SIGPWR SIGSTKFLT SIGXCPU and the real-time signals
//  crash  the display given back and the staged files removed at once, then the signal
//         again: SIGQUIT SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS
//  stop   SIGTSTP SIGTTIN SIGTTOU: the display given back, stopped; on SIGCONT taken again
//  ignore SIGPIPE (a write error where it is made), SIGXFSZ (a file over the size limit
//         is a write error, EFBIG)
#pragma once

#include <csignal>

#ifndef __EMSCRIPTEN__
#include <thread>
#endif

// What a back-end does around a stop, an end and a crash. Called from signal handlers:
// only async-signal-safe calls (write, tcsetattr, fcntl). Null members do nothing.
struct DisplayHooks {
  void (*giveBack)() = nullptr;   // the display as it was before the program
  void (*takeAgain)() = nullptr;  // after a stop: the program's modes again
};

#ifdef __EMSCRIPTEN__
// A page has no signals, and nothing of its memory outlives it.
inline void InstallSignalHandling() {}
inline void SetDisplayHooks(DisplayHooks) {}
inline void RemoveSignalHandling() {}
inline int PendingEndSignal() {
  return 0;
}
inline int SignalWakeDescriptor() {
  return -1;
}
inline void DrainSignalWake() {}
inline bool TakeResumed() {
  return false;
}
inline bool TakeResized() {
  return false;
}
inline void ReraisePendingSignal() {}
inline void RegisterTemporaryFile(const char*) {}
inline void ForgetTemporaryFile(const char*) {}
class SignalWatch {
 public:
  explicit SignalWatch(void (*)()) {}
};
#else

// Installs our handling of every signal above (a signal ignored at start stays ignored).
void InstallSignalHandling();
// The back-end's part in it; DisplayHooks{} when it has none any more.
void SetDisplayHooks(DisplayHooks hooks);
// Puts back the handlers that were there before, where ours are still installed. The end
// signals stay caught: one on its way is re-raised by ReraisePendingSignal.
void RemoveSignalHandling();

// The end signal that came, 0 when none. Stays set once set.
int PendingEndSignal();
// A descriptor that becomes readable when a signal came: waits add it to their poll.
int SignalWakeDescriptor();
// Empties it after a wake-up.
void DrainSignalWake();
// Set by SIGCONT (after a stop) and SIGWINCH, cleared when read.
bool TakeResumed();
bool TakeResized();

// Ends the process by the pending end signal, if one came; else does nothing.
void ReraisePendingSignal();

// A file (or the empty directory it is staged in) that the program holds under a temporary
// name: a crash signal removes it. Up to a few at once; the path is copied. Forget it once
// renamed or removed. Register a directory before the file in it.
void RegisterTemporaryFile(const char* path);
void ForgetTemporaryFile(const char* path);

// For a wait that cannot watch the wake-up descriptor itself (SDL's knows nothing of
// signals): a thread that calls signalCame, on that thread, each time a signal comes, until
// the watch is destroyed. Without the descriptor it does nothing.
class SignalWatch {
 public:
  explicit SignalWatch(void (*signalCame)());
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  void Watch();

  void (*signalCame_)();
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
#endif
