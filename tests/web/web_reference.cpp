// SPDX-License-Identifier: GPL-2.0-or-later
// What the browser page and the window must come to, worked out by the same program on the
// in-memory console: the keys and clicks of the page's whole run, the file that run writes,
// and the frames the pixel renderer makes of given screens.
//
//   web_reference steps RUN      a run's keys and clicks, one JSON step a line: RUN is
//                                "application" (the page's whole run), "coder" (the
//                                coder's whole run, keys only), "io-error" (an
//                                abbreviation with "/" saved) or "dot-name" (one that
//                                starts with ".", saved), "terminal" (the page's whole run
//                                with every answer edited, as the real terminals type it)
//   web_reference file DIR [RUN] runs the whole run (or RUN) in DIR and prints the name of
//                                the file it saved
//   web_reference frame NAME OUT writes OUT.on.rgba and OUT.off.rgba (the cursor blinked on
//                                and off) and prints the exit code when the run ended: NAME
//                                is "menu" (the title with the menu, waiting), "menu-down"
//                                (the same after Down), "escape" (the last screen after Esc
//                                on the menu), "application", "coder" or "io-error" (the
//                                last screen of that run)
//   web_reference frame NAME OUT COLUMN ROW
//                                the same with the mouse pointer left on that cell, as the
//                                host's pointer was
//   web_reference cells menu     the menu screen once it waits: 25 rows of 80 cells, each
//                                its character and attribute in hex, then the 16 text
//                                colours as 8-bit "r g b"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "form/state.h"
#include "machine/cp437.h"
#include "machine/vga_text.h"
#include "platform/memory_console.h"
#include "test_support.h"
#include "whole_run_answers.h"

namespace {

constexpr AppType PageRunType = Composer;
constexpr uint64_t MenuIdleMs = 2000;

// The composer's whole run, with a detour by mouse: after the abbreviation, a click on the
// handle adds a letter there, and a click on the real name carries on where Tab would have.
std::vector<InputStep> PageRunSteps() {
  const TypeCase* chosen = nullptr;
  for (const TypeCase& c : WholeRunCases())
    if (c.type == PageRunType) chosen = &c;
  std::vector<InputStep> steps = WholeRunSteps(*chosen);
  const std::size_t afterAbbreviation = static_cast<std::size_t>(chosen->downs) + 1 + 2 * 3;
  const FieldLayout handle = CommonLayout[1];
  const FieldLayout realName = CommonLayout[3];
  const std::vector<InputStep> detour = {Click(handle.column + 5, handle.row), Wait(50), Text("x"),
                                         Click(realName.column + 1, realName.row)};
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(afterAbbreviation), detour.begin(),
               detour.end());
  return steps;
}

// The page's run with every answer edited: a letter taken back with Backspace and typed again (a
// Y/N field answered the other way first), and on the free text Home, Delete, Left, Right
// and End. Each terminal sends these keys its own way; the file must not tell.
std::vector<InputStep> EditedRunSteps() {
  std::vector<InputStep> steps;
  bool freeText = false;
  for (const InputStep& step : PageRunSteps()) {
    if (step.kind == InputStep::Scan && step.a == ScanPageDown) freeText = true;
    if (step.kind != InputStep::Text || step.text.empty()) {
      steps.push_back(step);
      continue;
    }
    if (freeText) {
      // "I want in." comes as "want in.", then "I " in front, a stray letter deleted.
      const std::string& line = step.text;
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) {
        steps.push_back(step);
        continue;
      }
      for (const InputStep& edit :
           {Text(line.substr(space + 1)), Scan(ScanHome), Text("q"), Scan(ScanLeft),
            Scan(ScanDelete), Text(line.substr(0, space + 1)), Scan(ScanLeft), Scan(ScanRight),
            Scan(ScanEnd)})
        steps.push_back(edit);
      continue;
    }
    const std::string upper = step.text == "y" || step.text == "Y"   ? "N"
                              : step.text == "n" || step.text == "N" ? "Y"
                                                                     : "";
    if (!upper.empty()) {
      steps.push_back(Text(upper));
      steps.push_back(step);
      continue;
    }
    // Its last letter taken back and typed again: each field takes its own letters, and a
    // full field needs no room for one too many.
    const std::string last = step.text.substr(step.text.size() - 1);
    steps.push_back(step);
    steps.push_back(Key(KeyBackspace));
    steps.push_back(Text(last));
  }
  return steps;
}

