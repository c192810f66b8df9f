// SPDX-License-Identifier: GPL-2.0-or-later
// The free-text page: fifteen lines under four prompts.
#pragma once

void RunFreeTextPage();
void DrawFreeTextLines();
