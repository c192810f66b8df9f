// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/vga_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "machine/cp437.h"
#include "machine/vga_font.h"

namespace {

using Rgba = std::array<uint8_t, 4>;
using Picture = std::array<const char*, CellHeight>;  // '#' foreground, '.' background

// Channels are 8-bit, in the order red, green, blue, alpha. The palette test below shows how 6-bit
// DAC values map onto them: 63 becomes 255, 32 becomes 130 and 21 becomes 85, which is v * 4 + v /
// 16.
constexpr Rgba Black = {0, 0, 0, 255};
constexpr Rgba Blue = {0, 0, 170, 255};
constexpr Rgba Red = {170, 0, 0, 255};
constexpr Rgba Brown = {170, 85, 0, 255};
constexpr Rgba LightGrey = {170, 170, 170, 255};
constexpr Rgba Yellow = {255, 255, 85, 255};

class VgaFrameTest : public testing::Test {
 protected:
  // The pointer test calls this again between its cases. It restores palette, cells and cursor
  // shape, but leaves the mouse and the cursor's position as they were.
  void SetUp() override {
    video.dac = StandardDac();
    for (int i = 0; i < ScreenCells; ++i) {
      video.memory[i * 2] = ' ';
      video.memory[i * 2 + 1] = 0x07;
    }
    video.cursorShape = CursorHiddenBit;
  }

  std::vector<uint32_t> Frame(bool cursorOn = true) const {
    // The filler has no alpha of 255 in either byte order, so a pixel the renderer fails to write
    // matches none of the opaque colours and shows up as '?' in Drawn().
    std::vector<uint32_t> pixels(FrameWidth * FrameHeight, 0xDEADBEEF);
    RenderVgaFrame(video, mouse, cursorOn, pixels.data());
    return pixels;
  }

  void Put(int column, int row, uint8_t code, uint8_t attribute) {
    // Columns and rows count from 1, cells from 0, and each cell is a code byte followed by its
    // attribute. Column 7, row 4 is cell 3 * 80 + 6 = 246, so bytes 492 and 493. Nothing checks
    // the range: column 81 would land on the next row.
    const int cell = (row - 1) * ScreenColumns + column - 1;
    video.memory[cell * 2] = code;
    video.memory[cell * 2 + 1] = attribute;
  }

