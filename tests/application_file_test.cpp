// SPDX-License-Identifier: GPL-2.0-or-later
#include "output/application_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "flow/closing_sequence.h"
#include "form/state.h"
#include "machine/key_codes.h"
#include "machine/program_end.h"
#include "platform/memory_console.h"
#include "test_support.h"

namespace {

// Takes ints because values such as 0xDA do not fit a signed char, and a braced list of char would
// reject them as narrowing. The cast keeps the byte pattern.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

const std::string Spaces14(14, ' ');
const std::string Top =
    Bytes({0xDA, 0x20, 0xC4, 0x20, 0x20, 0xFA, 0xFA, 0xFA, 0x20, 0xFA, 0xFA, 0x20, 0x20,
           0xFA, 0xC4, 0xC4, 0x20, 0xC4, 0x20, 0xC4, 0xFA, 0xC4, 0xFA, 0x20, 0xFA, 0xC4,
           0xC4, 0xFA, 0xFA, 0x20, 0xC4, 0xC4, 0x20, 0xC4, 0xFA, 0xFA, 0x20, 0xC4, 0xC4,
           0x20, 0xC4, 0x20, 0xC4, 0xFA, 0xFA, 0xC4, 0x20, 0xC4, 0xBF});
const std::string Middle =
    Bytes({0xC3, 0xC4, 0xC4, 0xFA, 0xFA, 0x20, 0xFA, 0xC4, 0x20, 0xC4, 0xC4, 0xFA, 0x20,
           0xFA, 0xFA, 0xFA, 0x20, 0xC4, 0x20, 0xC4, 0xFA, 0xC4, 0x20, 0x20, 0xFA, 0xC4,
           0xFA, 0x20, 0xFA, 0xC4, 0x20, 0xFA, 0xFA, 0xC4, 0xFA, 0x20, 0xFA, 0xC4, 0xC4,
           0xFA, 0x20, 0xC4, 0xC4, 0xC4, 0xFA, 0xC4, 0xFA, 0xC4, 0xB4});

// Only the two end bytes differ from Top, so an edit to Top's pattern changes both borders.
std::string BottomLine() {
  std::string b = Top;
  b.front() = static_cast<char>(0xC0);
  b.back() = static_cast<char>(0xD9);
  return b;
}

// Treats CR LF as a terminator, not a separator: "a\r\n\r\nb" gives "a", "" and "b<no line end>",
// while a file ending in CR LF gets no extra empty entry. The marker makes an unterminated last
// line fail the comparison, and a lone LF stays inside its line and fails it too.
std::vector<std::string> SplitLines(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(file.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class ApplicationFileTest : public ::testing::Test {
 protected:
  // The console and the form's answers are globals that outlive a test. Tests that loop over
  // several cases repeat both calls themselves, since SetUp runs once per test.
  void SetUp() override {
    InstallMemoryConsole();
    ClearApplication();
  }
};

// The whole file for one application, line by line as it must come out.
TEST_F(ApplicationFileTest, CoderWithBbsMatchesTheLayoutByteForByte) {
  SelectedType = Coder;
  // Every answer is different, so two swapped or repeated blocks would show. Index 0 is unused:
  // field numbers start at 1.
  for (int f = 1; f <= 20; ++f) AnswerTable[f] = "a" + std::to_string(f);
  // Field 2 also supplies the front of the file name, which is why the base name checked at the
  // end is XY-CODE.
  AnswerTable[2] = "XY";
  // Lets the three BBS blocks, fields 15 to 17, into the file; without it the expected list would
  // be nine lines shorter.
  AnswerTable[14] = "Y";
  FreeTextLines[1] = "hello \x86\x84\x94";
  FreeTextLines[15] = "last";

  std::vector<std::string> expected = {
      "",
      Spaces14 + Top,
      Spaces14 + "\xB3  kELVITAR aPPLiFiCATiON gENERAT0R`s dATAfILE  \xB3",
      Spaces14 + Middle,
      Spaces14 + "\xB3" + "             cODER aPPLiFiCATi0N               " + "\xB3",
      Spaces14 + BottomLine(),
      "",
      "",
      ""};
  // The empty entry at index 0 keeps the index equal to the field number.
  const char* questions[] = {"",
                             "hANDLE?",
                             "aBBREVAT.?",
                             "rEAL nAME?",
                             "vOiCE pHONE?",
                             "dATA pHONE?",
                             "cITY, (sTATE)?",
                             "cOUNTRY?",
                             "aGE?",
                             "yEARS oF bBSing?",
                             "cOMPUTER tYPE?",
                             "mODEM tYPE?",
                             "yOUR e-mAIL aND/oR bBS wHERE yOU cAN bE cONTACTED?",
                             "oTHER cOOL gROUPS yOU hAVE bEEN/aRE iN?",
                             "dO yOU rUN bBS?",
                             "bBS nAME?",
                             "bBS nUMBER?",
                             "oTHER bBS iNfO?",
                             "dO yOU cODE wITH pPLC?",
                             "aLL lANGUAGES yOU cAN cODE wITH?",
                             "tYPES oF eFFECTS yOU cAN cODE?"};
  for (int f = 1; f <= 20; ++f) {
    expected.push_back(std::string(" Q: ") + questions[f]);
    expected.push_back(" A: " + AnswerTable[f]);
    expected.push_back("");
  }
  expected.insert(
      expected.end(),
      {"", "", " nOW tELL uS:", " 1. wHY yOU wANNA jOIN kVT", " 2. wHAT cAN yOU gIVE tO uS",
       " 3. wHAT yOU tHINK kVT cAN gIVE tO yOU", " 4. rEFERENCES iF aNY", ""});
  expected.push_back("  hello \x86\x84\x94");
  for (int i = 2; i <= 14; ++i) expected.push_back("  ");
  expected.push_back("  last");

  std::string file = ComposeApplicationFile(CollectApplication());
  EXPECT_EQ(SplitLines(file), expected);
  // Guards the expected list itself: 9 banner lines, 20 blocks of 3 lines, 8 lines of closing
  // questions and 15 free text lines make 92.
  EXPECT_EQ(expected.size(), 92u);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(expected[i].size(), 63u) << "banner line " << i;
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  EXPECT_EQ(ApplicationBaseName(CollectApplication()), "XY-CODE");
}

// One combination of the two Y/N answers that decide which blocks are written. The line counts,
// the answers and the follow-up question check are all derived from the fields list.
struct GatingCase {
  AppType type;
  const char* bbs;          // answer of field 14
  const char* yesNo;        // answer of the section's Y/N field
  std::vector<int> fields;  // blocks expected, in order
  const char* title;
};

TEST_F(ApplicationFileTest, GatedBlocksFollowTheirYesNoAnswers) {
  std::vector<int> common14 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  // Builds the expected order: fields 1 to 14 in every case, then 15 to 17 if the BBS answer is
  // yes, then the section's own fields.
  auto with = [&](std::vector<int> tail, bool bbs) {
    std::vector<int> all = common14;
    if (bbs) all.insert(all.end(), {15, 16, 17});
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const std::string artist = "             aRTiST aPPLiFiCATi0N              ";
  const std::string composer = "           cOMPoSER aPPLiFiCATi0N              ";
  const std::string courier = "            cOURiER aPPLiFiCATi0N              ";
  // Only a lone y, in either case, counts as yes: "Y " with a trailing blank, "YES" and an empty
  // answer all leave the gated blocks out. A yes in the section's own field adds one more block:
  // 23 for Artist, 22 for Composer, 21 for Courier.
  const GatingCase cases[] = {
      {Artist, "N", "N", with({18, 19, 20, 21, 22}, false), artist.c_str()},
      {Artist, "y", "y", with({18, 19, 20, 21, 22, 23}, true), artist.c_str()},
      {Artist, "Y ", "YES", with({18, 19, 20, 21, 22}, false), artist.c_str()},
      {Artist, "", "", with({18, 19, 20, 21, 22}, false), artist.c_str()},
      {Composer, "N", "Y", with({18, 19, 20, 21, 22}, false), composer.c_str()},
      {Composer, "Y", "N", with({18, 19, 20, 21}, true), composer.c_str()},
      {Courier, "N", "Y", with({18, 19, 20, 21}, false), courier.c_str()},
      {Courier, "N", "n", with({18, 19, 20}, false), courier.c_str()},
  };
  for (const GatingCase& c : cases) {
    ClearApplication();
    SelectedType = c.type;
    // Fills every field, including those that must stay out, so a block written by mistake brings
    // a recognisable answer with it. The two Y/N answers have to be set after this loop, or it
    // would overwrite them.
    for (int f = 1; f <= MaxFieldNumber; ++f) AnswerTable[f] = "ans" + std::to_string(f);
    AnswerTable[14] = c.bbs;
    AnswerTable[Sections[c.type].yesNoField] = c.yesNo;
    std::vector<std::string> lines = SplitLines(ComposeApplicationFile(CollectApplication()));

    std::vector<std::string> expectedAnswers;
    // Reads the table after the overrides, so the Y/N fields are expected exactly as typed,
    // trailing blank included.
    for (int f : c.fields) expectedAnswers.push_back(" A: " + AnswerTable[f]);
    std::vector<std::string> answers;
    for (const std::string& line : lines)
      if (line.rfind(" A: ", 0) == 0) answers.push_back(line);
    EXPECT_EQ(answers, expectedAnswers)
        << "type " << int(c.type) << " bbs '" << c.bbs << "' yn '" << c.yesNo << "'";
    const std::size_t bbsBlocks = std::count(c.fields.begin(), c.fields.end(), 15) ? 3 : 0;
    const std::size_t sectionBlocks = c.fields.size() - 14 - bbsBlocks;
    // 74 is the length with the 14 common blocks alone: 9 + 14 * 3 + 8 + 15. Artist with both
    // answers yes has 23 fields, so 3 BBS and 6 section blocks, giving 74 + 9 + 18 = 101 lines.
    EXPECT_EQ(lines.size(), 74 + 3 * bbsBlocks + 3 * sectionBlocks);
    EXPECT_EQ(lines[4], Spaces14 + "\xB3" + c.title + "\xB3");
    // The follow-up block's question is the section's own text.
    if (c.type == Courier && c.fields.back() == 21) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), " Q: wHICH lANGUAGES yOU cAN dEAL wITH?"),
                lines.end());
    }
  }
}

