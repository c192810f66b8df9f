// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "form/state.h"
#include "machine/key_codes.h"
#include "output/application_file.h"
#include "platform/memory_console.h"
#include "test_support.h"
#include "whole_run_answers.h"

namespace {

// A whole run from the title to the closing screen, on the in-memory console.
class WholeRunTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch;

  void SetUp() override {
    InstallMemoryConsole();
    QuietSoundEnvironment();
  }

  int Run(std::vector<std::string> arguments = {"appgen"}) {
    int code = RunApplication(std::move(arguments));
    EXPECT_TRUE(ScriptFinished()) << ScriptStepsLeft() << " script steps left";
    return code;
  }
};

TEST_F(WholeRunTest, EachTypeFromTitleToClosingScreen) {
  for (const TypeCase& c : WholeRunCases()) {
    SetUp();
    ScriptSteps(WholeRunSteps(c));

    ASSERT_EQ(Run(), 0) << c.code;
    const std::string name = std::string("ZD-") + c.code + ".APP";
    ASSERT_TRUE(std::filesystem::exists(name)) << name;
    std::string file = ReadFileBytes(name);
    EXPECT_EQ(file, ComposeApplicationFile(CollectApplication()));
    for (const std::string& answer : WholeRunCommonAnswers())
      EXPECT_NE(file.find("\r\n A: " + answer + "\r\n"), std::string::npos) << answer;
    EXPECT_NE(file.find("\r\n  I want in.\r\n  Music \x86\x94.\r\n"), std::string::npos);
    // The closing screen is left on display with both names filled in.
    EXPECT_EQ(RowText(17, 13, 21), std::string("ZD-") + c.code + ".a");
    EXPECT_EQ(Video.cursorRow, 24);
    EXPECT_EQ(Video.cursorShape, 0x0E0F);
    std::filesystem::remove(name);
  }
}

TEST_F(WholeRunTest, EscapeOnTheMenuEndsOnABlankScreenWithThePaletteBack) {
  ScriptKey(27);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(AttrAt(40, 12), 0x07);
  EXPECT_EQ(Video.dac, StandardDac());
  EXPECT_EQ(Video.cursorShape, 0x0E0F);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST_F(WholeRunTest, EscapeOnTheFormReturnsToTheMenuWithNothingWritten) {
  ScriptExtended(80);
  ScriptKey(13);
  ScriptText("abc");
  ScriptKey(27);  // back to the menu
  ScriptKey(27);  // and out
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(SelectedType, Coder);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// A save that fails keeps the application: the error line, a key, the free text again with
// every line, and then either a save that works or a run that ends with the error number.
TEST_F(WholeRunTest, AFailedSaveComesBackToTheFreeTextAndKeepsItsErrorNumber) {
  const TypeCase& coder = WholeRunCases()[1];
  const std::string name = "ZD-CODE.APP";
  struct Case {
    const char* what;
    bool putRight;       // the directory in the way is removed before Alt-S again
    bool failAgainFull;  // the second Alt-S meets a file size limit instead
    int exitCode;
  } cases[] = {
      {"saved on the retry", true, false, 0},
      {"given up on the menu", false, false, EISDIR},
      {"failed twice, then given up", true, true, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::filesystem::create_directory(name);
    std::optional<FileSizeLimit> limit;
    std::vector<std::string> errorLines;
    std::vector<std::string> pageRows;
    auto readError = [&] { errorLines.push_back(RowText(1)); };
    // The lines, and the cursor where Alt-S left it: after the second line's text.
    auto readPage = [&] {
      pageRows.push_back(RowText(8, 3, 12) + "|" + RowText(9, 3, 12) + "|" +
                         std::to_string(Video.cursorColumn) + "," +
                         std::to_string(Video.cursorRow));
    };

    ScriptSteps(WholeRunSteps(coder));  // ends with Alt-S
    ScriptWait(1000);                   // past the fade: the error line is up
    ScriptAction(readError);
    ScriptKey(KeyEnter);
    ScriptWait(1000);  // past the page's fade
    ScriptAction(readPage);
    if (c.putRight) {
      ScriptAction([&] {
        std::filesystem::remove(name);
        if (c.failAgainFull) limit.emplace(64);
      });
      ScriptExtended(ScanAltS);
    }
    if (c.exitCode != 0) {
      if (c.putRight) {
        ScriptWait(1000);
        ScriptAction(readError);
        ScriptAction([&] { limit.reset(); });
        ScriptKey(KeyEnter);
      }
      ScriptExtended(ScanPageUp);  // back to the form,
      ScriptKey(KeyEscape);        // the menu,
      ScriptKey(KeyEscape);        // and out
    }

    EXPECT_EQ(Run(), c.exitCode);
    ASSERT_GE(errorLines.size(), 1u);
    EXPECT_EQ(errorLines[0].rfind("I/O error " + std::to_string(EISDIR) + ": ", 0), 0u)
        << errorLines[0];
    EXPECT_NE(errorLines[0].find("(" + name + ")"), std::string::npos) << errorLines[0];
    if (c.failAgainFull) {
      ASSERT_EQ(errorLines.size(), 2u);
      EXPECT_EQ(errorLines[1].rfind("I/O error " + std::to_string(EFBIG) + ": ", 0), 0u)
          << errorLines[1];
    }
    ASSERT_EQ(pageRows.size(), 1u);
    EXPECT_EQ(pageRows[0], "I want in.|Music \x86\x94. |12,9");
    if (c.exitCode == 0) {
      EXPECT_EQ(ReadFileBytes(name), ComposeApplicationFile(CollectApplication()));
      EXPECT_EQ(RowText(17, 13, 23), name.substr(0, 7) + ".app");  // the closing screen
      std::filesystem::remove(name);
    } else {
      // Nothing half-written is left: only what stood in the way.
      EXPECT_EQ(std::filesystem::is_directory(name), !c.putRight);
      std::filesystem::remove(name);
      EXPECT_EQ(RowText(1), std::string(80, ' '));
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  }
}

}  // namespace
