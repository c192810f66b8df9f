// SPDX-License-Identifier: GPL-2.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "flow/main_sequence.h"
#include "platform/audio.h"
#include "sound/module_playback.h"
#include "sound_test_support.h"
#include "test_support.h"

namespace {

// A directory of our own as TMPDIR, so that what staging leaves behind can be seen.
class SoundPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshSound();
    std::string pattern = ::testing::TempDir() + "sound-playback-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so it needs a writable buffer, and pattern
    // holds the real name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    EndSoundTest();
    // A directory can be removed only once it is empty, so the files go first. Unlink does not
    // remove directories: a test that makes a subdirectory in dir_ has to remove it itself, or the
    // rmdir below fails.
    for (const std::string& name : Entries()) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
    unsetenv("TMPDIR");
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (const dirent* e = readdir(d)) {
        // Besides "." and "..", this passes over any name that begins with a dot, so the tests
        // that expect no entries would not notice such a file.
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }

  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static void StartOutput() {
    DetectSoundDevice();
    StartSound();
  }

  std::string dir_;
};

// There is no bounds check: at plus the length of the signature must not exceed ModuleHeaderSize.
std::vector<uint8_t> HeaderWith(std::size_t at, std::string_view signature) {
  std::vector<uint8_t> header(ModuleHeaderSize, 0);
  std::copy(signature.begin(), signature.end(), header.begin() + static_cast<long>(at));
  return header;
}

TEST_F(SoundPlaybackTest, IdentificationTable) {
  const struct {
    std::size_t at;
    const char* signature;
    int player;  // position in ModulePlayerTable, -1: none takes it
  } cases[] = {
      {1080, "M.K.", 1},  {1080, "M!K!", 1},  {1080, "FLT4", 1},  {1080, "OCTA", 1},
      {1080, "6CHN", 1},  {1080, "12CH", 1},  {1080, "TDZ3", 1},  {44, "SCRM", 0},
      {1080, "M.K ", -1}, {1080, "FLT8", -1}, {1080, "xCHN", -1}, {1080, "1xCH", -1},
      {1080, "TDZx", -1}, {1080, "m.k.", -1}, {40, "SCRM", -1},   {1076, "M.K.", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signature);
    const std::vector<uint8_t> header = HeaderWith(c.at, c.signature);
    int takenBy = -1;
    for (std::size_t i = 0; i < ModulePlayerTable.size(); ++i) {
      int result = 0;
      EXPECT_EQ(ModulePlayerTable[i].identify(header.data(), result), 0);
      // The first player in the table that sets result to 1 gets the module; the later ones are
      // still asked, because their return value must be 0 too. "SCRM" at 44 is taken by entry 0,
      // while at 40 nobody claims it and takenBy stays -1.
      if (result == 1 && takenBy < 0) takenBy = static_cast<int>(i);
    }
    EXPECT_EQ(takenBy, c.player);
  }
}

TEST_F(SoundPlaybackTest, FilesThatCannotBePlayed) {
  // The signature fills bytes 1080 to 1083. The short.mod case keeps only the first 1083 bytes, 0
  // to 1082, and so lacks just the last character.
  const std::vector<uint8_t> marked = HeaderWith(1080, "M.K.");
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no such file
    const char* message;
  } cases[] = {
      {"short.mod", std::vector<uint8_t>(marked.begin(), marked.begin() + 1083),
       "Unexpected end of file"},
      {"unknown.mod", std::vector<uint8_t>(ModuleHeaderSize + 100, 0), "Unknown module format"},
      {"missing.mod", {}, "File does not exist"},
      // the signature passes, the player finds no module behind it
      {"hollow.s3m", HeaderWith(44, "SCRM"), "Invalid module file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before ended the program in the middle of a load, so the screen, the sound state
    // and the output are set up anew.
    FreshSound();
    StartOutput();
    const std::string path = c.bytes.empty() ? dir_ + "/" + c.name : WriteFile(c.name, c.bytes);
    const SoundEnd end = RunUntilEnd([&] { PlayModule(path, 0); });
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.line, std::string("Zun SoundSystem ERROR: ") + c.message);
    EXPECT_FALSE(SoundState.deviceStarted);  // released on the way out
    unlink(path.c_str());
  }
}

