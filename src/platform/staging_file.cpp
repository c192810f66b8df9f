// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/staging_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/process.h"

namespace {

constexpr int MaxNameAttempts = 100;
constexpr mode_t StagingDirectoryMode = 0700;
constexpr mode_t ModeBits = 07777;
constexpr char RandomPart[] = "XXXXXX";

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

bool UsableDirectory(const std::string& path) {
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

StagingFile::~StagingFile() {
  if (fd_ >= 0) close(fd_);
  Remove();
}

int StagingFile::Create(int directoryFd, const std::string& name, const std::string& path,
                        mode_t mode) {
  fd_ =
      openat(directoryFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) return errno;
  directoryFd_ = directoryFd;
  name_ = name;
  path_ = path;
  RegisterTemporaryFile(path_.c_str());
  return 0;
}

int StagingFile::CreateHidden(const std::string& directory, mode_t mode) {
  for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
    const std::string name = HiddenNameBeside(directory);
    const int error = Create(AT_FDCWD, name, name, mode);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int StagingFile::Close(int (*closeCall)(int)) {
  const int result = closeCall(fd_);
  fd_ = -1;  // closed even when close() reports an error
  return result == 0 ? 0 : errno;
}

int StagingFile::Remove() {
  if (path_.empty()) return 0;
  const int error = unlinkat(directoryFd_, name_.c_str(), 0) == 0 ? 0 : errno;
  Forget();
  return error;
}

void StagingFile::Forget() {
  if (path_.empty()) return;
  ForgetTemporaryFile(path_.c_str());
  path_.clear();
}

StagingDirectory::~StagingDirectory() {
  Remove();
}

int StagingDirectory::Create(const char* prefix, std::size_t longest) {
  std::string path = TemporaryDirectory(longest) + "/" + prefix + RandomPart;
  if (mkdtemp(path.data()) == nullptr) return errno;
  path_ = path;
  RegisterTemporaryFile(path_.c_str());
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return errno;
  struct stat info = {};
  if (fstat(fd_, &info) != 0) return errno;
  // Another directory put in the place of ours between mkdtemp and open.
  if (info.st_uid != geteuid() || (info.st_mode & ModeBits) != StagingDirectoryMode) return EPERM;
  return 0;
}

int StagingDirectory::Remove() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (path_.empty()) return 0;
  const int error = rmdir(path_.c_str()) == 0 ? 0 : errno;
  ForgetTemporaryFile(path_.c_str());
  path_.clear();
  return error;
}

std::string TemporaryDirectory(std::size_t longest) {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  const std::string base = dir;
  if (base.size() > longest || !UsableDirectory(base)) return "/tmp";
  return base;
}
