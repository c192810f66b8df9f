// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/free_text_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/closing_sequence.h"
#include "form/state.h"
#include "input/console.h"
#include "platform/backend.h"
#include "platform/memory_console.h"
#include "presentation/screen.h"

namespace {

// Runs the free text page against an in-memory console, with keys and clicks scripted before the
// page starts, then checks the stored lines, the drawn cells and the key that ended the visit.
// Steps in a table become scripted input, and a typed "x" reveals where focus and cursor ended up.
// The last test puts a recording back-end around the in-memory one and notes the scene at each
// pause, so the order of painting and fading can be compared. The tests share global state such as
// FreeTextLines, ActiveBackend and Video, so each installs a fresh console and clears the
// application before scripting anything.
struct Step {
  enum { Key, Scan, Click } kind;
  int a = 0;
  int b = 0;
};
Step Key(int code) {
  return {Step::Key, code};
}
Step Scan(int code) {
  return {Step::Scan, code};
}
Step Click(int column, int row) {
  return {Step::Click, column, row};
}

struct MoveCase {
  const char* name;
  std::vector<Step> steps;  // then "x" is typed where the cursor is, and Page Up leaves
  int line;
  const char* text;  // that line afterwards
};

// Lines 1 and 2 hold "hello" and "hi there"; the rest are empty.
TEST(FreeTextPageTest, FocusAndCursorMoves) {
  const MoveCase cases[] = {
      {"starts at the end of line 1", {}, 1, "hellox"},
      {"Down keeps the column", {Scan(71), Scan(77), Scan(77), Scan(80)}, 2, "hix there"},
      {"Down onto a shorter line lands at its end", {Scan(80), Scan(79), Scan(80)}, 3, "x"},
      {"Up from a long line lands after the shorter one",
       {Scan(80), Scan(79), Scan(72)},
       1,
       "hellox"},
      {"Up keeps the column where it fits", {Scan(80), Scan(71), Scan(77), Scan(72)}, 1, "hxello"},
      {"Enter goes to the start of the next line", {Key(13)}, 2, "xhi there"},
      {"Tab goes to the end of the next line", {Key(9)}, 2, "hi therex"},
      {"Shift-Tab goes to the end of the previous line", {Key(13), Scan(15)}, 1, "hellox"},
      {"Up and Shift-Tab on line 1 stay", {Scan(71), Scan(72), Scan(15)}, 1, "xhello"},
      {"a click moves focus and cursor", {Click(5, 9)}, 2, "hix there"},
      {"a click past the end lands at the end", {Click(60, 9)}, 2, "hi therex"},
      {"a click outside the area does nothing",
       {Click(2, 9), Click(40, 23), Click(79, 8)},
       1,
       "hellox"},
      {"Escape and Page Down do nothing", {Key(27), Scan(81)}, 1, "hellox"},
  };
  for (const MoveCase& c : cases) {
    InstallMemoryConsole();
    MouseReset();
    MouseShow();
    ClearApplication();
    SelectedType = Coder;
    FreeTextLines[1] = "hello";
    FreeTextLines[2] = "hi there";
    for (const Step& s : c.steps) {
      if (s.kind == Step::Key) ScriptKey(static_cast<uint8_t>(s.a));
      if (s.kind == Step::Scan) ScriptExtended(static_cast<uint8_t>(s.a));
      if (s.kind == Step::Click) ScriptClick(s.a, s.b);
    }
    ScriptKey('x');
    ScriptExtended(73);
    RunFreeTextPage(SaveAndClose);
    EXPECT_TRUE(ScriptFinished()) << c.name;
    EXPECT_EQ(FreeTextLines[c.line], c.text) << c.name;
    EXPECT_EQ(LastKey, 73) << c.name;
  }
}

TEST(FreeTextPageTest, LastLineKeepsTheFocusOnDownEnterAndTab) {
  InstallMemoryConsole();
  ClearApplication();
  SelectedType = Artist;
  for (int i = 0; i < 14; ++i) ScriptExtended(80);
  ScriptText("ab");
  ScriptExtended(80);
  ScriptKey(13);
  ScriptKey(9);
  ScriptExtended(75);  // the cursor stayed where it was: between a and b after this
  ScriptKey('x');
  ScriptExtended(73);
  RunFreeTextPage(SaveAndClose);
  EXPECT_EQ(FreeTextLines[15], "axb");
  for (int i = 1; i < 15; ++i) EXPECT_EQ(FreeTextLines[i], "") << i;
}

TEST(FreeTextPageTest, LinesAreDrawnFromColumnThreeAndKeptAcrossVisits) {
  InstallMemoryConsole();
  ClearApplication();
  SelectedType = Composer;
  FreeTextLines[3] = "third";
  ScriptText("one");
  ScriptExtended(73);
  RunFreeTextPage(SaveAndClose);
  ScriptExtended(73);
  RunFreeTextPage(SaveAndClose);
  EXPECT_EQ(FreeTextLines[1], "one");
  EXPECT_EQ(FreeTextLines[3], "third");

  SetTextColor(15);
  DrawFreeTextLines();
  EXPECT_EQ(RowText(8, 3, 5), "one");
  EXPECT_EQ(RowText(10, 3, 7), "third");
  EXPECT_EQ(AttrAt(3, 10) & 0x0F, 7);
}

// What shows at each pause: the steps of one fade count once, seen at the first step.
struct Moment {
  uint32_t ms;
  int count;
  std::string scene;
  uint16_t cursorShape;
  bool operator==(const Moment&) const = default;
};

void PrintTo(const Moment& m, std::ostream* os) {
  *os << "{" << m.ms << "ms x" << m.count << " " << m.scene << " cursor " << std::hex
      << m.cursorShape << std::dec << "}";
}

// Tells the pages apart by one row of characters, ignoring attributes. An image cell takes two
// bytes, character first, so column 1 of row 24 is at (23 * 80 + 0) * 2 = 3680. The text lines end
// at row 22 and cannot disturb that row.
std::string Scene() {
  auto shows = [](const ScreenImage& image, int row) {
    for (int c = 1; c <= 80; ++c)
      if (CharAt(c, row) != image[((row - 1) * 80 + c - 1) * 2]) return false;
    return true;
  };
  if (shows(FreeTextScreen, 24)) return RowText(8, 3, 7) == "hello" ? "lines" : "free text bare";
  if (shows(CoderScreen, 1)) return RowText(3, 11, 13) == "Zed" ? "form" : "form bare";
  return "other";
}

class SceneRecorder final : public Backend {
 public:
  explicit SceneRecorder(Backend* inner) : inner_(inner) {}
  void Present() override { inner_->Present(); }
  void PollInput(int timeoutMs) override { inner_->PollInput(timeoutMs); }
  void Sleep(uint32_t ms) override {
    Moment now{ms, 1, Scene(), Video.cursorShape};
    // Only the latest moment can absorb a pause, so a scene that returns later gets its own entry
    // and the order is kept.
    if (!moments.empty() && moments.back().ms == now.ms && moments.back().scene == now.scene &&
        moments.back().cursorShape == now.cursorShape) {
      ++moments.back().count;
    } else {
      moments.push_back(now);
    }
    inner_->Sleep(ms);
  }
  uint64_t NowMs() override { return inner_->NowMs(); }
  std::vector<Moment> moments;

 private:
  Backend* inner_;
};

TEST(FreeTextPageTest, PagesArePaintedUnseenWithTheCursorHidden) {
  InstallMemoryConsole();
  ClearApplication();
  SelectedType = Coder;
  AnswerTable[1] = "Zed";
  FreeTextLines[1] = "hello";
  ScriptExtended(73);
  Backend* memory = ActiveBackend;
  SceneRecorder recorder(memory);
  ActiveBackend = &recorder;
  RunFreeTextPage(SaveAndClose);
  ActiveBackend = memory;

  constexpr uint16_t Hidden = 0x2000, Normal = 0x0E0F;
  const std::vector<Moment> expected = {
      {5, 64, "other", Hidden},  // out, whatever was there
      {5, 65, "lines", Hidden},  // the page and its lines, painted before it comes in
      {5, 64, "lines", Normal},  // Page Up: out again
      {5, 65, "form", Hidden},   // the form with its answers comes back
  };
  EXPECT_EQ(recorder.moments, expected);
  EXPECT_EQ(Video.cursorShape, Normal);
  EXPECT_EQ(LastKey, 73);
}

}  // namespace
