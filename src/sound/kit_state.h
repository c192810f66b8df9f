// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's own record, for the kit and for the tests' kit library, which looks into it
// (where the music is, how it is rendered); nothing else includes this.
#pragma once

#include <libopenmpt/libopenmpt.h>

#include <chrono>
#include <cstddef>
#include <cstdio>

#include "platform/audio.h"
#include "platform/host_clock.h"
#include "sound/sound_types.h"

struct LoadedModule {
  openmpt_module* module;
  int channels;
};

struct KitFileRecord {
  std::FILE* file;
};

inline constexpr std::size_t KitBlockSlots = 16;
inline constexpr std::size_t KitModuleSlots = 4;
inline constexpr std::size_t KitFileSlots = 8;

// Plain data only: the callback thread may still read it while the program unwinds.
struct KitRecord {
  uint8_t* blocks[KitBlockSlots] = {};
  LoadedModule modules[KitModuleSlots] = {};
  KitFileRecord files[KitFileSlots] = {};
  int hostPresent = -1;  // not probed yet
  bool timerInstalled = false;
  bool deviceOpen = false;
  AudioFormat format = {};
  int channelsOpen = 0;
  bool playerUp = false;
  LoadedModule* playing = nullptr;  // read by the callback
  bool hooked = false;              // read by the callback
  // The silent device renders nothing and has no audio thread: the music's position is
  // kept by the timer's clock, for whoever asks where it is.
  bool silent = false;
  HostClock* clock = nullptr;  // the timer's, from its installation on
  double silentSeconds = 0;    // played up to silentSince
  HostClock::Duration silentSince = {};
};

extern KitRecord Kit;

// A module in one of the kit's slots.
bool KitOwnsModule(ModuleHandle module);

// The silent device's clock: it runs while the timer plays a module.
inline bool KitSilentClockRuns() {
  return Kit.silent && Kit.hooked && Kit.playing != nullptr;
}

inline HostClock::Duration KitClockNow() {
  return Kit.clock != nullptr ? Kit.clock->Now() : HostClock::Duration{};
}

inline double KitSecondsBetween(HostClock::Duration from, HostClock::Duration to) {
  return std::chrono::duration<double>(to - from).count();
}

// How far the silent device has played the module that plays now.
inline double KitSilentSeconds() {
  return Kit.silentSeconds +
         (KitSilentClockRuns() ? KitSecondsBetween(Kit.silentSince, KitClockNow()) : 0);
}
