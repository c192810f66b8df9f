// SPDX-License-Identifier: GPL-2.0-or-later
// Files on their way somewhere, under a temporary name: made new and our own, registered
// with the process so that a crash removes them too, and removed on every way out but the
// one their owner takes. The save and the music both stage through these.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// A file made new (O_EXCL, never through a link), removed on every way out until Remove()
// took it or Forget() says it lives on under another name.
class StagingFile {
 public:
  StagingFile() = default;
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;
  ~StagingFile();

  // Makes name in the directory open as directoryFd (AT_FDCWD: the current one) for
  // writing; path names the same file for the process. 0, or the errno of the failing call.
  int Create(int directoryFd, const std::string& name, const std::string& path, mode_t mode);
  // The same under a hidden name in directory that no one else picks.
  int CreateHidden(const std::string& directory, mode_t mode);

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // 0 or the errno of close() (or of the call given in its place); the descriptor is gone
  // either way.
  int Close(int (*closeCall)(int) = ::close);
  // Removes the file now: 0 or the errno of its unlink.
  int Remove();
  // It lives on under another name: nothing is left to remove.
  void Forget();

 private:
  int directoryFd_ = -1;
  std::string name_;  // in directoryFd_
  std::string path_;  // empty: nothing to remove
  int fd_ = -1;
};

// A directory of our own (0700) in the temporary directory, checked and then held open, so
// that what is staged in it is made, read and removed through its descriptor: no one can
// put another directory in its place between one step and the next, even in a shared
// directory without the sticky bit. Removed on every way out; empty it first.
class StagingDirectory {
 public:
  StagingDirectory() = default;
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;
  ~StagingDirectory();

  // A new directory named prefix and six random characters in TemporaryDirectory(longest).
  // 0, or the errno of the failing call (EPERM: what opened is not the directory made).
  int Create(const char* prefix, std::size_t longest);

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Closes and removes it now: 0 or the errno of its rmdir.
  int Remove();

 private:
  std::string path_;  // empty: nothing to remove
  int fd_ = -1;
};

// TMPDIR where it names a directory we may write in and is at most longest bytes long,
// else /tmp, as the C library's own search for a temporary name does.
std::string TemporaryDirectory(std::size_t longest);