TEST_F(SoundPlaybackTest, StartMusicPlaysAndLeavesNoFileBehind) {
  StartOutput();
  StartMusic();
  // Looked at before StopModule: the staging file must be gone as soon as StartMusic returns, not
  // only when the music ends.
  EXPECT_TRUE(Entries().empty());
  ASSERT_NE(MusicModule, nullptr);
  EXPECT_EQ(KitModuleChannels(MusicModule), 4);
  EXPECT_EQ(ModuleTypeCode, 1);
  EXPECT_TRUE(SoundState.playerStarted && SoundState.channelsOpen && SoundState.modulePlaying &&
              SoundState.playerHooked);
  StopModule(MusicModule);
  EXPECT_FALSE(SoundState.playerStarted || SoundState.channelsOpen || SoundState.modulePlaying ||
               SoundState.playerHooked);
  StopSound();
}

// What the staging looked like when the kit opened the file: the directory that the kit
// holds open, found through the process's descriptors.
struct StagingSeen {
  // Filled by LookAtStaging while StartMusic runs and read by the test afterwards. It outlives a
  // single test, so it is reset before use; an empty directory then means that no staging was
  // seen.
  std::string directory;
  int directoryMode = -1;
  bool holdsTheFile = false;
} Seen;

void LookAtStaging(KitOp op) {
  // The staging directory is gone again once StartMusic returns, so it can only be examined from
  // within the call, at the moment the file is opened.
  if (op != KitOp::FileOpen) return;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a descriptor whose link cannot be read is skipped instead of throwing
    // out of the kit's call.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || target.find("/kvt-apge-") == std::string::npos) continue;
    Seen.directory = target;
    struct stat info;
    // Unlike stat, lstat does not follow a symbolic link, so a link to a directory leaves the mode
    // at -1. The mask drops the file type: 040700 becomes 0700.
    if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      Seen.directoryMode = static_cast<int>(info.st_mode & 07777);
    Seen.holdsTheFile = std::filesystem::is_regular_file(target + "/kvt-apge.tmp");
  }
}

std::string ParentOf(const std::string& path) {
  // "/tmp/kvt-apge-x" gives "/tmp". Without a slash the whole string comes back, so a directory
  // that was never seen gives an empty parent, which matches neither dir_ nor "/tmp".
  return path.substr(0, path.rfind('/'));
}

TEST_F(SoundPlaybackTest, TheStagingFileIsInADirectoryOfItsOwnThatGoesWithIt) {
  Seen = {};
  KitWatchCalls(LookAtStaging);
  StartOutput();
  StartMusic();
  ASSERT_FALSE(Seen.directory.empty());
  EXPECT_EQ(ParentOf(Seen.directory), dir_);  // under TMPDIR, not right in it
  EXPECT_EQ(Seen.directoryMode, 0700);
  EXPECT_TRUE(Seen.holdsTheFile);
  EXPECT_TRUE(Entries().empty());
  StopModule(MusicModule);
  StopSound();
}

