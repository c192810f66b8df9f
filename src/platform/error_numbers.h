// SPDX-License-Identifier: GPL-2.0-or-later
// Error numbers as Linux gives them. A failed file operation is reported by its number,
// which is also the exit code; the browser build's C library numbers errors its own way,
// and the same failure must come out as the same number there too.
#pragma once

// The Linux number of an errno value of this build's C library.
int LinuxErrorNumber(int errorNumber);
