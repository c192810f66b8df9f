// The free-text page: fifteen lines under four prompts.
#pragma once

void RunFreeTextPage();
void DrawFreeTextLines();
