// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/command_line.h"

namespace {
// Keeps the program name and arguments in one list; until SetCommandLine fills it, ParamCount
// gives 0 and ParamStr an empty text.
std::vector<std::string> Arguments;
}

void SetCommandLine(std::vector<std::string> arguments) {
  Arguments = std::move(arguments);
}

int ParamCount() {
  return Arguments.empty() ? 0 : static_cast<int>(Arguments.size()) - 1;
}

ShortText ParamStr(int index) {
  if (index < 0 || index >= static_cast<int>(Arguments.size())) return {};
  return CutShortText(Arguments[index]);
}
