// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

enum class Role { End, Crash, Stop, Ignore };

struct Installed {
  void (*handler)(int);
  bool resetsItself;
  bool onOwnStack;
};

Installed HandlingOf(int signo) {
  struct sigaction now = {};
  sigaction(signo, nullptr, &now);
  return {now.sa_handler, (now.sa_flags & SA_RESETHAND) != 0, (now.sa_flags & SA_ONSTACK) != 0};
}

// Each signal as the process layer sorts it: the signals of one role share one handler,
// no two roles share one, a crash handler goes back to the default once it has run, and
// the ignored ones are ignored.
TEST(SignalHandling, EverySignalIsSortedIntoItsRole) {
  const struct {
    int signo;
    Role role;
  } cases[] = {
      {SIGINT, Role::End},    {SIGTERM, Role::End},    {SIGHUP, Role::End},
      {SIGUSR1, Role::End},   {SIGUSR2, Role::End},    {SIGALRM, Role::End},
      {SIGVTALRM, Role::End}, {SIGPROF, Role::End},    {SIGIO, Role::End},
      {SIGPWR, Role::End},    {SIGSTKFLT, Role::End},  {SIGXCPU, Role::End},
      {SIGRTMIN, Role::End},  {SIGRTMAX, Role::End},   {SIGQUIT, Role::Crash},
      {SIGSEGV, Role::Crash}, {SIGBUS, Role::Crash},   {SIGFPE, Role::Crash},
      {SIGILL, Role::Crash},  {SIGABRT, Role::Crash},  {SIGTRAP, Role::Crash},
      {SIGSYS, Role::Crash},  {SIGTSTP, Role::Stop},   {SIGTTIN, Role::Stop},
      {SIGTTOU, Role::Stop},  {SIGPIPE, Role::Ignore}, {SIGXFSZ, Role::Ignore},
  };
  // A signal ignored at start stays ignored: start from the defaults.
  std::vector<struct sigaction> before(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(cases[i].signo, &plain, &before[i]);
  }
  InstallSignalHandling();
  stack_t alternate = {};
  ASSERT_EQ(sigaltstack(nullptr, &alternate), 0);
  EXPECT_FALSE(alternate.ss_flags & SS_DISABLE);
  EXPECT_GE(alternate.ss_size, static_cast<std::size_t>(MINSIGSTKSZ));

  void (*handlerOf[4])(int) = {};
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signo));
    const Installed installed = HandlingOf(c.signo);
    EXPECT_NE(installed.handler, SIG_DFL);
    EXPECT_EQ(installed.resetsItself, c.role == Role::Crash);
    // On a stack of their own, so that running out of stack still gives the display back.
    if (c.role != Role::Ignore) {
      EXPECT_TRUE(installed.onOwnStack);
    }
    if (c.role == Role::Ignore) {
      EXPECT_EQ(installed.handler, SIG_IGN);
      continue;
    }
    EXPECT_NE(installed.handler, SIG_IGN);
    auto& shared = handlerOf[static_cast<int>(c.role)];
    if (shared == nullptr) shared = installed.handler;
    EXPECT_EQ(installed.handler, shared);
  }
  EXPECT_NE(handlerOf[static_cast<int>(Role::End)], handlerOf[static_cast<int>(Role::Crash)]);
  EXPECT_NE(handlerOf[static_cast<int>(Role::End)], handlerOf[static_cast<int>(Role::Stop)]);
  EXPECT_NE(handlerOf[static_cast<int>(Role::Crash)], handlerOf[static_cast<int>(Role::Stop)]);

  RemoveSignalHandling();
  for (std::size_t i = 0; i < std::size(cases); ++i) sigaction(cases[i].signo, &before[i], nullptr);
}

constexpr char GivenBack[] = "display given back\n";

void GiveBackOnStandardError() {
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, GivenBack, sizeof GivenBack - 1);
}

// The staged file of the run under test: its name is the parent's pid, which the child (a
// fresh run of this program) knows as its parent's.
std::string StagedName(pid_t parent) {
  return testing::TempDir() + "appgen-watchdog-" + std::to_string(parent);
}

[[noreturn]] void StuckRun(const std::string& staged) {
  std::FILE* file = std::fopen(staged.c_str(), "w");
  if (file) std::fclose(file);
  InstallSignalHandling();
  SetDisplayHooks({GiveBackOnStandardError, nullptr});
  RegisterTemporaryFile(staged.c_str());
  kill(getpid(), SIGTERM);
  for (;;) pause();  // never looks at PendingEndSignal()
}

// A run whose main thread never comes back to look at the end signal (stuck in a library's
// wait): the watchdog still gives the display back, removes the staged file and ends the
// process by that signal.
TEST(SignalHandlingDeathTest, AnEndSignalEndsAStuckRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string staged = StagedName(getpid());
  EXPECT_EXIT(StuckRun(StagedName(getppid())), testing::KilledBySignal(SIGTERM), GivenBack);
  EXPECT_NE(access(staged.c_str(), F_OK), 0) << "the staged file is left";
  std::remove(staged.c_str());
}

}  // namespace