// A TMPDIR that will not do is passed over for /tmp, as the C library does.
TEST_F(SoundPlaybackTest, AnUnusableTemporaryDirectoryFallsBackToSlashTmp) {
  const uid_t user = UnprivilegedUser();
  // mkdtemp creates the directory with mode 0700. Unless the unprivileged user owns it, the cases
  // below would fail at entering dir_ and not for the reason they name. A group of -1 leaves the
  // group as it is.
  ASSERT_EQ(chown(dir_.c_str(), user, static_cast<gid_t>(-1)), 0);
  WriteFile("a-file", {1, 2, 3});
  ASSERT_EQ(mkdir((dir_ + "/read-only").c_str(), 0555), 0);
  ASSERT_EQ(chown((dir_ + "/read-only").c_str(), user, static_cast<gid_t>(-1)), 0);
  const struct {
    const char* what;
    std::string tmpdir;
  } cases[] = {
      {"missing", dir_ + "/gone"},
      {"not a directory", dir_ + "/a-file"},
      {"not writable", dir_ + "/read-only"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshSound();
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    // The permission bits count only for a user who is not root.
    const int result = AsUnprivilegedUser([] {
      Seen = {};
      KitWatchCalls(LookAtStaging);
      StartOutput();
      StartMusic();
      // Noted while the music is still on, before StopModule gets the handle.
      const bool playing = MusicModule != nullptr;
      StopModule(MusicModule);
      StopSound();
      return playing && ParentOf(Seen.directory) == "/tmp" && Seen.directoryMode == 0700 ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
  }
  // TearDown would leave this directory behind, and dir_ with it.
  rmdir((dir_ + "/read-only").c_str());
}

TEST_F(SoundPlaybackTest, NoStagingFileSurvivesAFailure) {
  for (const KitOp op :
       {KitOp::FileOpen, KitOp::PlayerIdentify, KitOp::LoadModule, KitOp::AttachTimer}) {
    SCOPED_TRACE(static_cast<int>(op));
    FreshSound();
    StartOutput();
    // Armed only after StartOutput, so that the failure hits a step of StartMusic. Whichever step
    // it is, the user sees the same line.
    KitFailNext(op, 13);
    const SoundEnd end = RunUntilEnd(StartMusic);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.line, "Zun SoundSystem ERROR: Unable to open file");
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(SoundPlaybackTest, AStagingFileOverTheSizeLimitIsAnInputOutputFailure) {
  StartOutput();
  SoundEnd end;
  {
    // The block ends the life of the limit before the checks run; end is declared outside so that
    // it survives.
    FileSizeLimit limit(64);
    end = RunUntilEnd(StartMusic);
  }
  // Here the exit code is the errno value itself, not the 1 of the sound system's own errors.
  EXPECT_EQ(end.exitCode, EFBIG);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the wording of the system's message open.
  EXPECT_EQ(end.line.rfind("I/O error " + std::to_string(EFBIG) + ": ", 0), 0u) << end.line;
  EXPECT_EQ(MusicModule, nullptr);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(SoundPlaybackTest, ARunEndedByAnInputOutputFailureLeavesNoOutputRunning) {
  FileSizeLimit limit(64);
  EXPECT_EQ(RunApplication({"appgen"}), EFBIG);
  EXPECT_FALSE(AudioIsOpen());
  EXPECT_FALSE(SoundState.deviceStarted || SoundState.timerInstalled);
}

// No Sound plays from memory: nothing that would stop the staging stops a run without sound.
TEST_F(SoundPlaybackTest, ARunWithoutSoundStagesNothing) {
  const struct {
    const char* what;
    bool unusableTmpdir;
    bool sizeLimit;
  } cases[] = {
      {"TMPDIR missing", true, false},
      {"a file size limit", false, true},
      {"both", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshSound();
    setenv("TMPDIR", c.unusableTmpdir ? (dir_ + "/gone").c_str() : dir_.c_str(), 1);
    Seen = {};
    KitWatchCalls(LookAtStaging);
    // Stays -1 if the scripted action never runs, which then fails the check for 0.
    int openedFiles = -1;
    // The script is queued before the run, which consumes it: wait for the menu, take the count
    // there, then press Escape (27) to leave.
    ScriptWait(3000);  // the title is up with the menu
    ScriptAction([&] { openedFiles = KitCallCount(KitOp::FileOpen); });
    ScriptKey(27);
    // Optional, so that the limit exists only in the cases that ask for it, and then until the end
    // of the iteration.
    std::optional<FileSizeLimit> limit;
    if (c.sizeLimit) limit.emplace(64);
    EXPECT_EQ(RunApplication({"appgen", "x", "-s5"}), 0);
    EXPECT_EQ(openedFiles, 0);  // the run reached the menu with no file opened for the music
    EXPECT_TRUE(Seen.directory.empty());
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(SoundPlaybackTest, EmbeddedModuleIsAFourChannelProTrackerModule) {
  // Stops the test here if the array is too short for the fixed header offsets read below.
  ASSERT_GE(EmbeddedModuleSize, ModuleHeaderSize);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(EmbeddedModule) + 1080, 4), "M.K.");
  EXPECT_EQ(EmbeddedModule[951], 0x7F);  // restart byte as ProTracker writes it
  const uint8_t songLength = EmbeddedModule[950];
  uint8_t patterns = 0;
  // The 128 bytes from 952 on are the order table. Patterns are numbered from 0, so a highest
  // entry of 7 means 8 patterns.
  for (int i = 0; i < 128; ++i) patterns = std::max<uint8_t>(patterns, EmbeddedModule[952 + i] + 1);
  EXPECT_EQ(patterns, 8);
  // More positions than patterns: at least one pattern is played again.
  EXPECT_GT(songLength, 8);
  std::size_t samples = 0;
  for (int s = 0; s < 31; ++s) {
    // The 31 sample headers of 30 bytes start after the 20-byte title and end at 950, where the
    // song length is.
    const uint8_t* h = EmbeddedModule + 20 + s * 30;
    // The length is a big-endian count of 16-bit words: bytes 0x12 0x34 are 4660 words, or 9320
    // bytes.
    samples += 2u * static_cast<std::size_t>((h[22] << 8) | h[23]);
  }
  // A pattern takes 64 rows of 4 channels at 4 bytes, 1024 bytes in all. Equality also rules out
  // stray bytes after the last sample.
  EXPECT_EQ(EmbeddedModuleSize, ModuleHeaderSize + patterns * 1024u + samples);

  // Set-speed values only below 32: the bpmTempos setting then changes nothing.
  const uint8_t* cells = EmbeddedModule + ModuleHeaderSize;
  for (std::size_t i = 0; i < patterns * 256u; ++i) {
    // The low half of a cell's third byte is the effect and the fourth byte its parameter. The
    // high half belongs to the sample number, so 0x1F counts as effect F as well.
    if ((cells[i * 4 + 2] & 0x0F) == 0xF) {
      EXPECT_LT(cells[i * 4 + 3], 32) << "cell " << i;
    }
  }
}

TEST_F(SoundPlaybackTest, CommittedModuleIsWhatTheScoreWrites) {
  const std::string written = dir_ + "/from-score.mod";
  const std::string command = std::string("python3 ") + APPGEN_SOURCE_DIR +
                              "/tools/music/make_module.py " + written + " > /dev/null";
  // A script that fails ends the test here and is not mistaken for an outdated module.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(written, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // Compared inside EXPECT_TRUE, so a mismatch prints the hint below and not both byte arrays.
  EXPECT_TRUE(bytes == std::vector<uint8_t>(EmbeddedModule, EmbeddedModule + EmbeddedModuleSize))
      << "assets/music is out of date: run tools/music/make_module.py";
}

double Rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  // Summed as double: one square can reach 2^30, so two of them would already overflow an int. The
  // samples 3 and 4 give the root of 12.5, about 3.5. An empty vector would give NaN, so callers
  // pass at least one sample.
  for (const int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST_F(SoundPlaybackTest, EmbeddedModuleSoundsAndStartsAgainAfterItsLastPosition) {
  StartOutput();
  const std::string path = WriteFile(
      "music.mod", std::vector<uint8_t>(EmbeddedModule, EmbeddedModule + EmbeddedModuleSize));
  ModuleHandle module = nullptr;
  ASSERT_EQ(KitLoadModule({AT_FDCWD, path.c_str()}, *SoundState.currentDevice, module), 0);
  const double duration = KitModuleDuration(module);
  EXPECT_GT(duration, 90.0);  // minutes of music, not a jingle

  // Render offline, a second at a time, past the end of the song.
  constexpr int Rate = 22050;
  std::vector<int16_t> second(2 * Rate);
  std::vector<double> levels;
  int lastOrder = 0;
  bool wrapped = false;
  for (int s = 0; s < static_cast<int>(duration) + 5; ++s) {
    KitRender(module, Rate, 2, 16, reinterpret_cast<uint8_t*>(second.data()),
              second.size() * sizeof(int16_t));
    levels.push_back(Rms(second));
    const int order = KitModuleOrder(module);
    if (order < lastOrder) wrapped = true;
    lastOrder = order;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_LT(lastOrder, 2);
  for (std::size_t s = 0; s < levels.size(); ++s) {
    EXPECT_GT(levels[s], 300.0) << "second " << s;    // never falls silent
    EXPECT_LT(levels[s], 16000.0) << "second " << s;  // and is not driven into the rails
  }
  EXPECT_EQ(KitFreeModule(module, *SoundState.currentDevice), 0);
}

TEST_F(SoundPlaybackTest, DiskDriverCapturesWhatIsPlayed) {
  const std::string capture = dir_ + "/capture.raw";
  // Replaces the silent driver chosen in SetUp. The capture path has to be in the environment
  // before StartOutput opens the device.
  FreshSound("disk");
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  StartOutput();
  StartMusic();
  usleep(600 * 1000);  // past the quiet first beat
  StopModule(MusicModule);
  StopSound();
  AudioShutdown();  // the device, and with it the capture, is closed only at the very end
  unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream in(capture, std::ios::binary);
  std::vector<int16_t> samples;
  int16_t s = 0;
  while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
  // Also keeps Rms from dividing by zero when nothing was captured.
  ASSERT_GT(samples.size(), 4096u);
  EXPECT_GT(Rms(samples), 100.0);
}

}  // namespace
