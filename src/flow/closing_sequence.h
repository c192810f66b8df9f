// SPDX-License-Identifier: GPL-2.0-or-later
// How a run ends: saving the application and the closing screen, and the teardown every
// run that gets as far as the menu ends with.
#pragma once

#include "output/application_file.h"

// Alt-S on the free-text page: saves the application, shows the closing screen with the
// names of what was written and what to send, and ends the run. A save that fails shows its
// error line, waits for a key and returns, with FailedSaveError set: nothing typed is lost,
// and the applicant may put things right and save again.
void SaveAndClose(const ApplicationData& application);

// The error number of the last save of this run that failed, 0 when none: a run that ends
// without a save after it ends with this number.
extern int FailedSaveError;

// The music and the sound stopped and the cursor shown again, as the run leaves the screen.
void TearDownRun();
