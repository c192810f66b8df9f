// SPDX-License-Identifier: GPL-2.0-or-later
// The command line as the program was started with it: ParamStr(0) is the program,
// ParamStr(1..ParamCount()) the arguments.
#pragma once

#include <string>
#include <vector>

#include "machine/short_text.h"

void SetCommandLine(std::vector<std::string> arguments);
int ParamCount();
ShortText ParamStr(int index);
