// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fd_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {
// How long a full non-blocking descriptor is waited for before the write gives up.
constexpr int StallPollMs = 10;
constexpr int MaxStalls = 1000;
}  // namespace

int WriteFully(int fd, const void* data, std::size_t length) {
  auto* bytes = static_cast<const char*>(data);
  int stalls = 0;
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && ++stalls < MaxStalls) {
      struct pollfd out = {fd, POLLOUT, 0};
      poll(&out, 1, StallPollMs);
      continue;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}
