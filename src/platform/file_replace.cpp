// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_write.h"
#include "platform/staging_file.h"

namespace {

constexpr mode_t NewFileMode = 0666;  // less the umask, as for any new file
constexpr mode_t PermissionBits = 0777;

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

}  // namespace

int ReplaceFile(const std::string& path, std::string_view bytes, const DiskCalls& calls,
                int* unsyncedDirectory) {
  if (unsyncedDirectory) *unsyncedDirectory = 0;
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

  // The new file until it has the real name: closed and removed on every other way out.
  StagingFile staging;
  if (const int error = staging.CreateHidden(directory, NewFileMode)) return error;
  if (olderFile && fchmod(staging.Fd(), older.st_mode & PermissionBits) != 0) return errno;
  if (const int error = WriteFully(staging.Fd(), bytes.data(), bytes.size())) return error;
  if (const int error = SyncToDisk(staging.Fd(), calls)) return error;
  if (const int error = staging.Close(calls.close)) return error;
  if (rename(staging.Path().c_str(), path.c_str()) != 0) return errno;
  staging.Forget();

  // The new name lasts only once the directory is on the disk too. A directory we may not
  // open has done all it can.
  const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return 0;
  const int error = SyncToDisk(directoryFd, calls);
  close(directoryFd);
  if (unsyncedDirectory) *unsyncedDirectory = error;
  return 0;
}
