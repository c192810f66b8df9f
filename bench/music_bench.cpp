// SPDX-License-Identifier: GPL-2.0-or-later
// How fast our player renders the title music: seconds of audio per CPU second, against
// Debian's openmpt123 rendering the same module to standard output in the same run.
//
//   music_bench [passes]   (default 5 passes through the song)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "sound/module_playback.h"
#include "sound/sound_kit.h"
#include "sound/sound_output.h"

namespace {

constexpr int Rate = 44100;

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

// openmpt123 playing `repeats` extra passes as 16-bit stereo to standard output, thrown
// away. Returns its CPU seconds, or a negative number when it could not run.
double TimeOpenmpt123(const std::string& path, int repeats) {
  const double before = ChildCpuSeconds();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string repeat = std::to_string(repeats);
    const std::string rate = std::to_string(Rate);
    execlp("openmpt123", "openmpt123", "--quiet", "--batch", "--stdout", "--no-float",
           "--samplerate", rate.c_str(), "--channels", "2", "--repeat", repeat.c_str(),
           path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ChildCpuSeconds() - before;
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

  ModuleHandle module = nullptr;
  if (KitLoadModule(path.c_str(), SoundDeviceTable[NoSoundDevice], module) != 0) {
    std::fprintf(stderr, "music_bench: the module does not load\n");
    unlink(path.c_str());
    return 1;
  }
  const double audioSeconds = KitModuleDuration(module) * passes;
  const auto frames = static_cast<std::size_t>(audioSeconds * Rate);
  std::vector<int16_t> block(2 * 4096);
  const double start = CpuSeconds();
  for (std::size_t done = 0; done < frames; done += 4096) {
    KitRender(module, Rate, 2, 16, reinterpret_cast<uint8_t*>(block.data()),
              block.size() * sizeof(int16_t));
  }
  const double ours = CpuSeconds() - start;
  KitShutdown();

  const double theirs = TimeOpenmpt123(path, passes - 1);
  unlink(path.c_str());

  std::printf("audio rendered:          %.1f s (44.1 kHz stereo, 16 bit)\n", audioSeconds);
  std::printf("our player:              %.3f CPU s  = %.0f s of audio per CPU second\n", ours,
              audioSeconds / ours);
  if (theirs <= 0) {
    std::printf("openmpt123:              not available\n");
    return 0;
  }
  std::printf("openmpt123 --stdout:     %.3f CPU s  = %.0f s of audio per CPU second\n", theirs,
              audioSeconds / theirs);
  std::printf("ratio (ours/openmpt123): %.2f\n", theirs / ours);
  return 0;
}
