// The form page: the focus loops over the common and section fields.
#pragma once

#include <string_view>

// Scan codes that end an EditField on this page: Up, Down, Left, Right, Page Down, 27,
// Shift-Tab.
inline constexpr std::string_view FormExitKeys = "\x48\x50\x4B\x4D\x51\x1B\x0F";

// Starts a fresh form of SelectedType; returns to the menu on Escape.
void RunForm();
// RunForm's focus loop once the page is up: fields 1..17, and the section through
// RunSection, taken up from whatever CurrentField and LastKey hold; runs until LastKey is 27.
void RunCommonLoop();
void RunSection();
void DrawForm();
void SelectFieldAtMouse();
