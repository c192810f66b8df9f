// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backend.h"

#include <cstring>
#include <filesystem>

#include "platform/shown_text.h"

// Routes saved-file news to the installed back-end, or drops it when none is set.
Backend* ActiveBackend = nullptr;

namespace {

std::string EndNote;

}  // namespace

void AnnounceUnsyncedSave(const std::string& name, int error) {
  EndNote = EscapeControlBytes(name) + " is saved, but its directory did not reach the disk (" +
            std::strerror(error) + "): a crash may still lose it";
}

std::string TakeEndNote() {
  std::string note;
  note.swap(EndNote);
  return note;
}

void AnnounceSavedFile(const std::string& name) {
  if (!ActiveBackend) return;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(name, error);
  // If resolving fails, the name goes out as given.
  ActiveBackend->FileSaved(error ? name : full.string());
}

void AnnounceApplicationInProgress(bool inProgress) {
  if (ActiveBackend) ActiveBackend->ApplicationInProgress(inProgress);
}

void AnnounceFocus(std::string_view label, std::string_view answer) {
  if (ActiveBackend) ActiveBackend->FocusMoved(label, answer);
}

void AnnounceFieldEdited(std::string_view text) {
  if (ActiveBackend) ActiveBackend->FieldEdited(text);
}

void AnnounceErrorLine(std::string_view line) {
  if (ActiveBackend) ActiveBackend->ErrorShown(line);
}

void AnnounceClickZones(const std::vector<ClickZone>& zones) {
  if (ActiveBackend) ActiveBackend->ClickZonesShown(zones);
}

void AnnounceKeptApplication(std::string_view kept) {
  if (ActiveBackend) ActiveBackend->KeepApplication(kept);
}

std::string TakeKeptApplication() {
  return ActiveBackend ? ActiveBackend->KeptApplication() : std::string();
}

void AnnounceApplicationRestored() {
  if (ActiveBackend) ActiveBackend->ApplicationRestored();
}
