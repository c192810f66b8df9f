// SPDX-License-Identifier: GPL-2.0-or-later
// The application file and the closing screen.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "machine/short_text.h"

// One question-and-answer block of the file.
struct FileBlock {
  std::string_view question;
  ShortText answer;
};

// What goes into the file; the form collects it, the type's texts included.
struct ApplicationData {
  std::string_view typeCode;  // names the file
  std::string_view title;     // between the bars of the title line
  ShortText abbreviation;
  std::vector<FileBlock> blocks;  // the blocks to write, in field order
  std::array<ShortText, 15> freeText;
};

// The abbreviation, "-" and the type code.
ShortText ApplicationBaseName(const ApplicationData& application);
// The file's bytes, exactly as written.
std::string ComposeApplicationFile(const ApplicationData& application);
// Writes the file, shows the closing screen and ends the run. A save that fails shows its
// error line, waits for a key and returns, with FailedSaveError set: nothing typed is lost,
// and the applicant may put things right and save again.
void WriteApplicationFile(const ApplicationData& application);
// The error number of the last save of this run that failed, 0 when none: a run that ends
// without a save after it ends with this number.
extern int FailedSaveError;
