// SPDX-License-Identifier: GPL-2.0-or-later
// The form page: the focus loops over the common and section fields.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "form/free_text_page.h"
#include "form/kept_application.h"
#include "machine/key_codes.h"
#include "presentation/screen.h"

// The codes that end an EditField on this page.
inline constexpr char FormExitKeyCodes[] = {ScanUp,       ScanDown,  ScanLeft,    ScanRight,
                                            ScanPageDown, KeyEscape, ScanShiftTab};
inline constexpr std::string_view FormExitKeys(FormExitKeyCodes, std::size(FormExitKeyCodes));

// The form image of an AppType; anything else is a fault of the caller.
const ScreenImage& FormScreenOf(uint8_t appType);

// Starts a fresh form of SelectedType; returns on Escape (the menu then brings its title
// back). The free-text page saves through save.
void RunForm(SaveApplication save);
// Takes up a form whose answers were put back (form/kept_application.h): the focus where
// it was, the free-text page up again when it was; returns as RunForm does.
void ResumeForm(SaveApplication save, const KeptFocus& focus);
// RunForm's focus loop once the page is up: fields 1..17, and the section through
// RunSection, taken up from whatever CurrentField and LastKey hold; runs until LastKey is 27.
void RunCommonLoop(SaveApplication save);
void RunSection();
void DrawForm();
void SelectFieldAtMouse();
