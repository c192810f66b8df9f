// SPDX-License-Identifier: GPL-2.0-or-later
// Alone in its file, so that a test program that defines its own KitEnter links that one
// and never this.
#include "sound/kit_calls.h"

int KitEnter(KitOp /*op*/) {
  return 0;
}
