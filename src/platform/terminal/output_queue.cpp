// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/output_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Text collects in one buffer and is written from an offset that advances with each partial write.
// What the terminal refuses waits for a later Flush. Open comes first, as it records the flags
// that shared writes put back.
SharedOutputState SharedOutput = {0, 0};

void OutputQueue::Open(int fd, bool shared) {
  fd_ = fd;
  shared_ = shared;
  if (shared) {
    SharedOutput.flags = fcntl(fd, F_GETFL);
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

void OutputQueue::Send(std::string_view text) {
  pending_.append(text);
  Flush();
}

void OutputQueue::Flush() {
  while (sent_ < pending_.size()) {
    if (shared_) {
      // Raised before O_NONBLOCK and lowered after the flags are back, so a handler interrupting
      // in between knows to restore them.
      SharedOutput.nonBlocking = 1;
      fcntl(fd_, F_SETFL, SharedOutput.flags | O_NONBLOCK);
    }
    const ssize_t n = write(fd_, pending_.data() + sent_, pending_.size() - sent_);
    // Saved here because the fcntl below may overwrite errno.
    const int error = errno;
    if (shared_) {
      fcntl(fd_, F_SETFL, SharedOutput.flags);
      SharedOutput.nonBlocking = 0;
    }
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && error == EINTR) {
      continue;
    } else if (n < 0 && error == EAGAIN) {
      // With 100 bytes queued and 60 taken, sent_ stays 60 and the next Flush resumes there.
      return;
    } else {
      // Any other failure counts the rest as sent, which ends the loop.
      sent_ = pending_.size();
    }
  }
  Drop();
}

void OutputQueue::Drop() {
  pending_.clear();
  sent_ = 0;
}

int OwnTerminalDescriptor() {
  struct stat standard = {};
  fstat(STDOUT_FILENO, &standard);
  const char* names[] = {ttyname(STDOUT_FILENO), "/proc/self/fd/1"};
  for (const char* name : names) {
    if (name == nullptr) continue;
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat own = {};
    // The path must lead to the same device as standard output, or the next name is tried.
    if (fd >= 0 && fstat(fd, &own) == 0 && own.st_rdev == standard.st_rdev && isatty(fd)) return fd;
    if (fd >= 0) close(fd);
  }
  return -1;
}