TEST_F(ApplicationFileTest, LongAnswersAreCutToTheLineLimit) {
  SelectedType = Coder;
  AnswerTable[1] = std::string(255, 'x');
  std::vector<std::string> lines = SplitLines(ComposeApplicationFile(CollectApplication()));
  EXPECT_EQ(lines[10], " A: " + std::string(251, 'x'));
}

class ApplicationFileOnDiskTest : public ApplicationFileTest {
 protected:
  // The tests write under relative names and then list scratch.path(), so they depend on this
  // object making its directory the current one.
  ScratchDirectory scratch;

  // The exit code of a save that ends the run, or the error number of one that failed and
  // came back after its key.
  int Save() {
    FailedSaveError = 0;
    ScriptKey(KeyEnter);  // read the error line
    try {
      SaveAndClose(CollectApplication());
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    EXPECT_TRUE(ScriptFinished()) << "came back without waiting for a key";
    EXPECT_NE(FailedSaveError, 0);
    return FailedSaveError;
  }
};

TEST_F(ApplicationFileOnDiskTest, SavingReplacesAnOlderFileAndShowsTheNames) {
  SelectedType = Artist;
  AnswerTable[2] = "";
  { std::ofstream("-ARTI.APP") << std::string(20000, 'z'); }
  // An empty abbreviation is allowed and leaves the name starting with the hyphen.
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(ReadFileBytes("-ARTI.APP"), ComposeApplicationFile(CollectApplication()));
  EXPECT_EQ(RowText(17, 13, 21), "-ARTI.app");
  EXPECT_EQ(RowText(18, 31, 43), "-ARTI.zip/arj");
  // AttrAt takes the column first, RowText the row. The mask drops the background and leaves the
  // text colour.
  EXPECT_EQ(AttrAt(13, 17) & 0x0F, 15);
  EXPECT_EQ(Video.cursorRow, 24);
  EXPECT_EQ(Video.cursorColumn, 1);
  EXPECT_EQ(Video.cursorShape, 0x0E0F);
}

TEST_F(ApplicationFileOnDiskTest, CodePageLettersInTheNameAreUtf8OnDisk) {
  SelectedType = Composer;
  // The literal is split because a hex escape takes in every hex digit that follows, so "\x84B"
  // would be read as one oversized escape. The same holds for the names below.
  AnswerTable[2] =
      "\x84"
      "B";
  EXPECT_EQ(Save(), 0);
  EXPECT_TRUE(
      std::filesystem::exists("\xC3\xA4"
                              "B-COMP.APP"));
  EXPECT_EQ(RowText(17, 13, 23),
            "\x84"
            "B-COMP.app");  // the screen shows the code page's own
}

TEST_F(ApplicationFileOnDiskTest, FileFailuresShowTheErrorNumberAndKeepIt) {
  struct Case {
    const char* abbreviation;
    const char* obstacle;  // a directory created where the file should go
    int exitCode;
  } cases[] = {
      {"XY", "XY-CODE.APP", EISDIR},
      {"a/", nullptr, EINVAL},  // would reach outside the current directory
      {"/", nullptr, EINVAL},
  };
  for (const Case& c : cases) {
    // A fresh console per case, or the previous case's error line and keys would still be there.
    InstallMemoryConsole();
    ClearApplication();
    SelectedType = Coder;
    AnswerTable[2] = c.abbreviation;
    if (c.obstacle) std::filesystem::create_directory(c.obstacle);
    EXPECT_EQ(Save(), c.exitCode) << c.abbreviation;
    EXPECT_NE(RowText(1).find("I/O error " + std::to_string(c.exitCode)), std::string::npos)
        << RowText(1);
    EXPECT_EQ(RowText(2), std::string(80, ' '));  // one line only
    if (c.obstacle) std::filesystem::remove(c.obstacle);
    // The obstacle is gone by now, so anything found here is something the failed save left
    // behind, such as a partly written file.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << c.abbreviation;
  }
  EXPECT_FALSE(std::filesystem::exists("/-CODE.APP"));
}

// Sorted because directory iteration has no defined order. Names starting with a dot are listed as
// well, so a hidden leftover would be seen.
std::vector<std::string> DirectoryNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ApplicationFileOnDiskTest, AFailedWriteLeavesTheOlderFileWholeAndNothingOpen) {
  // The listing itself holds a descriptor while it counts, but it does so both times, so the two
  // counts can still be compared.
  auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  SelectedType = Coder;
  AnswerTable[2] = "XY";
  const std::string older = "the older application\r\n";
  { std::ofstream("XY-CODE.APP", std::ios::binary) << older; }
  const auto before = openFiles();
  int exitCode = -1;
  {
    // 64 bytes is less than the banner alone, so the write must fail partway. The inner block
    // confines the limit to the save.
    FileSizeLimit limit(64);
    exitCode = Save();
  }
  EXPECT_EQ(exitCode, EFBIG);
  EXPECT_NE(RowText(1).find("I/O error " + std::to_string(EFBIG)), std::string::npos) << RowText(1);
  EXPECT_NE(RowText(1).find("XY-CODE.APP"), std::string::npos) << RowText(1);
  EXPECT_EQ(ReadFileBytes("XY-CODE.APP"), older);
  EXPECT_EQ(DirectoryNames(scratch.path()), std::vector<std::string>{"XY-CODE.APP"});
  EXPECT_EQ(openFiles(), before);
}

