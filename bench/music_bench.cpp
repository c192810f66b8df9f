// SPDX-License-Identifier: GPL-2.0-or-later
// CPU time per second of audio for three players of the title music, each at its own
// defaults: ours (libopenmpt through the sound kit, at the program's default mixing rate,
// stereo, 16 bit), Debian's openmpt123 (the same library and filter, to standard output),
// and a minimal libxmp renderer (another player: a reference that is not the same code).
// Lower is better.
//
//   music_bench [passes]   (default 5 passes through the song)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "sound/module_playback.h"
#include "sound/sound_config.h"
#include "sound/sound_kit.h"
#include "sound/sound_output.h"

namespace {

constexpr int BlockFrames = 4096;
constexpr int XmpRate = 44100;  // libxmp's own default; stereo, 16 bit

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Ours(double audioSeconds, const std::string& path) {
  SoundDefaults();
  const int rate = SoundSettings.mixingRate;
  ModuleHandle module = nullptr;
  if (KitLoadModule(path.c_str(), SoundDeviceTable[NoSoundDevice], module) != 0) return -1;
  const auto frames = static_cast<std::size_t>(audioSeconds * rate);
  std::vector<int16_t> block(2 * BlockFrames);
  const double start = CpuSeconds();
  for (std::size_t done = 0; done < frames; done += BlockFrames) {
    KitRender(module, rate, 2, 16, reinterpret_cast<uint8_t*>(block.data()),
              block.size() * sizeof(int16_t));
  }
  const double spent = CpuSeconds() - start;
  KitShutdown();
  return spent;
}

// openmpt123 with nothing but what keeps it quiet and on standard output; `repeats` extra
// passes. Negative when it could not run.
double Openmpt123(const std::string& path, int repeats) {
  const double before = ChildCpuSeconds();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string repeat = std::to_string(repeats);
    execlp("openmpt123", "openmpt123", "--quiet", "--batch", "--stdout", "--repeat", repeat.c_str(),
           path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ChildCpuSeconds() - before;
}

double Libxmp(double audioSeconds) {
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, EmbeddedModule, static_cast<long>(EmbeddedModuleSize)) !=
      0) {
    xmp_free_context(context);
    return -1;
  }
  const double start = CpuSeconds();
  xmp_start_player(context, XmpRate, 0);
  std::vector<int16_t> block(2 * BlockFrames);
  const auto frames = static_cast<std::size_t>(audioSeconds * XmpRate);
  for (std::size_t done = 0; done < frames; done += BlockFrames) {
    xmp_play_buffer(context, block.data(), static_cast<int>(block.size() * sizeof(int16_t)), 0);
  }
  xmp_end_player(context);
  const double spent = CpuSeconds() - start;
  xmp_release_module(context);
  xmp_free_context(context);
  return spent;
}

void Line(const char* label, double cpu, double audioSeconds) {
  if (cpu <= 0) {
    std::printf("  %-44s %10s\n", label, "not available");
    return;
  }
  std::printf("  %-44s %7.2f ms\n", label, cpu / audioSeconds * 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string path = "/tmp/music-bench-XXXXXX.mod";
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0 ||
      write(fd, EmbeddedModule, EmbeddedModuleSize) != static_cast<ssize_t>(EmbeddedModuleSize)) {
    std::perror("music_bench: staging the module");
    return 1;
  }
  close(fd);

  ModuleHandle probe = nullptr;
  if (KitLoadModule(path.c_str(), SoundDeviceTable[NoSoundDevice], probe) != 0) {
    std::fprintf(stderr, "music_bench: the module does not load\n");
    unlink(path.c_str());
    return 1;
  }
  const double audioSeconds = KitModuleDuration(probe) * passes;
  KitShutdown();

  const double ours = Ours(audioSeconds, path);
  const double openmpt = Openmpt123(path, passes - 1);
  const double xmp = Libxmp(audioSeconds);
  unlink(path.c_str());

  std::printf("CPU per second of audio, %.1f s of the title music (lower is better)\n",
              audioSeconds);
  Line("appgen (libopenmpt, 44.1 kHz stereo 16 bit)", ours, audioSeconds);
  Line("openmpt123 --stdout, its defaults", openmpt, audioSeconds);
  Line("libxmp, its defaults (44.1 kHz stereo 16 bit)", xmp, audioSeconds);
  if (ours > 0 && openmpt > 0) std::printf("  appgen / openmpt123: %.2f\n", ours / openmpt);
  if (ours > 0 && xmp > 0) std::printf("  appgen / libxmp:     %.2f\n", ours / xmp);
  return 0;
}
