// SPDX-License-Identifier: GPL-2.0-or-later
#include "input/error_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/console.h"
#include "machine/cp437.h"
#include "machine/program_end.h"
#include "platform/backend.h"
#include "platform/error_numbers.h"

void ShowErrorLine(std::string_view line) {
  ResetVideoToTextMode();
  line = line.substr(0, ScreenColumns - 1);
  for (std::size_t i = 0; i < line.size(); ++i)
    PokeCell(static_cast<int>(i) + 1, 1, static_cast<uint8_t>(line[i]), TextModeAttribute);
  MoveCursor(1, 2);
  ShowCursor();
  if (!ActiveBackend) return;
  PresentScreen();
  AnnounceErrorLine(line);
  if (ActiveBackend->EchoErrorsToStderr()) {
    std::string echo = "appgen: ";
    for (char c : line) echo += Cp437Utf8(static_cast<uint8_t>(c));
    echo += '\n';
    std::fputs(echo.c_str(), stderr);
  }
}

int ShowIoError(int errorNumber, std::string_view what) {
  // A failure must never count as a success, whatever number it came with.
  if (errorNumber <= 0 || errorNumber > 255) errorNumber = EIO;
  // Only the displayed and returned number is converted; strerror below still needs the errno
  // value itself.
  const int number = LinuxErrorNumber(errorNumber);
  std::string line = "I/O error " + std::to_string(number) + ": " + std::strerror(errorNumber);
  if (!what.empty()) line.append(" (").append(what).append(")");
  ShowErrorLine(line);
  return number;
}

void IoFailure(int errorNumber, std::string_view what) {
  EndProgram(ShowIoError(errorNumber, what));
}
