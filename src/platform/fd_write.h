// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a whole buffer to a file descriptor, the one way every part of the program does.
#pragma once

#include <cstddef>

// Writes all length bytes, going on after interrupted and partial writes, and waiting a
// little for a non-blocking descriptor that is full. Returns 0, or the errno of the
// failure (EIO for a write that takes nothing, so it can never loop for ever).
// Async-signal-safe: only write() and poll().
int WriteFully(int fd, const void* data, std::size_t length);
