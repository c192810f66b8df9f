// SPDX-License-Identifier: GPL-2.0-or-later
// The answers of the whole runs, one table for every place that types a whole application:
// the in-memory runs and the browser page's run, whose file must come out the same.
#pragma once

#include <string>
#include <vector>

#include "form/state.h"
#include "form_script.h"
#include "machine/key_codes.h"

struct TypeCase {
  AppType type;
  int downs;
  std::vector<std::string> section;  // answers of fields 18 upward
  const char* code;
};

inline const std::vector<TypeCase>& WholeRunCases() {
  static const std::vector<TypeCase> cases = {
      {Artist, 0, {"ten years", "ansi", "a week", "80x200", "y", "pascal"}, "ARTI"},
      {Coder, 1, {"yes", "asm, c", "plasma, scroll"}, "CODE"},
      {Composer, 2, {"since 1992", "techno", "two days", "n"}, "COMP"},
      {Courier, 3, {"sure", "daily", "Y", "basic"}, "COUR"},
  };
  return cases;
}

// Fields 1 to 17 (code page 437: \x84 is a-umlaut).
inline const std::vector<std::string>& WholeRunCommonAnswers() {
  static const std::vector<std::string> answers = {
      "Zed",    "ZD", "Someone Real", "(555)123-4567", "(555)7654321", "Oslo",
      "Norway", "19", "03",           "amiga 500",     "zyxel 19.2",   "zed@example.invalid",
      "none",   "Y",  "the \x84ngel", "555 1234",      "24h"};
  return answers;
}

inline const std::vector<std::string>& WholeRunFreeText() {
  static const std::vector<std::string> lines = {"I want in.", "Music \x86\x94."};
  return lines;
}

// Types into the field that has the focus, then Tab. The short fields drop keys that were
// typed ahead of them, so they get a moment first.
inline void AddField(std::vector<InputStep>& steps, const std::string& text) {
  steps.push_back(Wait(50));
  steps.push_back(Text(text));
  steps.push_back(Key(KeyTab));
}

// From the title to Alt-S on the free text.
inline std::vector<InputStep> WholeRunSteps(const TypeCase& c) {
  std::vector<InputStep> steps;
  for (int i = 0; i < c.downs; ++i) steps.push_back(Scan(ScanDown));
  steps.push_back(Key(KeyEnter));
  for (const std::string& answer : WholeRunCommonAnswers()) AddField(steps, answer);
  for (const std::string& answer : c.section) AddField(steps, answer);
  steps.push_back(Scan(ScanPageDown));  // on to the free text
  const std::vector<std::string>& lines = WholeRunFreeText();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) steps.push_back(Key(KeyEnter));
    steps.push_back(Text(lines[i]));
  }
  steps.push_back(Scan(ScanAltS));
  return steps;
}
