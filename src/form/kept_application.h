// SPDX-License-Identifier: GPL-2.0-or-later
// The application in progress as one line of text, for a host that may throw the program
// away between two keys (a browser's tab): the type, every answer, the free text and where
// the focus was. Read back only when every part of it makes sense.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where the focus was when the application was kept.
struct KeptFocus {
  bool onFreeText = false;
  uint8_t field = 1;  // the form's field (the one to go back to from the free text)
  uint8_t line = 1;   // the free text's line and position on it
  uint8_t column = 1;
};

// The application and its focus in the globals (form/state.h) as kept text.
std::string KeepApplication();
// Puts kept text back into the globals and returns where the focus was. False, with the
// globals untouched, when the text is not an application of a known type.
bool RestoreApplication(std::string_view kept, KeptFocus& focus);
