// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/command_help.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "version.h"

namespace {

// Decides from the arguments alone whether the run is only a request for information, and if so
// prints the text and turns the outcome into an exit code. An empty optional passes through both
// functions to mean "run as usual", which keeps 0 free as a real exit code.
constexpr char HelpOption[] = "--help";
constexpr char VersionOption[] = "--version";

// Adjacent literals join into one string, so each line carries its own newline.
constexpr char HelpText[] =
    "Usage: appgen [IGNORED [SOUND-OPTION]...]\n"
    "       appgen --help | --version\n"
    "\n"
    "The kVT membership-application generator: pick a membership type on the title\n"
    "screen, fill in the form and the free text, and Alt-S saves AB-TYPE.APP in the\n"
    "current directory. Runs in an 80x25 terminal, or in a window of its own.\n"
    "\n"
    "The first argument is ignored; the second and later ones are sound options,\n"
    "'-' or '/', a letter and a value:\n"
    "  -sN            sound device: 1 Gravis UltraSound, 2 Pro Audio Spectrum,\n"
    "                 3 Windows Sound System, 4 Sound Blaster, 5 no sound\n"
    "  -pHEX -iN -dN  port, IRQ and DMA channel of the device\n"
    "  -mN            mixing rate in Hz (default 44100)\n"
    "  -oMODES        output mode: 8 or 1 (16-bit), m (mono) or s (stereo)\n"
    "  -e -t -u -v    no EMS; no BPM tempos; surround; accepted, no effect\n"
    "\n"
    "Environment:\n"
    "  MIDAS            sound options, separated by blanks\n"
    "  BLASTER          its H or D channel becomes the DMA option\n"
    "  APPGEN_DISPLAY   terminal or window (default: the terminal when standard\n"
    "                   input and output are terminals, else a window)\n"
    "  SDL_AUDIODRIVER  SDL's audio driver (disk writes the music to a file)\n"
    "  TMPDIR           where the music is staged at start-up\n"
    "\n"
    "The manual: man appgen\n";

// APPGEN_VERSION has to be a string literal, as it is joined with its neighbours at compile time.
constexpr char VersionText[] = "appgen " APPGEN_VERSION "\n";

}  // namespace

std::optional<std::string> InfoRequestAnswer(const std::vector<std::string>& arguments) {
  // The program name counts, so 2 means exactly one argument; "appgen --help x" has 3 and runs as
  // usual. This also makes arguments[1] valid below.
  if (arguments.size() != 2) return std::nullopt;
  if (arguments[1] == HelpOption) return HelpText;
  if (arguments[1] == VersionOption) return VersionText;
  return std::nullopt;
}

// fputs may only fill the buffer, so the flush brings a write error to light while the exit code
// can still report it.
std::optional<int> AnswerInfoRequest(int argc, char** argv) {
  // The range stops before argv's closing null pointer, from which no std::string can be built.
  const std::optional<std::string> answer =
      InfoRequestAnswer(std::vector<std::string>(argv, argv + argc));
  if (!answer) return std::nullopt;
  // A full disk or a closed pipe must not pass for a good answer.
  if (std::fputs(answer->c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    // Goes to stderr, as stdout has just failed; errno is read before fprintf runs and can change
    // it.
    std::fprintf(stderr, "appgen: cannot write the answer: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
