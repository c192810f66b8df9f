// The application file and the closing screen.
#pragma once

#include <string>

#include "platform/short_text.h"

// AnswerTable[2] + "-" + the type code of SelectedType.
ShortText ApplicationBaseName();
// The file's bytes, exactly as written.
std::string ComposeApplicationFile();
// Writes the file, shows the closing screen and ends the run. Does not return.
[[noreturn]] void WriteApplicationFile();
