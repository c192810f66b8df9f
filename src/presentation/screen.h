// SPDX-License-Identifier: GPL-2.0-or-later
// Full-screen text images and their painter.
#pragma once

#include <array>
#include <cstdint>

// 2000 cells of character and attribute, row 1 column 1 first.
using ScreenImage = std::array<uint8_t, 4000>;

extern const ScreenImage TitleScreen;
extern const ScreenImage ArtistScreen;
extern const ScreenImage CoderScreen;
extern const ScreenImage ComposerScreen;
extern const ScreenImage CourierScreen;
extern const ScreenImage FreeTextScreen;
extern const ScreenImage FinalScreen;

// Paints the image; leaves the cursor at column 1, row 2 and the current colours those of
// the image's cell at column 80, row 1.
void ShowScreen(const ScreenImage& image);
