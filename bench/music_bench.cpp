// SPDX-License-Identifier: GPL-2.0-or-later
// CPU time per second of audio for three players of the title music, all set alike: 44.1 kHz,
// stereo, 16-bit integers, the same interpolation. Ours (libopenmpt through the sound kit),
// Debian's openmpt123 (the same library, to standard output) and a minimal libxmp renderer
// (another player: a reference that is not the same code). libxmp has no 8-tap filter, the
// one the program plays with; it is compared at the interpolations it has.
//
// Rendered two ways: flat out (a hot loop over whole passes of the song), and paced, one
// 2048-frame block at a time on the clock as an audio callback asks for it (ours through the
// real output path: SDL's dummy device calling the kit's callback). Lower is better.
//
//   music_bench [passes] [paced-seconds]   (default 3 passes, 5 s)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "kit_seam.h"
#include "platform/audio.h"
#include "platform/memory_console.h"
#include "sound/module_playback.h"
#include "sound/sound_config.h"
#include "sound/sound_kit.h"
#include "sound/sound_output.h"

namespace {

constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr int BlockFrames = 2048;  // what the audio output asks for at a time
constexpr int BlockBytes = BlockFrames * Channels * static_cast<int>(sizeof(int16_t));
constexpr long NsPerSecond = 1'000'000'000;
constexpr long BlockNs = BlockFrames * NsPerSecond / Rate;

struct Interpolation {
  const char* name;
  int taps;       // libopenmpt's filter length
  int xmpInterp;  // -1: libxmp has no such filter
};

constexpr Interpolation Interpolations[] = {
    {"nearest", 1, XMP_INTERP_NEAREST},
    {"linear", 2, XMP_INTERP_LINEAR},
    {"cubic (libxmp: spline)", 4, XMP_INTERP_SPLINE},
    {"8-tap sinc (appgen's)", 8, -1},
};

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double CpuSeconds() {
  return Seconds(CLOCK_PROCESS_CPUTIME_ID);
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU of every thread of a running process, from the scheduler's own count (ns).
double ProcessCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  double total = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::FILE* file = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
    if (file == nullptr) continue;
    unsigned long long ns = 0;
    if (std::fscanf(file, "%llu", &ns) == 1) total += static_cast<double>(ns) * 1e-9;
    std::fclose(file);
  }
  closedir(dir);
  return total;
}

// Waits until the next block is due; the deadlines do not drift.
void WaitForBlock(timespec& due) {
  due.tv_nsec += BlockNs;
  while (due.tv_nsec >= NsPerSecond) {
    due.tv_nsec -= NsPerSecond;
    ++due.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
  }
}

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

ModuleHandle LoadOurs(const std::string& path, int taps) {
  ModuleHandle module = nullptr;
  if (KitLoadModule({AT_FDCWD, path.c_str()}, SoundDeviceTable[NoSoundDevice], module) != 0)
    return nullptr;
  if (KitSetInterpolation(module, taps) != 0) return nullptr;
  return module;
}

double Ours(double audioSeconds, const std::string& path, int taps) {
  ModuleHandle module = LoadOurs(path, taps);
  if (module == nullptr) return -1;
  const auto frames = static_cast<std::size_t>(audioSeconds * Rate);
  std::vector<uint8_t> block(BlockBytes);
  const double start = CpuSeconds();
  for (std::size_t done = 0; done < frames; done += BlockFrames)
    KitRender(module, Rate, Channels, 16, block.data(), block.size());
  const double spent = CpuSeconds() - start;
  KitShutdown();
  return spent;
}

