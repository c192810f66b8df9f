// SPDX-License-Identifier: GPL-2.0-or-later
// Putting a whole file in place under its name, or leaving the older one as it was.
#pragma once

#include <string>
#include <string_view>

// Writes bytes to a new hidden file beside path, flushes it to the disk and renames it over
// path: readers see the older file or the whole new one, never a part. Whatever stood under
// the name (a file, a link, a pipe) is replaced itself; nothing it points to is touched. An
// older regular file lends its permissions, and one we may not write is refused, as writing
// it in place would be. Returns 0, or the errno of the failing call; on a failure nothing is
// left behind and an older file is unchanged.
int ReplaceFile(const std::string& path, std::string_view bytes);

// The call that puts a file's or a directory's data on the disk: fsync. Tests put one here
// that fails as a file system would.
using SyncCall = int (*)(int fd);
extern SyncCall FileSyncCall;
