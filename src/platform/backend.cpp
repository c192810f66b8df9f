// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backend.h"

Backend* ActiveBackend = nullptr;