// Whatever stands under the file's name is replaced by the file itself; nothing it points to
// is written, and nothing makes the save wait.
TEST_F(ApplicationFileOnDiskTest, ALinkOrPipeUnderTheNameIsReplacedNotWrittenThrough) {
  struct Case {
    const char* what;
    bool linkTargetExists;  // for the links: an outside file, or a link to nothing
    bool fifo;
  } cases[] = {
      {"link to a file elsewhere", true, false},
      {"dangling link", false, false},
      {"named pipe", false, true},
  };
  // The link's target sits in a subdirectory, so the listing at the end of each case should show
  // that directory and nothing else.
  std::filesystem::create_directory(scratch.path() / "elsewhere");
  const std::filesystem::path outside = scratch.path() / "elsewhere" / "target";
  for (const Case& c : cases) {
    InstallMemoryConsole();
    ClearApplication();
    SelectedType = Coder;
    AnswerTable[2] = "XY";
    std::filesystem::remove(outside);
    if (c.linkTargetExists) std::ofstream(outside) << "not yours";
    if (c.fifo) {
      // Opening a pipe for writing waits until a reader appears, so a save that opened this name
      // directly could hang the test.
      ASSERT_EQ(mkfifo("XY-CODE.APP", 0666), 0);
    } else {
      std::filesystem::create_symlink(outside, "XY-CODE.APP");
    }
    EXPECT_EQ(Save(), 0) << c.what;
    // symlink_status looks at the name itself; plain status would follow a surviving link and
    // report its target.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("XY-CODE.APP")))
        << c.what;
    EXPECT_EQ(ReadFileBytes("XY-CODE.APP"), ComposeApplicationFile(CollectApplication())) << c.what;
    // For the dangling link this also proves that the save did not create the missing target.
    EXPECT_EQ(std::filesystem::exists(outside), c.linkTargetExists) << c.what;
    if (c.linkTargetExists) {
      EXPECT_EQ(ReadFileBytes(outside), "not yours");
    }
    std::filesystem::remove("XY-CODE.APP");
    EXPECT_EQ(DirectoryNames(scratch.path()), std::vector<std::string>{"elsewhere"}) << c.what;
  }
}

