// SPDX-License-Identifier: GPL-2.0-or-later
// Random key and mouse streams into the field editors on the in-memory console: no crash,
// and the editors' limits hold whatever arrives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "form/form_page.h"
#include "form/state.h"
#include "input/console.h"
#include "input/editors.h"
#include "platform/memory_console.h"

namespace {

// Queues fuzz bytes as console script steps, then calls one editor again and again on the same
// text, aborting as soon as a limit is broken. The input's first byte picks the editor and the
// second supplies the width and the starting columns, so ScriptFrom gets only what follows them.
// Running out of script is the normal end and arrives as ScriptExhausted.
bool OnlyAllowed(const std::string& text, std::string_view allowed) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

// Aborts because the fuzzer takes a crash as its finding; unlike assert, it also works with NDEBUG
// defined.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Turns fuzz bytes into script steps: mostly keys, sometimes extended keys and clicks.
void ScriptFrom(const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    // A marker byte too close to the end for its operands falls through to the last branch and
    // becomes a plain key, so nothing is read past size.
    if (b == 0 && i + 1 < size) {
      ScriptExtended(data[++i]);
    } else if (b == 0xFE && i + 2 < size) {
      // Folds two bytes into column 1..80 and row 1..25: 85 and 30 give column 6, row 6.
      ScriptClick(data[i + 1] % 80 + 1, data[i + 2] % 25 + 1);
      i += 2;
    } else if (b == 0xFD && i + 1 < size) {
      ScriptWait(data[++i]);
    } else {
      ScriptKey(b);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  InstallMemoryConsole();
  SetScriptIdleLimit(50);
  MouseReset();
  MouseShow();
  const uint8_t which = data[0] % 4;
  const uint8_t width = static_cast<uint8_t>(data[1] % 70 + 2);
  ScriptFrom(data + 2, size - 2);

  ShortText text;
  // Not clamped: the first EditFreeLine call may start at 0 or far past the empty text, and must
  // still leave 1..size + 1.
  uint8_t column = static_cast<uint8_t>(data[1]);
  try {
    for (int calls = 0; calls < 1000; ++calls) {
      MoveCursor(std::min<int>(data[1] % 80 + 1, 80 - 1), 5);
      switch (which) {
        case 0:
          EditField(text, TextChars, width, true, FormExitKeys);
          Check(text.size() <= 255 && OnlyAllowed(text, TextChars));
          break;
        case 1:
          EditShortField(text, DigitChars, 2, true);
          Check(text.size() <= 2 && OnlyAllowed(text, DigitChars));
          break;
        case 2:
          EditYesNo(text);
          Check(text.empty() || text == "Y" || text == "N");
          break;
        default:
          EditFreeLine(text, TextChars, column);
          Check(text.size() <= 76 && OnlyAllowed(text, TextChars) && column >= 1 &&
                column <= text.size() + 1);
          break;
      }
      Check(Video.cursorColumn >= 1 && Video.cursorColumn <= 80 && Video.cursorRow >= 1 &&
            Video.cursorRow <= 25);
    }
  } catch (const ScriptExhausted&) {
  }
  return 0;
}
