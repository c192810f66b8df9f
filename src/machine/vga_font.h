// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel screen's font, built in: a PSF1 file of 256 glyphs, 8 by 16, in code page 437
// order, followed by its Unicode table (Debian's console-data default8x16).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t PsfMagic[2] = {0x36, 0x04};
inline constexpr std::size_t PsfHeaderBytes = 4;  // magic, mode, bytes per glyph
inline constexpr uint8_t PsfModeHasTable = 0x02;  // a Unicode table follows the glyphs
inline constexpr uint8_t PsfMode512 = 0x01;       // 512 glyphs instead of 256

extern const uint8_t VgaFontPsf[];
extern const std::size_t VgaFontPsfSize;
