// SPDX-License-Identifier: GPL-2.0-or-later
// Input steps for the editor and form tests, written as tables of cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_console.h"

// Describes scripted input as data, so that tables of cases can hold it. The builder functions
// fill in a kind with the numbers or text it uses, and ScriptSteps later turns the steps into
// console script calls in list order.
struct InputStep {
  // Scoped inside the struct, so these names do not clash with the builder functions called Key,
  // Scan, Text, Click and Wait.
  enum Kind { Key, Scan, Text, Click, Move, Down, Up, Wait } kind;
  int a = 0;
  int b = 0;
  std::string text = {};
};
inline InputStep Key(int code) {
  return {InputStep::Key, code};
}
inline InputStep Scan(int scanCode) {
  return {InputStep::Scan, scanCode};
}
inline InputStep Text(std::string text) {
  return {InputStep::Text, 0, 0, std::move(text)};
}
inline InputStep Click(int column, int row) {
  return {InputStep::Click, column, row};
}
inline InputStep PointerTo(int column, int row) {
  return {InputStep::Move, column, row};
}
inline InputStep ButtonDown() {
  return {InputStep::Down};
}
inline InputStep ButtonUp() {
  return {InputStep::Up};
}
inline InputStep Wait(int ms) {
  return {InputStep::Wait, ms};
}

// Only queues input; an editor or page reads it once it runs. Callers can therefore put a wait
// before these steps and an exit key after them.
inline void ScriptSteps(const std::vector<InputStep>& steps) {
  for (const InputStep& step : steps) {
    switch (step.kind) {
      case InputStep::Key:
        ScriptKey(static_cast<uint8_t>(step.a));
        break;
      case InputStep::Scan:
        ScriptExtended(static_cast<uint8_t>(step.a));
        break;
      case InputStep::Text:
        ScriptText(step.text);
        break;
      case InputStep::Click:
        ScriptClick(step.a, step.b);
        break;
      case InputStep::Move:
        ScriptMouseMove(step.a, step.b);
        break;
      case InputStep::Down:
        ScriptMouseDown();
        break;
      case InputStep::Up:
        ScriptMouseUp();
        break;
      case InputStep::Wait:
        ScriptWait(static_cast<uint32_t>(step.a));
        break;
    }
  }
}