// The program's own path: the kit's callback on SDL's dummy device, which asks for blocks
// in real time; the whole process's CPU (the audio thread's) while `seconds` pass. With no
// module, the output alone: SDL's thread handed silence.
double OursPaced(double seconds, const std::string& path, int taps) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SoundDevice& device = SoundDeviceTable[0];
  if (KitTimerInstall(SteadyClock()) != 0 || KitHostInitialise(device, Rate, 0) != 0) return -1;
  if (taps > 0) {
    ModuleHandle module = LoadOurs(path, taps);
    if (module == nullptr || KitOpenChannels(KitModuleChannels(module)) != 0 ||
        KitPlayModule(module, 0, KitModuleChannels(module), 0, 32767) != 0 || KitAttachTimer() != 0)
      return -1;
  }
  const double start = CpuSeconds();
  timespec until = Now();
  until.tv_sec += static_cast<time_t>(seconds);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
  const double spent = CpuSeconds() - start;
  KitShutdown();
  AudioShutdown();
  unsetenv("SDL_AUDIODRIVER");
  return spent;
}

// openmpt123 set like ours; `repeats` extra passes. Flat out to /dev/null, or into a pipe
// read at the output's pace for `pacedSeconds` (its CPU then counted only over that
// stretch, once it has started and filled the pipe). Negative when it could not run.
double Openmpt123(const std::string& path, int taps, int repeats, double pacedSeconds) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const double before = ChildCpuSeconds();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(pacedSeconds > 0 ? pipeFds[1] : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(pipeFds[0]);
    const std::string repeat = std::to_string(repeats);
    const std::string filter = std::to_string(taps);
    const std::string rate = std::to_string(Rate);
    execlp("openmpt123", "openmpt123", "--quiet", "--batch", "--stdout", "--samplerate",
           rate.c_str(), "--channels", "2", "--no-float", "--filter", filter.c_str(), "--repeat",
           repeat.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  if (child < 0) {
    close(pipeFds[0]);
    return -1;
  }
  std::vector<char> block(BlockBytes);
  double spent = -1;
  if (pacedSeconds > 0) {
    // A second of output first: openmpt123 is started and the pipe is full.
    timespec due = Now();
    constexpr int WarmUpBlocks = Rate / BlockFrames;
    const int blocks = static_cast<int>(pacedSeconds * Rate / BlockFrames);
    double startCpu = 0;
    for (int k = 0; k < WarmUpBlocks + blocks; ++k) {
      if (k == WarmUpBlocks) startCpu = ProcessCpuSeconds(child);
      std::size_t got = 0;
      while (got < block.size()) {
        const ssize_t n = read(pipeFds[0], block.data() + got, block.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got < block.size()) break;
      WaitForBlock(due);
      if (k + 1 == WarmUpBlocks + blocks) spent = ProcessCpuSeconds(child) - startCpu;
    }
    kill(child, SIGKILL);
  }
  close(pipeFds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) < 0) return -1;
  if (pacedSeconds > 0) return spent;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ChildCpuSeconds() - before;
}

// libxmp flat out, or paced one block per block time for `pacedSeconds`.
double Libxmp(double audioSeconds, int interp, double pacedSeconds) {
  if (interp < 0) return -1;
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, EmbeddedModule, static_cast<long>(EmbeddedModuleSize)) !=
      0) {
    xmp_free_context(context);
    return -1;
  }
  const double start = CpuSeconds();
  xmp_start_player(context, Rate, 0);  // stereo, signed 16 bit
  xmp_set_player(context, XMP_PLAYER_INTERP, interp);
  std::vector<int16_t> block(BlockFrames * Channels);
  const auto blockBytes = static_cast<int>(block.size() * sizeof(int16_t));
  if (pacedSeconds > 0) {
    timespec due = Now();
    const int blocks = static_cast<int>(pacedSeconds * Rate / BlockFrames);
    for (int k = 0; k < blocks; ++k) {
      xmp_play_buffer(context, block.data(), blockBytes, 0);
      WaitForBlock(due);
    }
  } else {
    const auto frames = static_cast<std::size_t>(audioSeconds * Rate);
    for (std::size_t done = 0; done < frames; done += BlockFrames)
      xmp_play_buffer(context, block.data(), blockBytes, 0);
  }
  xmp_end_player(context);
  const double spent = CpuSeconds() - start;
  xmp_release_module(context);
  xmp_free_context(context);
  return spent;
}

