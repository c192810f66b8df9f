// SPDX-License-Identifier: GPL-2.0-or-later
// The program's start-up and shutdown order.
#pragma once

#include <string>
#include <vector>

// Runs the whole program on the back-end already installed and returns its exit code.
// Every end of the run (normal, sound error, input/output error) comes back here.
int RunApplication(std::vector<std::string> arguments);
