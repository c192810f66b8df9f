// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/hardware.h"

VideoState Video;
MouseDriverState MouseDriver;
std::deque<uint8_t> KeyBuffer;

DacRegisters StandardDac() {
  DacRegisters dac{};
  // Entries 0-63 follow the EGA rgbRGB bit layout: bit 0/3 blue, 1/4 green, 2/5 red,
  // low bits worth 42, high bits worth 21.
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int low, int high) {
      return static_cast<uint8_t>(((i >> low) & 1) * 42 + ((i >> high) & 1) * 21);
    };
    dac[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  // Entries 64 and up are never shown in text mode; they stay black.
  return dac;
}

void ResetVideoToTextMode() {
  for (int i = 0; i < ScreenCells; ++i) {
    Video.memory[i * 2] = ' ';
    Video.memory[i * 2 + 1] = 7;
  }
  Video.cursorColumn = 1;
  Video.cursorRow = 1;
  Video.cursorShape = PowerOnCursorShape;
  Video.dac = StandardDac();
  Video.changed = true;
}

void ResetHardwareState() {
  Video = VideoState{};
  ResetVideoToTextMode();
  MouseDriver = MouseDriverState{};
  KeyBuffer.clear();
}
