// SPDX-License-Identifier: GPL-2.0-or-later
// The program's music rendered offline, as its callback renders it: the embedded module
// from its start, 44.1 kHz stereo 16-bit, written raw to standard output. What the sound
// server tests hold a recording of the real output against.
//
//   music_render SECONDS > music.raw
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/fd_write.h"
#include "sound/module_playback.h"
#include "sound/sound_kit.h"
#include "sound/sound_output.h"

namespace {

constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr int Bits = 16;
constexpr std::size_t BlockFrames = 2048;
constexpr std::size_t FrameBytes = Channels * Bits / 8;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: music_render SECONDS\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  ModuleHandle module = nullptr;
  if (KitLoadModuleBytes(EmbeddedModule, EmbeddedModuleSize, SoundDeviceTable[NoSoundDevice],
                         module) != 0) {
    std::fprintf(stderr, "music_render: the module does not load\n");
    return 1;
  }
  std::vector<uint8_t> block(BlockFrames * FrameBytes);
  const auto frames = static_cast<std::size_t>(seconds * Rate);
  for (std::size_t done = 0; done < frames; done += BlockFrames) {
    KitRender(module, Rate, Channels, Bits, block.data(), block.size());
    if (WriteFully(STDOUT_FILENO, block.data(), block.size()) != 0) return 1;
  }
  KitShutdown();
  return 0;
}