TEST_F(ApplicationFileOnDiskTest, TheFileKeepsAnOlderFilesPermissions) {
  // The mask belongs to the whole process, so it is fixed here for predictable modes and put back
  // at the end. 0666 less 022 gives 0644, and 0664 would also shrink to 0644 if the save relied on
  // the mask alone.
  const mode_t previousMask = umask(022);
  struct Case {
    int olderMode;  // -1: no older file
    int expectedMode;
  } cases[] = {
      {-1, 0644},  // 0666 less the umask, as any new file
      {0600, 0600},
      {0664, 0664},
  };
  for (const Case& c : cases) {
    InstallMemoryConsole();
    ClearApplication();
    SelectedType = Artist;
    AnswerTable[2] = "XY";
    if (c.olderMode >= 0) {
      std::ofstream("XY-ARTI.APP") << "older";
      // Sets the mode explicitly, because the stream's own creation mode has already been cut by
      // the umask.
      ASSERT_EQ(chmod("XY-ARTI.APP", c.olderMode), 0);
    }
    EXPECT_EQ(Save(), 0);
    struct stat saved;
    ASSERT_EQ(stat("XY-ARTI.APP", &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, static_cast<mode_t>(c.expectedMode)) << std::oct << c.olderMode;
    std::filesystem::remove("XY-ARTI.APP");
  }
  umask(previousMask);
}

// Where the file may not be replaced, the older one stays as it was and the save fails.
TEST_F(ApplicationFileOnDiskTest, WhereTheFileMayNotBeReplacedTheOlderOneStays) {
  struct Case {
    const char* what;
    int fileMode;
    int directoryMode;
  } cases[] = {
      {"read-only older file", 0444, 0755},
      {"directory that takes no new file", 0644, 0555},
  };
  // Root passes over permission bits, so the save has to run as another user for these modes to
  // have any effect.
  const uid_t user = UnprivilegedUser();
  for (const Case& c : cases) {
    InstallMemoryConsole();
    ClearApplication();
    SelectedType = Artist;
    AnswerTable[2] = "XY";
    { std::ofstream("XY-ARTI.APP") << "kept"; }
    // A group of -1 leaves the group unchanged. The user owns both file and directory, so the mode
    // bits alone decide the outcome.
    ASSERT_EQ(chown("XY-ARTI.APP", user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown(".", user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod("XY-ARTI.APP", c.fileMode), 0);
    // With 0755 the user could still rename a new file over the read-only one, since that needs
    // write permission only on the directory. The first case therefore requires the save to
    // respect the older file's own mode.
    ASSERT_EQ(chmod(".", c.directoryMode), 0);
    EXPECT_EQ(AsUnprivilegedUser([this] { return Save(); }), EACCES) << c.what;
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(ReadFileBytes("XY-ARTI.APP"), "kept") << c.what;
    EXPECT_EQ(DirectoryNames(scratch.path()), std::vector<std::string>{"XY-ARTI.APP"}) << c.what;
    std::filesystem::remove("XY-ARTI.APP");
  }
}

}  // namespace
