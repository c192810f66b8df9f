// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/closing_sequence.h"

#include "input/console.h"
#include "input/error_report.h"
#include "machine/program_end.h"
#include "platform/backend.h"
#include "presentation/palette.h"
#include "presentation/screen.h"
#include "sound/module_playback.h"
#include "sound/sound_output.h"

namespace {

constexpr uint8_t SaveFadeMs = 8;

struct ScreenSpot {
  int column;
  int row;
};
// The closing screen's gaps for the names, and where the cursor is left for the shell.
constexpr ScreenSpot SavedFileSpot = {13, 17};  // the file just written
constexpr ScreenSpot ArchiveSpot = {31, 18};    // the archive to send it in
constexpr ScreenSpot LastCursorSpot = {1, 24};
constexpr int NameColor = 15;
constexpr int PlainColor = 7;

void MoveCursorTo(ScreenSpot spot) {
  MoveCursor(spot.column, spot.row);
}

// The error line stays until a key says it was read.
void WaitForKeyAfterError() {
  DiscardTypedKeys();
  if (ReadKeyCode() == 0) ReadKeyCode();  // an extended key's scan code goes with it
}

}  // namespace

int FailedSaveError = 0;

void TearDownRun() {
  if (MusicModule != nullptr) StopModule(MusicModule);
  StopSound();
  ShowCursor();
}

void SaveAndClose(const ApplicationData& application) {
  AnnounceClickZones({});  // neither the error line nor the closing screen takes clicks
  FadeOut(SaveFadeMs);
  const ShortText baseName = ApplicationBaseName(application);
  const ShortText fileName = ApplicationFileName(application);
  int unsyncedDirectory = 0;
  if (const int error = SaveApplicationFile(application, &unsyncedDirectory)) {
    FailedSaveError = ShowIoError(error, fileName);
    WaitForKeyAfterError();
    return;
  }
  AnnounceSavedFile(DiskFileName(fileName));
  if (unsyncedDirectory != 0) AnnounceUnsyncedSave(DiskFileName(fileName), unsyncedDirectory);

  ShowScreen(FinalScreen);
  SetTextColor(NameColor);
  MoveCursorTo(SavedFileSpot);
  WriteText(JoinShortText(baseName, ".app"));
  MoveCursorTo(ArchiveSpot);
  WriteText(JoinShortText(baseName, ".zip/arj"));
  MoveCursorTo(LastCursorSpot);
  FadeIn(SaveFadeMs);
  SetTextColor(PlainColor);
  TearDownRun();
  EndProgram(0);
}
