// SPDX-License-Identifier: GPL-2.0-or-later
// The four field editors: each edits one text in place at the cursor, takes only the
// characters of an allowed set, and returns the KeyResult that ended the edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/short_text.h"

// The most characters a free-text line holds.
inline constexpr std::size_t FreeLineLimit = 76;

// KeyResult values beyond character codes and scan codes.
inline constexpr uint8_t MouseKey = 1;
inline constexpr uint8_t NoKey = 255;

// What keeps the application in progress: told after every key an editor takes, once the
// text is as the key left it (afterKey true), and by the pages whenever the focus moves
// (false). Null: nothing keeps it.
using ProgressWatch = void (*)(bool afterKey);
extern ProgressWatch WatchProgress;

// Upper-cases a to z in the first 79 characters; every other code is left as it is.
ShortText UpperCaseText(std::string_view text);
// Writes the text clipped to width - 1 characters when it does not fit.
void ShowFieldValue(const ShortText& text, uint8_t width);

uint8_t EditField(ShortText& answer, std::string_view allowed, uint8_t width, bool filler,
                  std::string_view exitCodes);
uint8_t EditShortField(ShortText& answer, std::string_view allowed, uint8_t lengthLimit,
                       bool filler);
uint8_t EditYesNo(ShortText& answer);
uint8_t EditFreeLine(ShortText& line, std::string_view allowed, uint8_t& column);
