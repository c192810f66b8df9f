// SPDX-License-Identifier: GPL-2.0-or-later
// Key codes as the keyboard BIOS gives them: an ordinary key as its character code, an
// extended key as 0 and then its scan code.
#pragma once

#include <cstdint>

inline constexpr uint8_t KeyCtrlA = 1;  // Ctrl with the letters: 1 to 26
inline constexpr uint8_t KeyBackspace = 8;
inline constexpr uint8_t KeyTab = 9;
inline constexpr uint8_t KeyLineFeed = 10;  // Ctrl-Enter, Ctrl-J
inline constexpr uint8_t KeyEnter = 13;
inline constexpr uint8_t KeyEscape = 27;
inline constexpr uint8_t KeyCtrlBackslash = 28;
inline constexpr uint8_t KeyCtrlRightBracket = 29;
inline constexpr uint8_t KeyCtrl6 = 30;
inline constexpr uint8_t KeyCtrlMinus = 31;
inline constexpr uint8_t KeySpace = 32;
inline constexpr uint8_t KeyCtrlBackspace = 127;

inline constexpr uint8_t ScanCtrl2 = 3;
inline constexpr uint8_t ScanShiftTab = 15;
inline constexpr uint8_t ScanAltS = 31;
inline constexpr uint8_t ScanF1 = 59;  // to F10, 68
inline constexpr uint8_t ScanHome = 71;
inline constexpr uint8_t ScanUp = 72;
inline constexpr uint8_t ScanPageUp = 73;
inline constexpr uint8_t ScanLeft = 75;
inline constexpr uint8_t ScanRight = 77;
inline constexpr uint8_t ScanEnd = 79;
inline constexpr uint8_t ScanDown = 80;
inline constexpr uint8_t ScanPageDown = 81;
inline constexpr uint8_t ScanInsert = 82;
inline constexpr uint8_t ScanDelete = 83;
inline constexpr uint8_t ScanShiftF1 = 84;  // to Shift-F10, 93
inline constexpr uint8_t ScanCtrlF1 = 94;   // to Ctrl-F10, 103
inline constexpr uint8_t ScanCtrlLeft = 115;
inline constexpr uint8_t ScanCtrlRight = 116;
inline constexpr uint8_t ScanCtrlEnd = 117;
inline constexpr uint8_t ScanCtrlPageDown = 118;
inline constexpr uint8_t ScanCtrlHome = 119;
inline constexpr uint8_t ScanCtrlPageUp = 132;