// An artist's application saved at once with only a handle and this abbreviation.
std::vector<InputStep> ShortApplicationSteps(const std::string& abbreviation) {
  std::vector<InputStep> steps = {Key(KeyEnter)};
  AddField(steps, "Zed");
  AddField(steps, abbreviation);
  steps.push_back(Scan(ScanPageDown));
  steps.push_back(Scan(ScanAltS));
  return steps;
}

std::vector<InputStep> TypeRunSteps(AppType type) {
  for (const TypeCase& c : WholeRunCases())
    if (c.type == type) return WholeRunSteps(c);
  return {};
}

// The runs by name; an unknown name has no steps.
std::vector<InputStep> RunSteps(const std::string& run) {
  if (run == "application") return PageRunSteps();
  if (run == "coder") return TypeRunSteps(Coder);  // the coder's whole run, keys only
  if (run == "io-error") {
    // No file name can carry it: the error line, a key, the free text again; then the
    // applicant gives up through the form and the menu, and the run ends with the number.
    std::vector<InputStep> steps = ShortApplicationSteps("Z/");
    for (const InputStep& step : {Text(" "), Scan(ScanPageUp), Key(KeyEscape), Key(KeyEscape)})
      steps.push_back(step);
    return steps;
  }
  if (run == "terminal") return EditedRunSteps();
  if (run == "dot-name") return ShortApplicationSteps(".Z");  // a hidden file's name
  if (run == "pc-keys") {
    // A handle edited with Backspace: the page sends these keys as their Ctrl forms.
    return {Key(KeyEnter), Wait(50),   Text("ab"),  Key(KeyBackspace),  Text("c"),     Key(KeyTab),
            Wait(50),      Text("PK"), Key(KeyTab), Scan(ScanPageDown), Scan(ScanAltS)};
  }
  return {};
}

std::string JsonText(const std::string& cp437) {
  std::string out = "\"";
  for (char c : cp437) {
    const std::string_view utf8 = Cp437Utf8(static_cast<uint8_t>(c));
    if (utf8 == "\"" || utf8 == "\\") out += '\\';
    out += utf8;
  }
  return out + "\"";
}

int PrintSteps(const std::string& run) {
  const std::vector<InputStep> steps = RunSteps(run);
  if (steps.empty()) {
    std::fprintf(stderr, "web_reference: no run called %s\n", run.c_str());
    return 2;
  }
  for (const InputStep& step : steps) {
    switch (step.kind) {
      case InputStep::Key:
        std::printf("{\"key\": %d}\n", step.a);
        break;
      case InputStep::Scan:
        std::printf("{\"scan\": %d}\n", step.a);
        break;
      case InputStep::Text:
        std::printf("{\"text\": %s}\n", JsonText(step.text).c_str());
        break;
      case InputStep::Click:
        std::printf("{\"click\": [%d, %d]}\n", step.a, step.b);
        break;
      case InputStep::Wait:
        std::printf("{\"wait\": %d}\n", step.a);
        break;
      default:
        std::fprintf(stderr, "web_reference: a step the page's driver does not know\n");
        return 1;
    }
  }
  return 0;
}

void StartRun() {
  InstallMemoryConsole();
  QuietSoundEnvironment();
}

int WriteFile(const char* dir, const std::string& run) {
  const std::vector<InputStep> steps = RunSteps(run);
  if (steps.empty()) {
    std::fprintf(stderr, "web_reference: no run called %s\n", run.c_str());
    return 2;
  }
  if (chdir(dir) != 0) {
    std::perror(dir);
    return 1;
  }
  StartRun();
  ScriptSteps(steps);
  const int code = RunApplication({"appgen"});
  if (code != 0 || !ScriptFinished()) {
    std::fprintf(stderr, "web_reference: the run ended with %d, %zu steps left\n", code,
                 ScriptStepsLeft());
    return 1;
  }
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::printf("%s\n", entry.path().filename().string().c_str());
  return 0;
}

