// SPDX-License-Identifier: GPL-2.0-or-later
#include "input/console.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/program_end.h"
#include "platform/backend.h"

namespace {

uint8_t TextAttr = 7;

uint8_t* CellAt(int column, int row) {
  return &Video.memory[((row - 1) * ScreenColumns + (column - 1)) * 2];
}

void ScrollUp() {
  std::memmove(Video.memory.data(), Video.memory.data() + ScreenColumns * 2,
               (ScreenRows - 1) * ScreenColumns * 2);
  for (int c = 1; c <= ScreenColumns; ++c) {
    uint8_t* cell = CellAt(c, ScreenRows);
    cell[0] = ' ';
    cell[1] = TextAttr;
  }
  VideoWritten();
}

void LineFeed() {
  if (Video.cursorRow < ScreenRows) {
    ++Video.cursorRow;
  } else {
    ScrollUp();
  }
}

// Right after something happened (a key, the mouse, a change on the screen) the program
// polls without waiting, so a routine that checks twice in a row sees no time pass in
// between; once nothing has happened for a few ms, each poll waits briefly for input
// instead of spinning.
constexpr uint64_t SpinAfterActivityMs = 5;
uint64_t LastActivityMs = 0;
// The screen as it was when last handed to the back-end: a write since is activity.
uint64_t PresentedGeneration = 0;

// An end from outside (a signal, a hang-up) turns into the program's end here, in the
// middle of the run, where everything can still unwind and restore itself.
void EndIfAskedFromOutside() {
  if (const int code = ActiveBackend->TakePendingEnd()) EndProgram(code);
}

void Service(int waitMs) {
  if (Video.generation != PresentedGeneration) LastActivityMs = ActiveBackend->NowMs();
  PresentScreen();
  EndIfAskedFromOutside();
  if (ActiveBackend->NowMs() - LastActivityMs < SpinAfterActivityMs) waitMs = 0;
  const InputSnapshot before = TakeInputSnapshot();
  ActiveBackend->PollInput(waitMs);
  EndIfAskedFromOutside();
  if (InputArrivedSince(before)) LastActivityMs = ActiveBackend->NowMs();
}

}  // namespace

void PresentScreen() {
  PresentedGeneration = Video.generation;
  ActiveBackend->Present();
}

void ClearScreen() {
  for (int i = 0; i < ScreenCells; ++i) {
    Video.memory[i * 2] = ' ';
    Video.memory[i * 2 + 1] = TextAttr;
  }
  Video.cursorColumn = 1;
  Video.cursorRow = 1;
  VideoWritten();
}

void MoveCursor(int column, int row) {
  Video.cursorColumn = std::clamp(column, 1, ScreenColumns);
  Video.cursorRow = std::clamp(row, 1, ScreenRows);
  VideoWritten();
}

int CursorColumn() {
  return Video.cursorColumn;
}
int CursorRow() {
  return Video.cursorRow;
}

void SetTextColor(int color) {
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (color & 0x0F));
}

void SetTextBackground(int color) {
  TextAttr = static_cast<uint8_t>((TextAttr & 0x8F) | ((color & 0x07) << 4));
}

uint8_t CurrentAttribute() {
  return TextAttr;
}

void WriteChar(uint8_t ch) {
  switch (ch) {
    case 7:  // bell: nothing to store
      return;
    case 8:
      if (Video.cursorColumn > 1) --Video.cursorColumn;
      VideoWritten();
      return;
    case 10:
      LineFeed();
      VideoWritten();
      return;
    case 13:
      Video.cursorColumn = 1;
      VideoWritten();
      return;
    default:
      break;
  }
  uint8_t* cell = CellAt(Video.cursorColumn, Video.cursorRow);
  cell[0] = ch;
  cell[1] = TextAttr;
  VideoWritten();
  if (++Video.cursorColumn > ScreenColumns) {
    Video.cursorColumn = 1;
    LineFeed();
  }
}

void WriteText(const ShortText& text) {
  for (unsigned char ch : text) WriteChar(ch);
}

void PokeCell(int column, int row, uint8_t ch, uint8_t attribute) {
  uint8_t* cell = CellAt(column, row);
  cell[0] = ch;
  cell[1] = attribute;
  VideoWritten();
}

// A look at the keyboard never waits, as on the machine this copies: a routine that
// throws away keys typed ahead must not sit there catching new ones.
bool KeyWaiting() {
  Service(0);
  return !KeyBuffer.empty();
}

uint8_t ReadKeyCode() {
  while (KeyBuffer.empty()) Service(ActiveBackend->IdleWaitMs());
  uint8_t code = KeyBuffer.front();
  KeyBuffer.pop_front();
  LastActivityMs = ActiveBackend->NowMs();
  return code;
}

void DiscardTypedKeys() {
  KeyBuffer.clear();
}

void AnnounceFade(const DacRegisters& target, uint32_t durationMs) {
  ActiveBackend->FadeUnderway(target, ActiveBackend->NowMs() + durationMs);
}

namespace {

// Shows the screen, then waits as long as howLong() says once it is shown.
template <typename F>
void PresentThenSleep(F howLong) {
  PresentScreen();
  EndIfAskedFromOutside();
  ActiveBackend->Sleep(howLong());
  EndIfAskedFromOutside();
  LastActivityMs = ActiveBackend->NowMs();
}

}  // namespace

void Pause(uint32_t ms) {
  PresentThenSleep([ms] { return ms; });
}

uint64_t ElapsedMs() {
  return ActiveBackend->NowMs();
}

void PauseUntil(uint64_t atMs) {
  PresentThenSleep([atMs] {
    const uint64_t now = ActiveBackend->NowMs();
    return atMs > now ? static_cast<uint32_t>(atMs - now) : 0u;
  });
}

void SetCursorShape(uint16_t shape) {
  Video.cursorShape = shape;
  VideoWritten();
}

void HideCursor() {
  SetCursorShape(CursorHiddenBit);
}
void ShowCursor() {
  SetCursorShape(NormalCursorShape);
}

uint8_t MouseReset() {
  ActiveBackend->MouseEnable();
  if (!MouseDriver.present) return 0;
  MouseDriver.pointerLevel = -1;
  MouseDriver.x = MouseResetX;
  MouseDriver.y = MouseResetY;
  return 1;
}

void MouseShow() {
  if (MouseDriver.pointerLevel < 0) ++MouseDriver.pointerLevel;
}

void MouseHide() {
  --MouseDriver.pointerLevel;
}

// Every polling loop of the program asks for the button once a pass, so this is where a
// loop with nothing to do waits: briefly, and only until something arrives.
uint8_t MouseButtonDown() {
  Service(KeyBuffer.empty() ? ActiveBackend->IdleWaitMs() : 0);
  return MouseDriver.leftDown ? 1 : 0;
}

uint8_t MouseColumn() {
  ActiveBackend->PollInput(0);
  EndIfAskedFromOutside();
  return static_cast<uint8_t>(static_cast<unsigned>(MouseDriver.x) / MouseUnitsPerCell + 1);
}

uint8_t MouseRow() {
  ActiveBackend->PollInput(0);
  EndIfAskedFromOutside();
  return static_cast<uint8_t>(static_cast<unsigned>(MouseDriver.y) / MouseUnitsPerCell + 1);
}

int PresentLastScreen() {
  PresentScreen();
  return ActiveBackend->TakePendingEnd();
}
