// SPDX-License-Identifier: GPL-2.0-or-later
// The application file: its bytes, its name and writing it.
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
// The file's name as the screens show it, in code page 437: the base name and ".APP".
ShortText ApplicationFileName(const ApplicationData& application);
// A name as it goes on disk: ASCII as it is, the code-page-437 letters the abbreviation may
// hold as UTF-8, so the file lists as "äB-ARTI.APP" rather than as a stray byte.
std::string DiskFileName(std::string_view name);
// Puts the file in place in the current directory (platform/file_replace.h). Returns 0, or
// the errno of what failed; a name that would reach outside the directory is EINVAL. A saved
// file whose directory would not sync has that errno in *unsyncedDirectory.
int SaveApplicationFile(const ApplicationData& application, int* unsyncedDirectory = nullptr);
