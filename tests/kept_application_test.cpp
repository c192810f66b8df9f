// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/kept_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "form/state.h"
#include "input/editors.h"
#include "machine/key_codes.h"
#include "platform/memory_console.h"
#include "test_support.h"
#include "whole_run_answers.h"

namespace {

constexpr int ClosedFromOutside = 129;     // what a hang-up ends the run with
constexpr uint32_t PastTheStartMs = 8000;  // the title, the music's start, the form's fade
constexpr uint32_t LastKeyTakenMs = 200;

void FillCoderApplication() {
  ClearApplication();
  SelectedType = Coder;
  AnswerTable[1] = "Zed";
  AnswerTable[14] = "Y";
  AnswerTable[15] = "the \x84ngel";  // code page 437 survives
  AnswerTable[MaxFieldNumber] = std::string(ShortTextLimit, 'x');
  FreeTextLines[2] = "Music \x86\x94.";
  FreeTextInFocus = true;
  CurrentField = 15;
  CurrentLine = 2;
  LineColumns[2] = 4;
}

TEST(KeptApplicationTest, ComesBackWhole) {
  FillCoderApplication();
  const std::string kept = KeepApplication();
  const auto answers = AnswerTable;
  const auto lines = FreeTextLines;
  ClearApplication();
  SelectedType = 0;
  KeptFocus focus;
  ASSERT_TRUE(RestoreApplication(kept, focus));
  EXPECT_EQ(SelectedType, Coder);
  EXPECT_EQ(AnswerTable, answers);
  EXPECT_EQ(FreeTextLines, lines);
  EXPECT_TRUE(focus.onFreeText);
  EXPECT_EQ(focus.field, 15);
  EXPECT_EQ(focus.line, 2);
  EXPECT_EQ(focus.column, 4);
}

TEST(KeptApplicationTest, FocusIsPutRight) {
  // The free text's "end of the line" comes back as the column after its end; a field that a
  // changed Y/N answer turned off gives the focus back to the first field.
  FillCoderApplication();
  LineColumns[2] = 255;
  AnswerTable[14] = "N";
  KeptFocus focus;
  ASSERT_TRUE(RestoreApplication(KeepApplication(), focus));
  EXPECT_EQ(focus.column, FreeTextLines[2].size() + 1);
  EXPECT_EQ(focus.field, 1);
}

TEST(KeptApplicationTest, AnythingElseLeavesTheApplicationAlone) {
  FillCoderApplication();
  const std::string kept = KeepApplication();
  const std::string head = "appgen-kept-1 2 1 15 2 4";
  ASSERT_EQ(kept.substr(0, head.size()), head);
  const std::string rest = kept.substr(head.size());
  const std::vector<std::string> cases = {
      "",
      "appgen-kept-0" + kept.substr(13),  // another layout
      "appgen-kept-1 9 1 15 2 4" + rest,  // no such type
      "appgen-kept-1 2 2 15 2 4" + rest,  // no such page
      "appgen-kept-1 2 1 40 2 4" + rest,  // a field the coder's form lacks
      "appgen-kept-1 2 1 15 16 4" + rest,
      "appgen-kept-1 2 1 15 2 -4" + rest,
      kept + " -",                            // a text too many
      kept.substr(0, kept.rfind(' ')),        // one too few
      kept.substr(0, kept.size() - 1),        // half a byte
      kept.substr(0, kept.size() - 2) + "zz"  // not hex
  };
  ClearApplication();
  AnswerTable[1] = "untouched";
  SelectedType = Artist;
  for (const std::string& text : cases) {
    KeptFocus focus;
    focus.field = 7;
    EXPECT_FALSE(RestoreApplication(text, focus)) << text.substr(0, 40);
    EXPECT_EQ(focus.field, 7);
    EXPECT_EQ(AnswerTable[1], "untouched");
    EXPECT_EQ(SelectedType, Artist);
  }
  // A free-text line longer than the page holds.
  FreeTextLines[3] = std::string(FreeLineLimit + 1, 'y');
  KeptFocus focus;
  EXPECT_FALSE(RestoreApplication(KeepApplication(), focus));
}

// Whole runs, the first thrown away from outside in the middle of its application.
class ThrownAwayRunTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch;

  void SetUp() override {
    InstallMemoryConsole();
    QuietSoundEnvironment();
  }

  // Runs the steps, then ends the run as a closed tab would once the last key is taken:
  // what it kept.
  std::string ThrowAway(const std::vector<InputStep>& steps) {
    ScriptSteps(steps);
    ScriptWait(LastKeyTakenMs);
    ScriptAction([] {});
    ScriptEndWhen(ClosedFromOutside, [] { return ScriptFinished(); });
    EXPECT_EQ(RunApplication({"appgen"}), ClosedFromOutside);
    EXPECT_FALSE(ApplicationWasRestored());
    return LastKeptApplication();
  }
};

TEST_F(ThrownAwayRunTest, OnTheFreeTextTheNextRunSavesWhatAnUnbrokenRunSaves) {
  const TypeCase& coder = WholeRunCases()[1];
  std::vector<InputStep> steps = WholeRunSteps(coder);
  steps.pop_back();  // no Alt-S: the run is thrown away on the free text
  const std::string kept = ThrowAway(steps);
  ASSERT_FALSE(kept.empty());
  const std::string name = "ZD-CODE.APP";
  ASSERT_FALSE(std::filesystem::exists(name));

  SetUp();
  SetKeptApplication(kept);
  ScriptWait(PastTheStartMs);
  ScriptText("!");  // where the cursor was: after the second line
  ScriptExtended(ScanAltS);
  ASSERT_EQ(RunApplication({"appgen"}), 0);
  EXPECT_TRUE(ScriptFinished());
  EXPECT_TRUE(ApplicationWasRestored());
  const std::string file = ReadFileBytes(name);
  EXPECT_NE(file.find("\r\n  I want in.\r\n  Music \x86\x94.!\r\n"), std::string::npos) << file;
  for (const std::string& answer : WholeRunCommonAnswers())
    EXPECT_NE(file.find("\r\n A: " + answer + "\r\n"), std::string::npos) << answer;
}

TEST_F(ThrownAwayRunTest, OnTheFormTheNextRunIsInTheSameField) {
  const std::string kept = ThrowAway(
      {Scan(ScanDown), Key(KeyEnter), Wait(50), Text("Zed"), Key(KeyTab), Wait(50), Text("Z")});
  SetUp();
  SetKeptApplication(kept);
  ScriptWait(PastTheStartMs);
  ScriptText("D");  // the abbreviation's second letter
  ScriptKey(KeyTab);
  ScriptWait(50);
  ScriptText("Someone");
  ScriptKey(KeyEscape);  // back to the menu
  ScriptKey(KeyEscape);  // and out
  ASSERT_EQ(RunApplication({"appgen"}), 0);
  EXPECT_TRUE(ApplicationWasRestored());
  EXPECT_EQ(SelectedType, Coder);
  EXPECT_EQ(AnswerTable[1], "Zed");
  EXPECT_EQ(AnswerTable[2], "ZD");
  EXPECT_EQ(AnswerTable[3], "Someone");
}

TEST_F(ThrownAwayRunTest, NothingIsKeptBeforeTheFirstKey) {
  EXPECT_EQ(ThrowAway({Scan(ScanDown), Key(KeyEnter), Wait(1000)}), "");
}

}  // namespace
