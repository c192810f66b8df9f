// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/fd_write.h"
#include "platform/process.h"

namespace {

constexpr int MaxNameAttempts = 100;
constexpr mode_t NewFileMode = 0666;  // less the umask, as for any new file
constexpr mode_t PermissionBits = 0777;

// Only a name no one else picks matters; O_EXCL keeps the file our own either way.
uint32_t RandomNumber() {
  uint32_t value = 0;
  // getentropy rather than getrandom: the browser build's C library has only the former.
  if (getentropy(&value, sizeof value) == 0) return value;
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 16);
}

std::string HiddenNameBeside(const std::string& directory) {
  constexpr char Hex[] = "0123456789abcdef";
  std::string name = directory + "/.appgen-";
  for (uint32_t n = RandomNumber(), i = 0; i < 8; ++i, n >>= 4) name.push_back(Hex[n & 0xF]);
  return name + ".tmp";
}

// The new file until it has the real name: closed and removed on every other way out.
struct StagingFile {
  std::string path;
  int fd = -1;
  ~StagingFile() {
    if (fd >= 0) close(fd);
    if (path.empty()) return;
    unlink(path.c_str());
    ForgetTemporaryFile(path.c_str());
  }
};

// A file system that cannot sync (some network and FUSE ones, /proc-like ones) has done all
// it can; a real failure to write (EIO, ENOSPC, EDQUOT) is not that.
bool CannotSyncHere(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// 0 once fd's data are on the disk as far as its file system can put them there.
int SyncToDisk(int fd, const DiskCalls& calls) {
  for (;;) {
    if (calls.sync(fd) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    return CannotSyncHere(error) ? 0 : error;
  }
}

int CloseNow(int& fd, const DiskCalls& calls) {
  const int result = calls.close(fd);
  fd = -1;  // closed even when close() reports an error
  return result == 0 ? 0 : errno;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string_view bytes, const DiskCalls& calls) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  struct stat older = {};
  bool olderFile = false;
  if (lstat(path.c_str(), &older) == 0) {
    olderFile = S_ISREG(older.st_mode);
  } else if (errno != ENOENT) {
    return errno;
  }
  if (olderFile && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;

  StagingFile staging;
  for (int attempt = 0; attempt < MaxNameAttempts && staging.fd < 0; ++attempt) {
    std::string name = HiddenNameBeside(directory);
    staging.fd =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
    if (staging.fd >= 0) {
      staging.path = std::move(name);
      RegisterTemporaryFile(staging.path.c_str());
    } else if (errno != EEXIST) {
      return errno;
    }
  }
  if (staging.fd < 0) return EEXIST;
  if (olderFile && fchmod(staging.fd, older.st_mode & PermissionBits) != 0) return errno;
  if (const int error = WriteFully(staging.fd, bytes.data(), bytes.size())) return error;
  if (const int error = SyncToDisk(staging.fd, calls)) return error;
  if (const int error = CloseNow(staging.fd, calls)) return error;
  if (rename(staging.path.c_str(), path.c_str()) != 0) return errno;
  ForgetTemporaryFile(staging.path.c_str());
  staging.path.clear();

  // The new name lasts only once the directory is on the disk too. A directory we may not
  // open has done all it can.
  const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return 0;
  const int error = SyncToDisk(directoryFd, calls);
  close(directoryFd);
  return error;
}
