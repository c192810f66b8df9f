// SPDX-License-Identifier: GPL-2.0-or-later
// --help and --version: our own addition. Asked for as the only argument they are answered
// before anything else; anywhere else they are a first argument like any other, ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The text to print for these arguments (program name first), or nothing when the
// program should run as usual.
std::optional<std::string> InfoRequestAnswer(const std::vector<std::string>& arguments);

// Prints the answer when there is one and returns the exit code; nothing otherwise.
std::optional<int> AnswerInfoRequest(int argc, char** argv);