  VideoState video;
  MouseDriverState mouse;
};

Rgba At(const uint32_t* pixels, int x, int y) {
  Rgba pixel;
  // Copying the bytes compares them in memory order, red first, whatever the byte order of the
  // machine.
  std::memcpy(pixel.data(), &pixels[y * FrameWidth + x], sizeof pixel);
  return pixel;
}

// The cell at (column, row) as '#' for fg, '.' for bg and '?' for anything else.
std::string Drawn(const std::vector<uint32_t>& frame, int column, int row, Rgba fg, Rgba bg) {
  std::string text;
  for (int line = 0; line < CellHeight; ++line) {
    for (int x = 0; x < CellWidth; ++x) {
      const Rgba p = At(frame.data(), (column - 1) * CellWidth + x, (row - 1) * CellHeight + line);
      // The foreground is tested first, so a cell whose two colours are passed as the same one
      // comes out as all '#'. The blank on red below relies on this.
      text += p == fg ? '#' : p == bg ? '.' : '?';
    }
    text += '\n';
  }
  return text;
}

std::string Joined(const Picture& picture) {
  std::string text;
  // Each line ends in a newline, the last one too, exactly as in Drawn(), or the two strings could
  // never be equal.
  for (const char* line : picture) text += std::string(line) + '\n';
  return text;
}

TEST_F(VgaFrameTest, CellsShowGlyphAndColoursPixelForPixel) {
  struct Case {
    const char* name;
    uint8_t code;
    uint8_t attribute;
    Rgba fg;
    Rgba bg;
    Picture picture;
  };
  const Case cases[] = {
      {"a letter, yellow on blue",
       'A',
       0x1E,
       Yellow,
       Blue,
       {".........", ".........", "...#.....", "..###....", ".##.##...", "##...##..", "##...##..",
        "#######..", "##...##..", "##...##..", "##...##..", "##...##..", ".........", ".........",
        ".........", "........."}},
      {"a box line joins its neighbour through the ninth column",
       0xC4,
       0x07,
       LightGrey,
       Black,
       {".........", ".........", ".........", ".........", ".........", ".........", ".........",
        "#########", ".........", ".........", ".........", ".........", ".........", ".........",
        ".........", "........."}},
      {"light shade keeps its ninth column background",
       0xB0,
       0x07,
       LightGrey,
       Black,
       {"...#...#.", ".#...#...", "...#...#.", ".#...#...", "...#...#.", ".#...#...", "...#...#.",
        ".#...#...", "...#...#.", ".#...#...", "...#...#.", ".#...#...", "...#...#.", ".#...#...",
        "...#...#.", ".#...#..."}},
      {"a blank on a background",
       ' ',
       0x47,
       Red,
       Red,
       {"#########", "#########", "#########", "#########", "#########", "#########", "#########",
        "#########", "#########", "#########", "#########", "#########", "#########", "#########",
        "#########", "#########"}},
      {"bit 7 is neither blink nor bright background",
       ' ',
       0x9E,
       Yellow,
       Blue,
       {".........", ".........", ".........", ".........", ".........", ".........", ".........",
        ".........", ".........", ".........", ".........", ".........", ".........", ".........",
        ".........", "........."}},
  };
  for (const Case& c : cases) {
    // All cases use the same cell; Put() replaces both of its bytes, so nothing of the previous
    // case remains.
    Put(7, 4, c.code, c.attribute);
    EXPECT_EQ(Drawn(Frame(), 7, 4, c.fg, c.bg), Joined(c.picture)) << c.name;
  }
}

TEST_F(VgaFrameTest, EveryGlyphIsTheFontsWithTheNinthColumnOnlyForLineDrawing) {
  // Only the code bytes change; the attributes stay 0x07 from SetUp(), hence light grey on black
  // below. The 256 codes fill three rows and the first 16 cells of the fourth.
  for (int code = 0; code < 256; ++code) video.memory[code * 2] = static_cast<uint8_t>(code);
  const std::vector<uint32_t> frame = Frame();
  for (int code = 0; code < 256; ++code) {
    const bool lineDrawing = code >= 0xC0 && code <= 0xDF;
    std::string expected;
    for (int line = 0; line < CellHeight; ++line) {
      // A glyph is CellHeight bytes, one per scan line, with bit 7 as the leftmost pixel.
      const uint8_t bits = VgaFontPsf[PsfHeaderBytes + code * CellHeight + line];
      for (int x = 0; x < 8; ++x) expected += (bits >> (7 - x)) & 1 ? '#' : '.';
      // In the line drawing range the ninth column repeats the eighth, which is bit 0, so
      // horizontal lines meet the next cell. For other codes it is background, even when bit 0 is
      // set.
      expected += lineDrawing && (bits & 1) ? '#' : '.';
      expected += '\n';
    }
    // Cells count on across the rows: code 255 is at column 255 % 80 + 1 = 16, row 255 / 80 + 1 =
    // 4.
    EXPECT_EQ(Drawn(frame, code % ScreenColumns + 1, code / ScreenColumns + 1, LightGrey, Black),
              expected)
        << "code " << code;
  }
}

TEST_F(VgaFrameTest, ColoursComeThroughTheirPaletteRegisters) {
  // A full block makes the cell's top left pixel foreground, and the blank beside it makes its own
  // background, so one pixel of each is enough to read colours 14 and 6.
  Put(1, 1, 0xDB, 0x6E);  // yellow on brown
  Put(2, 1, ' ', 0x60);
  const std::vector<uint32_t> before = Frame();
  EXPECT_EQ(At(before.data(), 0, 0), Yellow);
  EXPECT_EQ(At(before.data(), CellWidth, 0), Brown);

  // A text colour is not its own DAC index: colour 14 is looked up in entry 62 and colour 6 in
  // entry 20. Writing entry 6 further down therefore changes no pixel.
  video.dac[62] = {63, 0, 32};  // text colour 14
  video.dac[20] = {0, 21, 63};  // text colour 6
  const std::vector<uint32_t> after = Frame();
  EXPECT_EQ(At(after.data(), 0, 0), (Rgba{255, 0, 130, 255}));
  EXPECT_EQ(At(after.data(), CellWidth, 0), (Rgba{0, 85, 255, 255}));
  EXPECT_EQ(At(after.data(), 0, FrameHeight - 1), Black);

  video.dac[6] = {63, 63, 63};  // an entry no text colour uses
  EXPECT_EQ(Frame(), after);
}

// The high byte of a shape holds the start line and the low byte the end line; bit 0x2000 hides
// the cursor. The expected lines count from the top of the cell.
struct CursorCase {
  const char* name;
  uint16_t shape;
  int first;  // the cell's scan lines in the foreground colour; first > last: none
  int last;
};

TEST_F(VgaFrameTest, CursorCoversItsScanLinesInTheCellsForeground) {
  const CursorCase cases[] = {
      {"the program's underline", 0x0E0F, 14, 15},
      {"power-on shape, scaled from the 8-line cell", 0x0607, 13, 14},
      {"full block, scaled", 0x0007, 0, 15},
      {"lower half, scaled", 0x0407, 8, 15},
      // Where the scaling changes its mind: the start that still gives a tall cursor to the
      // bottom, the first that gives the lower half, the longest short one, the shortest
      // tall one, the first end that is not an overline, and an end past the 8-line cell.
      {"tall from line 2, scaled to the bottom", 0x0207, 2, 15},
      {"tall from line 3, scaled to the lower half", 0x0307, 8, 15},
      {"three lines are short, moved up from the bottom", 0x0507, 12, 14},
      {"four lines are tall", 0x0104, 1, 15},
      {"an end at line 4 is no overline", 0x0304, 13, 14},
      {"an end past the 8-line cell is not scaled", 0x0608, 6, 8},
      {"an overline is not scaled", 0x0103, 1, 3},
      {"an end below the cell stops at its bottom", 0x0A1F, 10, 15},
      {"hidden", 0x2000, 1, 0},
      {"hidden whatever its lines", 0x2E0F, 1, 0},
      {"start below end shows nothing", 0x0F0E, 1, 0},
  };
  Put(ScreenColumns, ScreenRows, 'A', 0x1E);  // the last cell: nothing may spill past it
  video.cursorColumn = ScreenColumns;
  video.cursorRow = ScreenRows;
  video.cursorShape = CursorHiddenBit;
  const std::vector<uint32_t> plain = Frame();
  for (const CursorCase& c : cases) {
    video.cursorShape = c.shape;
    const std::vector<uint32_t> frame = Frame();
    EXPECT_EQ(Frame(false), plain) << c.name << ": blinked off";
    const int top = (ScreenRows - 1) * CellHeight;
    const int left = (ScreenColumns - 1) * CellWidth;
    for (int y = 0; y < FrameHeight; ++y) {
      const bool covered = y >= top + c.first && y <= top + c.last;
      for (int x = 0; x < FrameWidth; ++x) {
        const Rgba want = covered && x >= left ? Yellow : At(plain.data(), x, y);
        ASSERT_EQ(At(frame.data(), x, y), want) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(CursorBlink, SixteenFramesOfSeventyHertzOnThenOff) {
  // Sixteen frames at 70 Hz last 228.57 ms, so 228 is still on and 229 is off. Thirty-two last
  // 457.14 ms, which puts the return to on between 457 and 458, and 48 last 685.71 ms.
  const std::pair<uint64_t, bool> cases[] = {
      {0, true}, {228, true}, {229, false}, {457, false}, {458, true}, {685, true}, {686, false},
  };
  for (const auto& [ms, on] : cases) EXPECT_EQ(CursorBlinkOn(ms), on) << ms << " ms";
}

TEST_F(VgaFrameTest, PointerShowsItsCellInvertedOnlyWhileShown) {
  struct Case {
    const char* name;
    int x, y;
    bool present;
    int level;
    int column, row;  // 0: no pointer drawn
  };
  // Mouse positions come in units of 8 per cell in both directions: x 8 is column 2, and y 15 is
  // row 15 / 8 + 1 = 2.
  const Case cases[] = {
      {"top left", 0, 0, true, 0, 1, 1},
      {"x 7 is still the first cell", 7, 7, true, 0, 1, 1},
      {"next cell at 8 units", 8, 15, true, 0, 2, 2},
      {"bottom right", MouseMaxX, MouseMaxY, true, 0, ScreenColumns, ScreenRows},
      {"hidden", 0, 0, true, -1, 0, 0},
      {"no mouse", 0, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    // Yellow on blue with the blink bit: the driver's masks give blue on brown. A half block
    // shows both colours.
    for (int i = 0; i < ScreenCells; ++i) {
      video.memory[i * 2] = 0xDD;
      video.memory[i * 2 + 1] = 0x9E;
    }
    mouse = {.present = c.present, .x = c.x, .y = c.y, .pointerLevel = c.level};
    const auto memory = video.memory;
    const std::vector<uint32_t> frame = Frame();
    EXPECT_EQ(video.memory, memory) << c.name << ": drawn, never written";
    MouseDriverState none;
    // The pointer is expected to look just like a changed attribute, so the wanted frame is
    // rendered without a mouse from a copy of video memory holding that attribute. 0x61 is
    // foreground 1, blue, on background 6, brown.
    VideoState expected = video;
    if (c.column) {
      expected.memory[((c.row - 1) * ScreenColumns + c.column - 1) * 2 + 1] = 0x61;
    }
    std::vector<uint32_t> want(FrameWidth * FrameHeight);
    RenderVgaFrame(expected, none, true, want.data());
    EXPECT_EQ(frame, want) << c.name;
  }
}

TEST_F(VgaFrameTest, ScreenRendersOnlyWhenSomethingShownChanged) {
  video.cursorShape = 0x0E0F;
  video.cursorColumn = 3;
  VgaScreen screen;
  uint64_t ms = 0;
  // The lambda captures by reference, so each call sees the current state. The steps build on one
  // another: each result is relative to what the previous updates left on the screen, and
  // reordering them changes the expected values.
  auto update = [&] { return screen.Update(video, mouse, ms); };
  mouse = {.present = true, .pointerLevel = 0};

  EXPECT_TRUE(update()) << "first frame";
  EXPECT_FALSE(update()) << "nothing changed";
  ms = 228;
  EXPECT_FALSE(update()) << "the cursor still on";
  ms = 229;
  EXPECT_TRUE(update()) << "the cursor blinked off";
  EXPECT_FALSE(update());
  Put(40, 12, 'x', 0x07);
  EXPECT_TRUE(update()) << "a cell";
  // All cells have attribute 0x07, so none shows colour 14. A change to the register of a text
  // colour counts all the same.
  video.dac[62] = {1, 2, 3};
  EXPECT_TRUE(update()) << "a colour in use";
  video.dac[6] = {1, 2, 3};
  EXPECT_FALSE(update()) << "a palette entry no text colour uses";
  mouse.x = 7;
  EXPECT_FALSE(update()) << "the pointer within its cell";
  mouse.x = 8;
  EXPECT_TRUE(update()) << "the pointer into the next cell";
  mouse.pointerLevel = -1;
  EXPECT_TRUE(update()) << "the pointer hidden";
  mouse.x = 100;
  EXPECT_FALSE(update()) << "a hidden pointer moving";
  video.cursorShape = CursorHiddenBit;
  // At 458 ms the blink phase is on again after the off phase drawn at 229. The hidden bit is set
  // before the update, so neither change alters the picture; clearing the bit then makes the
  // cursor appear.
  ms = 458;
  EXPECT_FALSE(update()) << "a hidden cursor's blink";
  video.cursorShape = 0x0E0F;
  EXPECT_TRUE(update()) << "the cursor shown again";
  screen.Invalidate();
  EXPECT_TRUE(update()) << "invalidated";

  std::vector<uint32_t> want(FrameWidth * FrameHeight);
  RenderVgaFrame(video, mouse, CursorBlinkOn(ms), want.data());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), screen.Pixels()));
}

struct ScreenChange {
  const char* what;
  std::function<void(VideoState&, MouseDriverState&, uint64_t&)> make;
  FrameArea area;  // what is drawn again
};

// After a change only the cells it touched are drawn again, and the frame is still the
// one drawn from nothing.
TEST_F(VgaFrameTest, ScreenDrawsAgainOnlyTheCellsThatChanged) {
  // Areas are in pixels with right and bottom exclusive: cell (3, 1) spans 18 to 27 across and 0
  // to 16 down.
  auto cell = [](int column, int row) {
    return FrameArea{(column - 1) * CellWidth, (row - 1) * CellHeight, column * CellWidth,
                     row * CellHeight};
  };
  const FrameArea whole{};
  // The cases run in order on one screen, and each area depends on the state before it. The cursor
  // moves while blinked off, so the cell it leaves needs no drawing. The area is a single
  // rectangle around all changes: letters in opposite corners make it the whole frame, and the
  // pointer's step from column 9 to 11 takes in column 10.
  const ScreenChange changes[] = {
      {"the cursor blinks off", [](VideoState&, MouseDriverState&, uint64_t& ms) { ms = 229; },
       cell(3, 1)},
      {"a letter", [](VideoState& v, MouseDriverState&, uint64_t&) { v.memory[2 * 100] = 'x'; },
       cell(21, 2)},
      {"two letters apart",
       [](VideoState& v, MouseDriverState&, uint64_t&) {
         v.memory[2 * 0] = 'a';
         v.memory[2 * (24 * 80 + 79)] = 'b';
       },
       whole},
      {"the cursor, off, comes on in the next cell",
       [](VideoState& v, MouseDriverState&, uint64_t& ms) {
         ms = 458;
         v.cursorColumn = 4;
       },
       cell(4, 1)},
      {"the pointer two cells on: the cell it left and the one it reached",
       [](VideoState&, MouseDriverState& m, uint64_t&) { m.x = 8 * 10; },
       {8 * CellWidth, 0, 11 * CellWidth, CellHeight}},
      {"an attribute",
       [](VideoState& v, MouseDriverState&, uint64_t&) { v.memory[2 * 81 + 1] = 0x1F; },
       cell(2, 2)},
      {"a colour in use",
       [](VideoState& v, MouseDriverState&, uint64_t&) {
         v.dac[7] = {1, 2, 3};
       },
       whole},
  };
  video.cursorShape = 0x0E0F;
  video.cursorColumn = 3;
  mouse = {.present = true, .x = 8 * 8, .pointerLevel = 0};
  VgaScreen screen;
  uint64_t ms = 0;
  ASSERT_TRUE(screen.Update(video, mouse, ms));
  for (const ScreenChange& c : changes) {
    c.make(video, mouse, ms);
    ASSERT_TRUE(screen.Update(video, mouse, ms)) << c.what;
    const FrameArea& drawn = screen.Changed();
    EXPECT_EQ(std::tie(drawn.left, drawn.top, drawn.right, drawn.bottom),
              std::tie(c.area.left, c.area.top, c.area.right, c.area.bottom))
        << c.what;
    std::vector<uint32_t> want(FrameWidth * FrameHeight);
    // A frame rendered from scratch is the reference, so a cell wrongly left out of the partial
    // redraw is caught even if the reported area is right.
    RenderVgaFrame(video, mouse, CursorBlinkOn(ms), want.data());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), screen.Pixels())) << c.what;
  }
}

