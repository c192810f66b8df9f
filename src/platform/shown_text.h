// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (the environment, the command line, a library's message) as a message
// may show it on a terminal: nothing in it can move the cursor, set a title or a colour.
#pragma once

#include <string>
#include <string_view>

// Control bytes (C0, DEL, and the C1 controls raw or as UTF-8) and bytes that are not UTF-8
// become \xHH; the rest stays as it is.
std::string EscapeControlBytes(std::string_view text);
