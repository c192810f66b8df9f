// SPDX-License-Identifier: GPL-2.0-or-later
// Console, cursor shape and mouse services: what every page and editor relies on from the
// screen, keyboard, text cursor and mouse. Written once over the back-end in use.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/short_text.h"
#include "machine/video.h"

// Screen and colours. Positions are 1-based; colours 0-15, backgrounds 0-7.
void ClearScreen();
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
void SetTextColor(int color);
void SetTextBackground(int color);
uint8_t CurrentAttribute();
void WriteChar(uint8_t ch);
void WriteText(const ShortText& text);
// Stores a cell directly in video memory (what a screen painter may do instead of
// writing through the cursor).
void PokeCell(int column, int row, uint8_t ch, uint8_t attribute);

// Keyboard. An extended key reads as 0, then its scan code.
bool KeyWaiting();
uint8_t ReadKeyCode();
// Empties the keyboard buffer, as a wait for a key that must answer what is on the screen
// does first: keys typed before it appeared do not count.
void DiscardTypedKeys();

// A palette fade of durationMs towards target begins now (the screen may show its end
// as soon as it can no longer show the steps in time).
void AnnounceFade(const DacRegisters& target, uint32_t durationMs);

// Waits; input typed meanwhile is kept.
void Pause(uint32_t ms);
// The console's clock, in ms from an arbitrary start.
uint64_t ElapsedMs();
// Waits until the clock reads atMs (at once when it already has), like Pause. Steps paced
// on deadlines keep their pace whatever each step costs; pauses one after the other would
// add up what every step takes on top of its wait.
void PauseUntil(uint64_t atMs);

// Once the run is over: shows the screen as the run left it and hands back the exit code of
// an end from outside that came meanwhile (0 when none), since nothing can unwind any more.
int PresentLastScreen();

// Cursor shape as in machine/video.h.
void SetCursorShape(uint16_t shape);
void HideCursor();
void ShowCursor();

// Mouse driver services.
uint8_t MouseReset();  // 1 when a driver answered
void MouseShow();
void MouseHide();
uint8_t MouseButtonDown();  // left button
uint8_t MouseColumn();      // 1..80
uint8_t MouseRow();         // 1..25
