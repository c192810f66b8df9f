// SPDX-License-Identifier: GPL-2.0-or-later
// The menu of application types on the title screen.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "form/app_types.h"
#include "form/kept_application.h"

// One item per AppType, indexed like it.
inline constexpr auto MenuItems = [] {
  std::array<std::string_view, std::size(AppTypes)> items{};
  for (std::size_t type = 1; type < items.size(); ++type) items[type] = AppTypes[type].menuItem;
  return items;
}();

void ShowTypeMenu();
void RunTypeMenu();
// A fresh form of SelectedType, or the one put back from a kept application with its
// focus; back on the menu after Escape.
void StartForm(const KeptFocus* resume = nullptr);