bool WriteFrame(const std::string& path, bool cursorOn) {
  std::vector<uint32_t> pixels(FrameWidth * FrameHeight);
  RenderVgaFrame(Video, MouseDriver, cursorOn, pixels.data());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written =
      std::fwrite(pixels.data(), sizeof pixels[0], pixels.size(), out) == pixels.size();
  return std::fclose(out) == 0 && written;
}

// The middle of the cell, in the mouse driver's units.
void LeavePointerOn(int column, int row) {
  MouseDriver.x = (column - 1) * MouseUnitsPerCell + MouseUnitsPerCell / 2;
  MouseDriver.y = (row - 1) * MouseUnitsPerCell + MouseUnitsPerCell / 2;
}

int WriteFrames(const std::string& name, const std::string& out, const int* pointerCell) {
  StartRun();
  if (name == "menu" || name == "menu-down") {
    if (name == "menu-down") ScriptExtended(ScanDown);
    SetScriptIdleLimit(MenuIdleMs);
    try {
      RunApplication({"appgen"});
      std::fprintf(stderr, "web_reference: the run ended before the menu\n");
      return 1;
    } catch (const ScriptExhausted&) {
      // Waiting on the menu: the screen as it stands.
    }
  } else if (name == "escape" || name == "application" || name == "coder" || name == "io-error") {
    if (name == "escape") ScriptKey(KeyEscape);
    if (name == "application") ScriptSteps(PageRunSteps());
    if (name == "coder" || name == "io-error") ScriptSteps(RunSteps(name));
    std::printf("%d\n", RunApplication({"appgen"}));
  } else {
    std::fprintf(stderr, "web_reference: no frame called %s\n", name.c_str());
    return 2;
  }
  if (pointerCell) LeavePointerOn(pointerCell[0], pointerCell[1]);
  return WriteFrame(out + ".on.rgba", true) && WriteFrame(out + ".off.rgba", false) ? 0 : 1;
}

// The menu's cells and colours, for a picture of the menu to be checked cell by cell.
int PrintCells() {
  StartRun();
  SetScriptIdleLimit(MenuIdleMs);
  try {
    RunApplication({"appgen"});
    std::fprintf(stderr, "web_reference: the run ended before the menu\n");
    return 1;
  } catch (const ScriptExhausted&) {
  }
  for (int row = 0; row < ScreenRows; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>(row * ScreenColumns + column) * 2;
      std::printf("%s%02x%02x", column ? " " : "", Video.memory[at], Video.memory[at + 1]);
    }
    std::printf("\n");
  }
  for (const DacEntry& entry : TextColors(Video.dac))
    std::printf("%d %d %d\n", DacLevelTo8Bit(entry[0]), DacLevelTo8Bit(entry[1]),
                DacLevelTo8Bit(entry[2]));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "steps") return PrintSteps(args[1]);
  if (args.size() == 2 && args[0] == "file") return WriteFile(args[1].c_str(), "application");
  if (args.size() == 3 && args[0] == "file") return WriteFile(args[1].c_str(), args[2]);
  if (args.size() == 2 && args[0] == "cells" && args[1] == "menu") return PrintCells();
  if (args.size() == 3 && args[0] == "frame") return WriteFrames(args[1], args[2], nullptr);
  if (args.size() == 5 && args[0] == "frame") {
    const int cell[] = {std::atoi(args[3].c_str()), std::atoi(args[4].c_str())};
    return WriteFrames(args[1], args[2], cell);
  }
  std::fprintf(stderr,
               "usage: web_reference steps RUN | file DIR [RUN] | frame NAME OUT [COLUMN ROW] | "
               "cells menu\n");
  return 2;
}
