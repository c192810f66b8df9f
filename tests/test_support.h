// SPDX-License-Identifier: GPL-2.0-or-later
// Shared helpers for tests that touch the file system.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// Runs a test inside a fresh empty directory, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/appgen-test-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Whole runs in tests: no sound options from the developer's environment, and music that
// plays nowhere.
inline void QuietSoundEnvironment() {
  unsetenv("MIDAS");
  unsetenv("BLASTER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A write that fails half-way: a file size limit of a few bytes, with SIGXFSZ ignored as the
// program does, makes it an ordinary EFBIG. Everything is put back at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    struct rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit previous_;
  sighandler_t previousHandler_;
};

// Permission bits stop nobody who runs as root, as CI does. There the tests of what a user
// may not write run as "nobody" instead.
inline constexpr uid_t NobodyId = 65534;

// The user whom a test's files must belong to for its permission bits to count.
inline uid_t UnprivilegedUser() {
  return geteuid() == 0 ? NobodyId : geteuid();
}

// Runs body as UnprivilegedUser() and returns what it returns (0 to 255): in a child process
// that gives up root when we are root, else here. Expectations inside body are lost in the
// child: body reports through its result.
inline int AsUnprivilegedUser(const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0) _exit(255);
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