// The font's own Unicode table: every glyph stands where code page 437 puts it.
TEST(VgaFont, GlyphsAreInCodePage437Order) {
  ASSERT_GT(VgaFontPsfSize, PsfHeaderBytes + 256 * CellHeight);
  EXPECT_EQ(VgaFontPsf[0], PsfMagic[0]);
  EXPECT_EQ(VgaFontPsf[1], PsfMagic[1]);
  EXPECT_EQ(VgaFontPsf[2] & PsfMode512, 0) << "256 glyphs";
  ASSERT_NE(VgaFontPsf[2] & PsfModeHasTable, 0);
  EXPECT_EQ(VgaFontPsf[3], CellHeight);

  constexpr uint16_t EndOfGlyph = 0xFFFF;
  constexpr uint16_t StartOfSequence = 0xFFFE;  // combining sequences follow; not single glyphs
  // A glyph may list several characters, so each entry is a set, and the test only asks that the
  // code page's character is among them.
  std::vector<std::set<char16_t>> entries(1);
  bool inSequence = false;
  // The table follows the 256 bitmaps as 16-bit units, low byte first. Testing i + 1 keeps the
  // second byte of a pair inside the array.
  for (std::size_t i = PsfHeaderBytes + 256 * CellHeight; i + 1 < VgaFontPsfSize; i += 2) {
    const auto unit = static_cast<uint16_t>(VgaFontPsf[i] | VgaFontPsf[i + 1] << 8);
    if (unit == EndOfGlyph) {
      entries.emplace_back();
      inSequence = false;
    } else if (unit == StartOfSequence) {
      inSequence = true;
    } else if (!inSequence) {
      entries.back().insert(static_cast<char16_t>(unit));
    }
  }
  // Each terminator opens a new entry, so 256 glyphs leave 257, the last one empty. This must hold
  // before the loop below indexes the entries.
  ASSERT_EQ(entries.size(), 257u) << "one entry per glyph";
  for (int code = 1; code < 256; ++code) {
    EXPECT_TRUE(entries[code].count(Cp437Glyphs[code])) << "code " << code;
  }
}

}  // namespace
