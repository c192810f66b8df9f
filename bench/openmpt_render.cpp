// SPDX-License-Identifier: GPL-2.0-or-later
// The least a libopenmpt player does: load a module, render it to nowhere. The reference
// for the peak memory of a whole run.
//
//   openmpt_render MODULE [SECONDS]
#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: openmpt_render MODULE [SECONDS]\n");
    return 2;
  }
  constexpr int Rate = 44100;
  constexpr std::size_t Frames = 2048;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) return 1;
  std::vector<char> data;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    data.insert(data.end(), chunk, chunk + n);
  std::fclose(file);
  openmpt_module* module = openmpt_module_create_from_memory2(
      data.data(), data.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!module) return 1;
  std::vector<int16_t> block(2 * Frames);
  for (double done = 0; done < seconds; done += static_cast<double>(Frames) / Rate) {
    if (openmpt_module_read_interleaved_stereo(module, Rate, Frames, block.data()) == 0) break;
  }
  openmpt_module_destroy(module);
  return 0;
}
