// SPDX-License-Identifier: GPL-2.0-or-later
// Real duration of the fades on the terminal this runs in (or in a window, with
// APPGEN_DISPLAY=window), against their nominal length (64 or 65 steps of the step delay).
// Writes its figures to the file named by argv[1], since the screen itself is busy showing
// the fades.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "input/console.h"
#include "platform/backend.h"
#include "platform/terminal/backend.h"
#include "platform/window/window.h"
#include "presentation/palette.h"
#include "presentation/screen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fade_bench RESULT-FILE [STEP-DELAY-MS...]\n");
    return 2;
  }
  ResetHardwareState();
  const char* display = std::getenv("APPGEN_DISPLAY");
  std::string error = "needs a terminal";
  std::unique_ptr<Backend> backend = display && std::string(display) == "window"
                                         ? OpenWindowBackend(error)
                                         : OpenTerminalBackend();
  if (!backend) {
    std::fprintf(stderr, "fade_bench: %s\n", error.c_str());
    return 1;
  }
  ActiveBackend = backend.get();
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  SavePalette();
  const int rounds = 3;
  int delays[8] = {5, 8, 10};
  int delayCount = 3;
  if (argc > 2) {
    delayCount = 0;
    for (int i = 2; i < argc && delayCount < 8; ++i) delays[delayCount++] = std::atoi(argv[i]);
  }
  for (int d = 0; d < delayCount; ++d) {
    const auto delay = static_cast<uint8_t>(delays[d]);
    double outMs = 0;
    double inMs = 0;
    for (int round = 0; round < rounds; ++round) {
      ShowScreen(TitleScreen);
      Pause(20);
      auto t0 = std::chrono::steady_clock::now();
      FadeOut(delay);
      auto t1 = std::chrono::steady_clock::now();
      ShowScreen(TitleScreen);
      FadeIn(delay);
      ActiveBackend->Present();
      auto t2 = std::chrono::steady_clock::now();
      outMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
      inMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    std::fprintf(out, "fade out, step delay %2d ms: %7.1f ms, nominal %5d ms, ratio %.3f\n",
                 delays[d], outMs / rounds, 64 * delays[d], outMs / rounds / (64.0 * delays[d]));
    std::fprintf(out, "fade in,  step delay %2d ms: %7.1f ms, nominal %5d ms, ratio %.3f\n",
                 delays[d], inMs / rounds, 65 * delays[d], inMs / rounds / (65.0 * delays[d]));
  }
  std::fclose(out);
  ActiveBackend = nullptr;
  backend.reset();
  return 0;
}
