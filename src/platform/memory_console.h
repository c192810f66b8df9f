// SPDX-License-Identifier: GPL-2.0-or-later
// The in-memory back-end: the screen is video memory and nothing else, time is a virtual
// clock, and input comes from a script. The test double of every page and of whole runs.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

// Thrown when the program waits for input that the script no longer holds.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Installs a fresh in-memory back-end as ActiveBackend: power-on hardware state, empty
// script, virtual clock at 0, a mouse driver present (unless withMouse is false).
void InstallMemoryConsole(bool withMouse = true);

// Script steps, delivered in order, one per input poll, once the keyboard buffer is empty
// and the step's delay has passed: 20 virtual ms after the previous step unless said
// otherwise (ScriptWait adds to it; a release comes afterMs after its press).
void ScriptKey(uint8_t code);                  // one ordinary key code
void ScriptText(std::string_view codes);       // one key per character
void ScriptExtended(uint8_t scanCode);         // 0 then the scan code
void ScriptTypeAhead(std::string_view codes);  // all codes at once, as typed ahead
void ScriptMouseMove(int column, int row);     // pointer to the middle of a cell
void ScriptMouseDown();
void ScriptMouseUp(uint32_t afterMs = 100);
void ScriptClick(int column, int row);  // move, press, release 100 ms later
void ScriptWait(uint32_t ms);           // the next step comes ms later
// Something done outside the program at that moment (space freed, a directory put right):
// runs when the step falls due, as a key would arrive, and gives no input.
void ScriptAction(std::function<void()> action);
// An end from outside (a signal, a hang-up) with its exit code, arriving during the first
// back-end call (any: a poll, a pause, a Present) after which due() holds; also at
// moments with no poll in them, such as the release of the sound.
void ScriptEndWhen(int exitCode, std::function<bool()> due);
bool ScriptFinished();
// How long the program may wait for input with the script used up before ScriptExhausted.
void SetScriptIdleLimit(uint64_t ms);
std::size_t ScriptStepsLeft();

// What the run has told the back-end of an application in progress, in order.
const std::vector<bool>& InProgressTold();
// Where a click acts on the screen up, as the run last told.
const std::vector<ClickZone>& ShownClickZones();

// What the run last gave the back-end to keep of its application in progress; what the run
// finds kept by one before it (set before the run); whether the run took that up.
const std::string& LastKeptApplication();
void SetKeptApplication(std::string kept);
bool ApplicationWasRestored();

// Virtual time spent in Pause and input waits.
uint64_t VirtualNowMs();

// Test helpers on video memory.
uint8_t CharAt(int column, int row);
uint8_t AttrAt(int column, int row);
std::string RowText(int row, int fromColumn = 1, int toColumn = 80);
