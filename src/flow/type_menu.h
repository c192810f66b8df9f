// SPDX-License-Identifier: GPL-2.0-or-later
// The menu of application types on the title screen.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 5> MenuItems = {
    "",
    "     aRTIST   aPPLICATION     ",
    "     cODER    aPPLICATION     ",
    "     cOMPOSER aPPLICATION     ",
    "     cOURIER  aPPLICATION     ",
};

void ShowTypeMenu();
void RunTypeMenu();
void StartForm();
