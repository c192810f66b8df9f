// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backend.h"

#include <filesystem>

Backend* ActiveBackend = nullptr;

void AnnounceSavedFile(const std::string& name) {
  if (!ActiveBackend) return;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(name, error);
  ActiveBackend->FileSaved(error ? name : full.string());
}

void AnnounceApplicationInProgress(bool inProgress) {
  if (ActiveBackend) ActiveBackend->ApplicationInProgress(inProgress);
}
