// SPDX-License-Identifier: GPL-2.0-or-later
// The seam between the program and whatever shows its screen: a terminal, a window, or
// memory in tests. A back-end shows the modelled machine's state (machine/) and feeds
// input into it. Chosen once at start. No call here ends the program: an end from outside
// waits in TakePendingEnd until the console services act on it, where the run can unwind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/hardware.h"

// Cells on one row, from one column to another (from 1, both included), where a click acts.
struct ClickZone {
  int row;
  int firstColumn;
  int lastColumn;
};

class Backend {
 public:
  static constexpr int DefaultIdleWaitMs = 1000;

  virtual ~Backend() = default;
  // Make the display show Video as it is now. Cheap when nothing changed.
  virtual void Present() = 0;
  // Take any input that has arrived into KeyBuffer and MouseDriver, waiting at most
  // timeoutMs for some to arrive. Never waits longer.
  virtual void PollInput(int timeoutMs) = 0;
  // How long a poll may wait when nothing has come. It only bounds how often a loop with
  // nothing to do wakes up: whatever arrives ends the wait at once.
  virtual int IdleWaitMs() const { return DefaultIdleWaitMs; }
  // Let ms milliseconds pass (input arriving meanwhile is kept, not lost).
  virtual void Sleep(uint32_t ms) = 0;
  // Milliseconds since an arbitrary start.
  virtual uint64_t NowMs() = 0;
  // A palette fade has begun that ends at endMs with the registers as in target: a
  // display that takes long to show a frame may show the end sooner than the steps.
  virtual void FadeUnderway(const DacRegisters& /*target*/, uint64_t /*endMs*/) {}
  // The mouse driver was reset: a back-end with a pointer starts reporting it.
  virtual void MouseEnable() {}
  // An end that came from outside the program (a signal, a hang-up, a closed window): its
  // exit code, handed out once; 0 when none. Only the console services act on it.
  virtual int TakePendingEnd() { return 0; }
  // The run is over. A back-end whose screen goes away with the program keeps the last one
  // up until the user has seen it.
  virtual void WaitForDismissal() {}
  // A file the run exists to write is now whole under this name (an absolute path).
  virtual void FileSaved(const std::string& /*path*/) {}
  // Whether an application is being filled in: from the form's start until the applicant
  // leaves it for the menu. Leaving the program meanwhile loses what was typed, unless the
  // file was saved.
  virtual void ApplicationInProgress(bool /*inProgress*/) {}
  // Whether the error line that ends a run also goes to standard error: where that is not
  // the screen itself.
  virtual bool EchoErrorsToStderr() const { return false; }

  // For a display that speaks as well as shows (texts in code page 437): the focus is now
  // on this item or question, holding this answer; the text being edited is now this, after
  // a key; the error line is up.
  virtual void FocusMoved(std::string_view /*label*/, std::string_view /*answer*/) {}
  virtual void FieldEdited(std::string_view /*text*/) {}
  virtual void ErrorShown(std::string_view /*line*/) {}

  // For a display a finger works: where a click acts on the screen now up (none: nowhere
  // in particular). A tap that misses them all may mean the nearest.
  virtual void ClickZonesShown(const std::vector<ClickZone>& /*zones*/) {}

  // For a host that may throw the program away at any moment: the application in progress
  // as it stands (an opaque text), to be kept until the save or Escape says otherwise.
  virtual void KeepApplication(std::string_view /*kept*/) {}
  // What was kept by a run before this one, empty when nothing; and that the run took it up.
  virtual std::string KeptApplication() { return {}; }
  virtual void ApplicationRestored() {}
};

// The back-end in use; main() installs one before anything else runs.
extern Backend* ActiveBackend;

// Tells the back-end in use that a saved file is in place under name (relative to the
// current directory or absolute): a window names it, a page offers it for download.
void AnnounceSavedFile(const std::string& name);
// The saved file is in place, but its directory did not reach the disk (errno error): the
// name may not last a crash. Said on standard error once the display is given back.
void AnnounceUnsyncedSave(const std::string& name, int error);
// That line, once; empty when there is none. main() prints it at the end.
std::string TakeEndNote();
// Tells the back-end in use that an application is being filled in, or no longer.
void AnnounceApplicationInProgress(bool inProgress);
// The same for a display that speaks (Backend::FocusMoved, FieldEdited, ErrorShown).
void AnnounceFocus(std::string_view label, std::string_view answer);
void AnnounceFieldEdited(std::string_view text);
void AnnounceErrorLine(std::string_view line);
void AnnounceClickZones(const std::vector<ClickZone>& zones);
// The application in progress, to keep (Backend::KeepApplication); what a run before this
// one kept; that this run took it up.
void AnnounceKeptApplication(std::string_view kept);
std::string TakeKeptApplication();
void AnnounceApplicationRestored();
