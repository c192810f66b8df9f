// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/memory_console.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// How long the program may wait for input with nothing left in the script before the
// test is failed: far beyond any pause the program makes itself.
constexpr uint64_t DefaultIdleLimitMs = 60'000;
// Steps come this long after one another unless said otherwise, like keys from a quick
// typist: an editor that has just returned does not find the next key already waiting.
constexpr uint32_t StepGapMs = 20;
// How often a wait looks whether an armed end from outside has come.
constexpr uint64_t EndCheckMs = 5;

struct Step {
  enum Kind { Keys, Move, Down, Up, Act } kind;
  std::string codes = {};
  std::function<void()> action = {};
  int x = 0;
  int y = 0;
  uint32_t delayMs = StepGapMs;
};

class MemoryConsole final : public Backend {
 public:
  std::deque<Step> script;
  uint64_t now = 0;
  uint64_t lastDelivery = 0;
  uint64_t idleSince = 0;
  uint64_t idleLimit = DefaultIdleLimitMs;
  int pendingEnd = 0;
  int endWhenCode = 0;
  std::function<bool()> endWhen;
  std::vector<bool> inProgressTold;
  std::vector<ClickZone> clickZones;

  std::string kept;         // what the run keeps, as it last told
  std::string keptAtStart;  // what a run before kept, handed out once
  bool restored = false;

  void ApplicationInProgress(bool inProgress) override { inProgressTold.push_back(inProgress); }
  void ClickZonesShown(const std::vector<ClickZone>& zones) override { clickZones = zones; }
  void KeepApplication(std::string_view text) override { kept = text; }
  std::string KeptApplication() override { return std::exchange(keptAtStart, {}); }
  void ApplicationRestored() override { restored = true; }

  void Present() override { CheckEndWhen(); }

  // Like a real wait for input: it ends when the next step falls due or the time is up,
  // whichever comes first, so the scripts' timing does not hang on how long polls wait.
  void PollInput(int timeoutMs) override {
    Deliver();
    // A look that finds nothing still takes a moment: a program that polls without waiting
    // moves the clock on too, so its script goes on and an empty one cannot spin for ever.
    const int waitMs = timeoutMs > 0 ? timeoutMs : (KeyBuffer.empty() ? 1 : 0);
    if (waitMs > 0) {
      uint64_t wake = now + static_cast<uint64_t>(waitMs);
      if (!script.empty() && KeyBuffer.empty())
        wake = std::min(wake, std::max(now + 1, lastDelivery + script.front().delayMs));
      // An end from outside wakes a real wait at once: one that is armed is looked for as
      // the time passes.
      for (; endWhen && now + EndCheckMs < wake; now += EndCheckMs) {
        CheckEndWhen();
        if (pendingEnd != 0) return;
      }
      now = wake;
      Deliver();
      if (script.empty() && KeyBuffer.empty() && now - idleSince > idleLimit)
        throw ScriptExhausted("input script ran out: the program is still waiting for input at " +
                              std::to_string(now) + " ms (virtual)");
    }
    CheckEndWhen();
  }

  void Sleep(uint32_t ms) override {
    now += ms;
    idleSince = now;
    CheckEndWhen();
  }

  uint64_t NowMs() override { return now; }

  int TakePendingEnd() override { return std::exchange(pendingEnd, 0); }

 private:
  void CheckEndWhen() {
    if (endWhen && endWhen()) {
      endWhen = nullptr;
      pendingEnd = endWhenCode;
    }
  }

  // One step per poll: things arrive one after the other, as a person makes them.
  void Deliver() {
    if (script.empty() || !KeyBuffer.empty()) return;
    Step& step = script.front();
    if (now < lastDelivery + step.delayMs) return;
    switch (step.kind) {
      case Step::Keys:
        for (char c : step.codes) KeyBuffer.push_back(static_cast<uint8_t>(c));
        break;
      case Step::Move:
        MouseDriver.x = step.x;
        MouseDriver.y = step.y;
        break;
      case Step::Down:
        MouseDriver.leftDown = true;
        break;
      case Step::Up:
        MouseDriver.leftDown = false;
        break;
      case Step::Act:
        step.action();
        break;
    }
    script.pop_front();
    lastDelivery = now;
    idleSince = now;
  }
};

std::unique_ptr<MemoryConsole> Instance;
uint32_t PendingDelay = 0;

MemoryConsole& Console() {
  if (!Instance) InstallMemoryConsole();
  return *Instance;
}

void Add(Step step) {
  step.delayMs += PendingDelay;
  PendingDelay = 0;
  Console().script.push_back(std::move(step));
}

}  // namespace

void InstallMemoryConsole(bool withMouse) {
  ResetHardwareState();
  Instance = std::make_unique<MemoryConsole>();
  PendingDelay = 0;
  ActiveBackend = Instance.get();
  MouseDriver.present = withMouse;
}

void ScriptKey(uint8_t code) {
  Add({Step::Keys, std::string(1, static_cast<char>(code))});
}

void ScriptText(std::string_view codes) {
  for (char c : codes) ScriptKey(static_cast<uint8_t>(c));
}

void ScriptExtended(uint8_t scanCode) {
  std::string codes(1, '\0');
  codes.push_back(static_cast<char>(scanCode));
  Add({Step::Keys, codes});
}

void ScriptTypeAhead(std::string_view codes) {
  Add({Step::Keys, std::string(codes)});
}

void ScriptMouseMove(int column, int row) {
  Step step{Step::Move};
  // The middle of the cell, in the driver's units.
  step.x = (column - 1) * MouseUnitsPerCell + MouseUnitsPerCell / 2;
  step.y = (row - 1) * MouseUnitsPerCell + MouseUnitsPerCell / 2;
  Add(step);
}

void ScriptMouseDown() {
  Add({Step::Down});
}

void ScriptMouseUp(uint32_t afterMs) {
  Step step{Step::Up};
  step.delayMs = afterMs;
  Add(step);
}

void ScriptClick(int column, int row) {
  ScriptMouseMove(column, row);
  ScriptMouseDown();
  ScriptMouseUp(100);
}

void ScriptAction(std::function<void()> action) {
  Step step{Step::Act};
  step.action = std::move(action);
  Add(std::move(step));
}

void ScriptWait(uint32_t ms) {
  PendingDelay += ms;
}

void ScriptEndWhen(int exitCode, std::function<bool()> due) {
  Console().endWhenCode = exitCode;
  Console().endWhen = std::move(due);
}

void SetScriptIdleLimit(uint64_t ms) {
  Console().idleLimit = ms;
}
bool ScriptFinished() {
  return Console().script.empty();
}
std::size_t ScriptStepsLeft() {
  return Console().script.size();
}
const std::string& LastKeptApplication() {
  return Console().kept;
}

void SetKeptApplication(std::string kept) {
  Console().keptAtStart = std::move(kept);
}

bool ApplicationWasRestored() {
  return Console().restored;
}

const std::vector<ClickZone>& ShownClickZones() {
  return Console().clickZones;
}

const std::vector<bool>& InProgressTold() {
  return Console().inProgressTold;
}

uint64_t VirtualNowMs() {
  return Console().now;
}

uint8_t CharAt(int column, int row) {
  return Video.memory[((row - 1) * ScreenColumns + (column - 1)) * 2];
}

uint8_t AttrAt(int column, int row) {
  return Video.memory[((row - 1) * ScreenColumns + (column - 1)) * 2 + 1];
}

std::string RowText(int row, int fromColumn, int toColumn) {
  std::string text;
  for (int c = fromColumn; c <= toColumn; ++c) text.push_back(static_cast<char>(CharAt(c, row)));
  return text;
}
