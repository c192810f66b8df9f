// Placeholder until the screens and fades land; replaced by the presentation work.
#include "input/console.h"
#include "presentation/palette.h"
#include "presentation/screen.h"
#include "platform/backend.h"

// Screens of all-zero cells and a palette kept in the DAC, with fades that take no time: the text
// is cleared at once and the colours stay as they are.
const ScreenImage TitleScreen{};
const ScreenImage ArtistScreen{};
const ScreenImage CoderScreen{};
const ScreenImage ComposerScreen{};
const ScreenImage CourierScreen{};
const ScreenImage FreeTextScreen{};
const ScreenImage FinalScreen{};

// Types 1 to 3 have their own screen; 0 and anything above 3 get the courier's.
const ScreenImage& FormScreenOf(uint8_t appType) {
  switch (appType) {
    case 1: return ArtistScreen;
    case 2: return CoderScreen;
    case 3: return ComposerScreen;
    default: return CourierScreen;
  }
}

void ShowScreen(const ScreenImage& image) {
  // Cell 1999 lands at column 80, row 25; the mask drops the attribute's top bit, so 0x9F is
  // written as 0x1F.
  for (int i = 0; i < 2000; ++i) PokeCell(i % 80 + 1, i / 80 + 1, image[i * 2], image[i * 2 + 1] & 0x7F);
  MoveCursor(1, 2);
}

std::array<PaletteEntry, SavedPaletteSize> SavedPalette{};
PaletteEntry ReadPaletteEntry(uint8_t index) {
  return {Video.dac[index][0], Video.dac[index][1], Video.dac[index][2]};
}
void WritePaletteEntry(uint8_t index, PaletteEntry e) {
  Video.dac[index] = {e.red, e.green, e.blue};
  Video.changed = true;
}
void SavePalette() {
  for (int i = 0; i < SavedPaletteSize; ++i) SavedPalette[i] = ReadPaletteEntry(static_cast<uint8_t>(i));
}
void FadeOut(uint8_t) {
  MouseHide();
  ClearScreen();
  MouseShow();
}
// FadeOut leaves the DAC untouched, so no darkened colours need raising here.
void FadeIn(uint8_t) {}
