// SPDX-License-Identifier: GPL-2.0-or-later
// The screen images and the field table are drawn by tools/screens/make_screens.py and
// kept in the program apart: the built-in images must be what the generator writes, and
// the program's fields must sit in the brackets it draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "form/state.h"
#include "presentation/screen.h"
#include "test_support.h"

namespace {

const std::string Generator = std::string(APPGEN_SOURCE_DIR) + "/tools/screens/make_screens.py";

// What a command prints; the test fails when it does not end well.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

TEST(ScreenGenerator, TheBuiltInImagesAreWhatTheGeneratorWrites) {
  ScratchDirectory scratch;
  Output("python3 " + Generator + " " + scratch.path().string());
  const struct {
    const char* file;
    const ScreenImage& image;
  } screens[] = {
      {"title.bin", TitleScreen},     {"artist.bin", ArtistScreen},
      {"coder.bin", CoderScreen},     {"composer.bin", ComposerScreen},
      {"courier.bin", CourierScreen}, {"freetext.bin", FreeTextScreen},
      {"final.bin", FinalScreen},
  };
  for (const auto& screen : screens) {
    const std::string written = ReadFileBytes(scratch.path() / screen.file);
    EXPECT_EQ(written, std::string(screen.image.begin(), screen.image.end())) << screen.file;
  }
}

using Place = std::tuple<int, int, int>;  // column, row, width

TEST(ScreenGenerator, EveryFieldSitsInTheBracketsItsFormIsDrawnWith) {
  std::map<std::string, std::map<int, Place>> drawn;
  std::istringstream lines(Output("python3 " + Generator + " --fields"));
  std::string form;
  int field, column, row, width;
  while (lines >> form >> field >> column >> row >> width)
    drawn[form][field] = {column, row, width};

  std::map<int, Place> common;
  for (int f = 1; f <= CommonFieldCount; ++f)
    common[f] = {CommonLayout[f].column, CommonLayout[f].row, CommonLayout[f].width};
  EXPECT_EQ(drawn["common"], common);

  const char* const names[] = {"", "artist", "coder", "composer", "courier"};
  for (int type = 1; type <= AppTypeCount; ++type) {
    std::map<int, Place> section;
    for (int f = FirstSectionField; f <= Sections[type].lastSectionField; ++f) {
      const FieldLayout layout = SectionFieldOf(type, f).layout;
      section[f] = {layout.column, layout.row, layout.width};
    }
    EXPECT_EQ(drawn[names[type]], section) << names[type];
  }
  EXPECT_EQ(drawn.size(), 1 + static_cast<std::size_t>(AppTypeCount));
}

}  // namespace
