// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' side of the sound kit, linked into the tests in place of the program's door:
// every kit call counted, the next call of an operation made to fail, a watcher that sees
// each call as it is entered, and looks into what the kit plays.
#pragma once

#include "platform/audio.h"
#include "sound/kit_calls.h"
#include "sound/sound_types.h"

// The next call of op fails with code.
void KitFailNext(KitOp op, int code);
int KitCallCount(KitOp op);
// The watcher sees every call as it is entered, before it does anything.
void KitWatchCalls(void (*watcher)(KitOp op));
// No failures waiting, no watcher, every count 0.
void KitResetSeam();

int KitModuleOrder(ModuleHandle module);        // song position now playing
double KitModuleSeconds(ModuleHandle module);   // time into the song
double KitModuleDuration(ModuleHandle module);  // one pass through the song
// The mixer's interpolation, in filter taps: 1 none, 2 linear, 4 cubic, 8 (what plays
// unless told otherwise) a windowed sinc. Lets a benchmark set players alike.
int KitSetInterpolation(ModuleHandle module, int taps);
// The format the output was opened with: the rate and mode the settings asked for, as far
// as the mixer takes them.
AudioFormat KitOutputFormat();
