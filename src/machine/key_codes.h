// SPDX-License-Identifier: GPL-2.0-or-later
// Key codes as the keyboard BIOS gives them: an ordinary key as its character code, an
// extended key as 0 and then its scan code.
#pragma once

#include <cstdint>

inline constexpr uint8_t KeyBackspace = 8;
inline constexpr uint8_t KeyTab = 9;
inline constexpr uint8_t KeyEnter = 13;
inline constexpr uint8_t KeyEscape = 27;

inline constexpr uint8_t ScanShiftTab = 15;
inline constexpr uint8_t ScanAltS = 31;
inline constexpr uint8_t ScanHome = 71;
inline constexpr uint8_t ScanUp = 72;
inline constexpr uint8_t ScanPageUp = 73;
inline constexpr uint8_t ScanLeft = 75;
inline constexpr uint8_t ScanRight = 77;
inline constexpr uint8_t ScanEnd = 79;
inline constexpr uint8_t ScanDown = 80;
inline constexpr uint8_t ScanPageDown = 81;
inline constexpr uint8_t ScanDelete = 83;
