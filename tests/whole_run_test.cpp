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

  // Types into the field that has the focus, then Tab. The short fields drop keys that
  // were typed ahead of them, so give them a moment first.
  static void Field(const std::string& text) {
    ScriptWait(50);
    ScriptText(text);
    ScriptKey(9);
  }
};

struct TypeCase {
  AppType type;
  int downs;
  std::vector<std::string> section;  // answers of fields 18 upward
  const char* code;
};

TEST_F(WholeRunTest, EachTypeFromTitleToClosingScreen) {
  const TypeCase cases[] = {
      {Artist, 0, {"ten years", "ansi", "a week", "80x200", "y", "pascal"}, "ARTI"},
      {Coder, 1, {"yes", "asm, c", "plasma, scroll"}, "CODE"},
      {Composer, 2, {"since 1992", "techno", "two days", "n"}, "COMP"},
      {Courier, 3, {"sure", "daily", "Y", "basic"}, "COUR"},
  };
  for (const TypeCase& c : cases) {
    SetUp();
    for (int i = 0; i < c.downs; ++i) ScriptExtended(80);
    ScriptKey(13);
    const std::vector<std::string> common = {
        "Zed",    "ZD", "Someone Real", "(555)123-4567", "(555)7654321", "Oslo",
        "Norway", "19", "03",           "amiga 500",     "zyxel 19.2",   "zed@example.invalid",
        "none",   "Y",  "the \x84ngel", "555 1234",      "24h"};
    for (const std::string& answer : common) Field(answer);
    for (const std::string& answer : c.section) Field(answer);
    ScriptExtended(81);  // on to the free text
    ScriptText("I want in.");
    ScriptKey(13);
    ScriptText("Music \x86\x94.");
    ScriptExtended(31);  // Alt-S saves

    ASSERT_EQ(Run(), 0) << c.code;
    const std::string name = std::string("ZD-") + c.code + ".APP";
    ASSERT_TRUE(std::filesystem::exists(name)) << name;
    std::string file = ReadFileBytes(name);
    EXPECT_EQ(file, ComposeApplicationFile(CollectApplication()));
    for (std::size_t i = 0; i < common.size(); ++i)
      EXPECT_NE(file.find("\r\n A: " + common[i] + "\r\n"), std::string::npos) << common[i];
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
