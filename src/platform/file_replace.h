// SPDX-License-Identifier: GPL-2.0-or-later
// Putting a whole file in place under its name, or leaving the older one as it was.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

// The calls that put a file's or a directory's data on the disk and let go of a file; tests
// pass ones that fail as a file system would.
struct DiskCalls {
  int (*sync)(int fd) = fsync;
  int (*close)(int fd) = ::close;
};

// Writes bytes to a new hidden file beside path, flushes it to the disk and renames it over
// path: readers see the older file or the whole new one, never a part. Whatever stood under
// the name (a file, a link, a pipe) is replaced itself; nothing it points to is touched. An
// older regular file lends its permissions, and one we may not write is refused, as writing
// it in place would be. Returns 0, or the errno of the failing call; on a failure nothing is
// left behind and an older file is unchanged.
//
// Once the rename is done, the directory is synced too. A real failure there (EIO) is no
// failure to save: the new file is whole and in place under path, and 0 comes back; only
// the rename itself may be lost, to a crash before the directory reaches the disk. The
// errno of that failure goes to *unsyncedDirectory (0 when the directory was synced).
int ReplaceFile(const std::string& path, std::string_view bytes, const DiskCalls& calls = {},
                int* unsyncedDirectory = nullptr);
