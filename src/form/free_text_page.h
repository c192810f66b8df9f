// SPDX-License-Identifier: GPL-2.0-or-later
// The free-text page: fifteen lines under four prompts.
#pragma once

#include "output/application_file.h"

// What Alt-S does with the application: comes back only when the save failed.
using SaveApplication = void (*)(const ApplicationData& application);

// Runs the page until Page Up; Alt-S hands the application to save.
void RunFreeTextPage(SaveApplication save);
void DrawFreeTextLines();
