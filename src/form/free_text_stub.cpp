// Placeholder until the free-text page lands.
#include "form/free_text_page.h"

void RunFreeTextPage() {}
void DrawFreeTextLines() {}