// The least of a few tries: the machine is shared, and nothing makes a run faster than it is.
constexpr int Tries = 3;
template <typename F>
double Best(F run) {
  double best = -1;
  for (int k = 0; k < Tries; ++k) {
    const double spent = run();
    if (spent >= 0 && (best < 0 || spent < best)) best = spent;
  }
  return best;
}

// openmpt123's own start (loading its libraries, scanning the song for its length) is left
// out: the difference between a run of every pass and a run of one.
double Openmpt123FlatOut(const std::string& path, int taps, int passes) {
  const double all = Best([&] { return Openmpt123(path, taps, passes - 1, 0); });
  const double one = Best([&] { return Openmpt123(path, taps, 0, 0); });
  return all < 0 || one < 0 || passes < 2 ? all : (all - one) * passes / (passes - 1);
}

std::string Cell(double cpu, double audioSeconds) {
  if (cpu < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", cpu / audioSeconds * 1000.0);
  return text;
}

void Row(const char* label, double ours, double openmpt, double xmp, double audioSeconds) {
  std::printf("  %-26s %10s %11s %9s", label, Cell(ours, audioSeconds).c_str(),
              Cell(openmpt, audioSeconds).c_str(), Cell(xmp, audioSeconds).c_str());
  if (ours > 0 && openmpt > 0) std::printf(" %8.2f", ours / openmpt);
  if (ours > 0 && xmp > 0) std::printf(" %8.2f", ours / xmp);
  std::printf("\n");
}

void Header(const char* what) {
  std::printf("  %-26s %10s %11s %9s %8s %8s\n", what, "appgen", "openmpt123", "libxmp", "/openmpt",
              "/libxmp");
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double pacedSeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 5.0;
  InstallMemoryConsole();  // where a sound error line would go
  std::string path = "/tmp/music-bench-XXXXXX.mod";
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0 ||
      write(fd, EmbeddedModule, EmbeddedModuleSize) != static_cast<ssize_t>(EmbeddedModuleSize)) {
    std::perror("music_bench: staging the module");
    return 1;
  }
  close(fd);

  SoundDefaults();
  ModuleHandle probe = nullptr;
  if (KitLoadModule({AT_FDCWD, path.c_str()}, SoundDeviceTable[NoSoundDevice], probe) != 0) {
    std::fprintf(stderr, "music_bench: the module does not load\n");
    unlink(path.c_str());
    return 1;
  }
  const double audioSeconds = KitModuleDuration(probe) * passes;
  KitShutdown();

  std::printf("CPU ms per second of audio, 44.1 kHz stereo 16-bit integer (lower is better)\n");
  Header("flat out, interpolation");
  for (const Interpolation& i : Interpolations) {
    Row(i.name, Best([&] { return Ours(audioSeconds, path, i.taps); }),
        Openmpt123FlatOut(path, i.taps, passes),
        Best([&] { return Libxmp(audioSeconds, i.xmpInterp, 0); }), audioSeconds);
  }
  std::printf("  (%.0f s of the title music, best of %d; openmpt123 without its start)\n",
              audioSeconds, Tries);
  Header("paced, interpolation");
  for (const Interpolation& i : Interpolations) {
    if (i.taps != 2 && i.taps != 8) continue;  // libxmp's default, and the program's
    Row(i.name, OursPaced(pacedSeconds, path, i.taps), Openmpt123(path, i.taps, -1, pacedSeconds),
        Libxmp(0, i.xmpInterp, pacedSeconds), pacedSeconds);
  }
  std::printf("  reference: the output alone (SDL's dummy device handed silence) %s ms\n",
              Cell(OursPaced(pacedSeconds, path, 0), pacedSeconds).c_str());
  std::printf(
      "  (%.0f s each, %d-frame blocks on the clock: appgen through the audio callback,"
      " openmpt123 read from its pipe at that pace, libxmp on a timer)\n",
      pacedSeconds, BlockFrames);
  unlink(path.c_str());
  return 0;
}
