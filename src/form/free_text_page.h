// SPDX-License-Identifier: GPL-2.0-or-later
// The free-text page: fifteen lines under four prompts.
#pragma once

#include <cstdint>

#include "output/application_file.h"

// What Alt-S does with the application: comes back only when the save failed.
using SaveApplication = void (*)(const ApplicationData& application);

// Runs the page until Page Up, the focus first on line at position column (0: the end of
// the line); Alt-S hands the application to save.
void RunFreeTextPage(SaveApplication save, uint8_t line = 1, uint8_t column = 0);
void DrawFreeTextLines();
