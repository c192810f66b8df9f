// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>

#include "flow/closing_sequence.h"
#include "form/form_page.h"
#include "form/state.h"
#include "input/console.h"
#include "machine/hardware.h"
#include "machine/video.h"
#include "platform/memory_console.h"
#include "presentation/screen.h"

namespace {

// Every character and every attribute, blink bit included, somewhere on the screen.
ScreenImage Pattern(uint8_t topRightAttr) {
  ScreenImage image{};
  for (int i = 0; i < 2000; ++i) {
    // Both steps are odd, so they share no factor with 256, and each run of 256 cells passes
    // through all the byte values once. The cast keeps the low 8 bits: cell 40 gets character 283
    // - 256 = 27.
    image[i * 2] = static_cast<uint8_t>(i * 7 + 3);
    image[i * 2 + 1] = static_cast<uint8_t>(i * 13);
  }
  // Cell 79 is the last column of the top row, so its attribute is byte 159. The loop left 79 * 13
  // = 1027, cut to 3, there.
  image[79 * 2 + 1] = topRightAttr;
  return image;
}

TEST(ShowScreen, LeavesTheImageTheCursorAndTheTopRightColours) {
  for (uint8_t topRight : {uint8_t{0x07}, uint8_t{0x3C}, uint8_t{0xF1}}) {
    SCOPED_TRACE(int(topRight));
    InstallMemoryConsole();
    // Whatever the screen held and whatever colours were current before.
    SetTextBackground(5);
    SetTextColor(14);
    // The write starts in the bottom right cell, so its four characters cannot fit on the row.
    MoveCursor(80, 25);
    WriteText("dirt");
    const ScreenImage image = Pattern(topRight);
    ShowScreen(image);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(Video.memory[i * 2], image[i * 2]) << "cell " << i;
      ASSERT_EQ(Video.memory[i * 2 + 1], image[i * 2 + 1] & 0x7F) << "cell " << i;
    }
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 2);
    // The top right cell's colours must stay current, without the blink bit: 0xF1 is expected as
    // 0x71.
    EXPECT_EQ(CurrentAttribute(), topRight & 0x7F);
  }
}

// The form page paints the screen of the chosen type: every cell outside the fields is the
// image's, the blink bit cleared.
TEST(ShowScreen, TheFormPageShowsTheScreenOfItsType) {
  const struct {
    AppType type;
    const ScreenImage* image;
  } cases[] = {
      {Artist, &ArtistScreen},
      {Coder, &CoderScreen},
      {Composer, &ComposerScreen},
      {Courier, &CourierScreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    InstallMemoryConsole();
    SelectedType = c.type;
    std::array<uint8_t, ScreenCells * 2> shown{};
    ScriptAction([&] { shown = Video.memory; });
    ScriptKey(27);
    RunForm(SaveAndClose);
    ASSERT_TRUE(ScriptFinished());
    std::array<bool, ScreenCells> inField{};
    for (int field = 1; field <= CurrentSection().lastSectionField; ++field) {
      const FieldLayout layout = LayoutOf(field);
      for (int column = layout.column; column < layout.column + layout.width; ++column)
        inField[(layout.row - 1) * ScreenColumns + column - 1] = true;
    }
    for (int cell = 0; cell < ScreenCells; ++cell) {
      if (inField[cell]) continue;
      ASSERT_EQ(shown[cell * 2], (*c.image)[cell * 2]) << "cell " << cell;
      ASSERT_EQ(shown[cell * 2 + 1], (*c.image)[cell * 2 + 1] & 0x7F) << "cell " << cell;
    }
  }
}

}  // namespace
