// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "form/state.h"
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

}  // namespace
