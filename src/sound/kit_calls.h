// SPDX-License-Identifier: GPL-2.0-or-later
// The door every kit operation goes through first. The program's KitEnter lets every call
// through; the tests link their own in its place, which counts the calls and fails the
// ones a test asks for.
#pragma once

enum class KitOp {
  Allocate,
  Free,
  EmsStart,
  EmsStop,
  TimerInstall,
  TimerRemove,
  DeviceDetect,
  DeviceInitialise,
  DeviceClose,
  OpenChannels,
  CloseChannels,
  FileOpen,
  FileRead,
  FileClose,
  PlayerIdentify,
  PlayerInitialise,
  PlayerClose,
  LoadModule,
  FreeModule,
  PlayModule,
  StopModule,
  AttachTimer,
  DetachTimer,
  Count
};

// The code the call of op fails with before it does anything, 0 to go on.
int KitEnter(KitOp op);
