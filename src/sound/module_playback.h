// SPDX-License-Identifier: GPL-2.0-or-later
// The background music: staging, playing and stopping the embedded module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/short_text.h"
#include "sound/sound_kit.h"
#include "sound/sound_types.h"

// The bytes identification reads: the ProTracker header up to its signature.
inline constexpr std::size_t ModuleHeaderSize = 1084;

int IdentifyScreamTracker3(const uint8_t* header, int& result);
int IdentifyProTracker(const uint8_t* header, int& result);

inline constexpr std::array<ModulePlayer, 2> ModulePlayerTable = {{
    {"Scream Tracker 3 modules", 0, IdentifyScreamTracker3, KitPlayerInitialise, KitPlayerClose,
     KitLoadModule, KitLoadModuleBytes, KitFreeModule, KitPlayModule, KitStopModule, KitAttachTimer,
     KitDetachTimer},
    {"ProTracker-format modules", 1, IdentifyProTracker, KitPlayerInitialise, KitPlayerClose,
     KitLoadModule, KitLoadModuleBytes, KitFreeModule, KitPlayModule, KitStopModule, KitAttachTimer,
     KitDetachTimer},
}};

// The code of the player that took the loaded module.
extern uint8_t ModuleTypeCode;

// The background music from StartMusic to StopModule; null when none plays. Only the
// playback sets it.
extern ModuleHandle MusicModule;

// Built in from assets/music at build time.
extern const uint8_t EmbeddedModule[];
extern const std::size_t EmbeddedModuleSize;

ModuleHandle PlayModule(const ShortText& fileName, int16_t firstChannel);
// The same for a module already in memory, which the kit copies.
ModuleHandle PlayModuleBytes(const uint8_t* bytes, std::size_t size, int16_t firstChannel);
void StopModule(ModuleHandle handle);
// Plays the EmbeddedModule. A sound device loads it from a file staged in a directory of our
// own under TMPDIR (or /tmp where TMPDIR will not do); No Sound takes it from memory, so a
// run without sound never touches the disk for it.
void StartMusic();
uint8_t* ZeroTerminatedName(const ShortText& name);

// The end of a run by any other way (an I/O failure, say): stops the music and the output
// and frees what the kit holds, without a word on the screen.
void ReleaseSoundQuietly();
