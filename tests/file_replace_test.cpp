// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// What each sync call answers in turn: 0 done, else that errno. Past the list, done.
std::deque<int> SyncAnswers;
int SyncCalls = 0;

int ScriptedSync(int /*fd*/) {
  ++SyncCalls;
  if (SyncAnswers.empty()) return 0;
  const int answer = SyncAnswers.front();
  SyncAnswers.pop_front();
  if (answer == 0) return 0;
  errno = answer;
  return -1;
}

// A file system that reports a failed write only when the file is let go of, as NFS may:
// the descriptor is gone all the same.
int CloseReportingEio(int fd) {
  close(fd);
  errno = EIO;
  return -1;
}

constexpr DiskCalls ScriptedCalls{ScriptedSync, close};

class FileReplaceTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  void TearDown() override { SyncAnswers.clear(); }
};

std::vector<std::string> Names(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

// A file system that cannot sync is as good as one that did; one that fails to write is not.
TEST_F(FileReplaceTest, SyncFailuresOfTheFileAndTheDirectory) {
  struct Case {
    const char* what;
    std::vector<int> answers;  // the file's sync first, then the directory's
    int result;
    int calls;
  } cases[] = {
      {"synced", {}, 0, 2},
      {"file: EINVAL", {EINVAL}, 0, 2},
      {"file: ENOTSUP", {ENOTSUP}, 0, 2},
      {"file: EOPNOTSUPP", {EOPNOTSUPP}, 0, 2},
      {"file: ENOSYS", {ENOSYS}, 0, 2},
      {"file: EINTR twice, then done", {EINTR, EINTR, 0}, 0, 4},
      {"file: EINTR, then EIO", {EINTR, EIO}, EIO, 2},
      {"file: EIO", {EIO}, EIO, 1},
      {"file: ENOSPC", {ENOSPC}, ENOSPC, 1},
      {"file: EDQUOT", {EDQUOT}, EDQUOT, 1},
      {"directory: EINVAL", {0, EINVAL}, 0, 2},
      {"directory: ENOSYS", {0, ENOSYS}, 0, 2},
      {"directory: EINTR, then done", {0, EINTR, 0}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream("A.APP", std::ios::binary) << "older"; }
    SyncAnswers.assign(c.answers.begin(), c.answers.end());
    SyncCalls = 0;
    EXPECT_EQ(ReplaceFile("A.APP", "newer", ScriptedCalls), c.result);
    EXPECT_EQ(SyncCalls, c.calls);
    EXPECT_EQ(ReadFileBytes("A.APP"), c.result == 0 ? "newer" : "older");
    EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"A.APP"});  // nothing hidden left
  }
}

// A failure to write the directory itself comes after the rename: the new file is in place,
// so the save succeeded, and the failure is told apart, since the name may not last.
TEST_F(FileReplaceTest, ARealFailureToSyncTheDirectoryIsReportedApartFromTheSave) {
  for (const int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(error);
    { std::ofstream("A.APP", std::ios::binary) << "older"; }
    SyncAnswers = {0, error};
    SyncCalls = 0;
    int unsyncedDirectory = -1;
    EXPECT_EQ(ReplaceFile("A.APP", "newer", ScriptedCalls, &unsyncedDirectory), 0);
    EXPECT_EQ(unsyncedDirectory, error);
    EXPECT_EQ(SyncCalls, 2);
    EXPECT_EQ(ReadFileBytes("A.APP"), "newer");
    EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"A.APP"});
  }
  SyncAnswers = {};
  int unsyncedDirectory = -1;
  EXPECT_EQ(ReplaceFile("A.APP", "newest", ScriptedCalls, &unsyncedDirectory), 0);
  EXPECT_EQ(unsyncedDirectory, 0);
}

// The staged file's close is the last word on whether its data were written.
TEST_F(FileReplaceTest, AFailedCloseOfTheNewFileIsReportedAndLeavesTheOlder) {
  { std::ofstream("A.APP", std::ios::binary) << "older"; }
  EXPECT_EQ(ReplaceFile("A.APP", "newer", {ScriptedSync, CloseReportingEio}), EIO);
  EXPECT_EQ(ReadFileBytes("A.APP"), "older");
  EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"A.APP"});
}

}  // namespace
