// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/main_sequence.h"

#include "flow/closing_sequence.h"
#include "flow/type_menu.h"
#include "input/console.h"
#include "machine/command_line.h"
#include "machine/program_end.h"
#include "presentation/palette.h"
#include "presentation/screen.h"
#include "sound/module_playback.h"
#include "sound/sound_config.h"
#include "sound/sound_output.h"

namespace {

// Waits and fade step delays of the start-up and shutdown, in ms.
constexpr uint32_t AfterSoundStartMs = 500;
constexpr uint8_t BlackoutFadeMs = 10;
constexpr uint32_t AfterTitleMs = 600;
constexpr uint32_t MusicOverBlackMs = 2000;
constexpr uint8_t TitleFadeInMs = 20;
constexpr uint8_t LeaveFadeOutMs = 8;
constexpr uint8_t LeaveFadeInMs = 8;

void MainSequence() {
  SoundDefaults();
  DetectSoundDevice();
  ReadSoundEnvironment();
  ParseSoundOptions(2, static_cast<int16_t>(ParamCount() - 1));
  StartSound();
  Pause(AfterSoundStartMs);
  SavePalette();
  FadeOut(BlackoutFadeMs);
  ShowScreen(TitleScreen);
  Pause(AfterTitleMs);
  StartMusic();
  HideCursor();
  Pause(MusicOverBlackMs);
  MouseReset();  // without a mouse the run is the same, keyboard only
  MouseShow();
  FadeIn(TitleFadeInMs);

  RunTypeMenu();

  MouseHide();  // with FadeOut's own hide/show, keeps the pointer hidden to the end
  FadeOut(LeaveFadeOutMs);
  ClearScreen();
  FadeIn(LeaveFadeInMs);
  TearDownRun();
}

}  // namespace

int RunApplication(std::vector<std::string> arguments) {
  SetCommandLine(std::move(arguments));
  int exitCode = 0;
  FailedSaveError = 0;
  try {
    MainSequence();
    // Left from the menu: a save that failed on the way still says so.
    exitCode = FailedSaveError;
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
    // Whichever way the run ended, the music and its audio thread end with it.
    ReleaseSoundQuietly();
  } catch (...) {
    ReleaseSoundQuietly();  // a fault must not leave the music playing on behind it
    throw;
  }
  // An end from outside that came while the run wound down still says how it ends.
  if (const int late = PresentLastScreen()) exitCode = late;
  return exitCode;
}
