// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

enum class Role { End, Crash, Stop, Ignore };

struct Installed {
  void (*handler)(int);
  bool resetsItself;
};

Installed HandlingOf(int signo) {
  struct sigaction now = {};
  sigaction(signo, nullptr, &now);
  return {now.sa_handler, (now.sa_flags & SA_RESETHAND) != 0};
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

  void (*handlerOf[4])(int) = {};
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signo));
    const Installed installed = HandlingOf(c.signo);
    EXPECT_NE(installed.handler, SIG_DFL);
    EXPECT_EQ(installed.resetsItself, c.role == Role::Crash);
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

}  // namespace
