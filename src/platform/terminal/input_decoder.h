// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the bytes a terminal sends for keys and mouse reports into DOS key codes and
// mouse events. Pure: no clock, no device; the caller says when no more bytes are coming.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mouse_queue.h"

// Something the terminal said about itself in the input stream.
struct TerminalAnswer {
  enum class Kind : uint8_t {
    CursorPosition,
    DeviceAttributes,
    ModeReport,
    ControlString,
    StatusReport
  };
  Kind kind;
  // CursorPosition: row, column; ModeReport: mode, value; DeviceAttributes: its parameters;
  // StatusReport: the status.
  std::vector<int> values;
  // ControlString: introducer byte ('P', ']', '_', '^', 'X') then the body, terminator excluded.
  std::string text;
  bool operator==(const TerminalAnswer&) const = default;
};

struct DecodedInput {
  std::vector<uint8_t> keys;  // DOS codes; an extended key is 0 then its scan code
  std::vector<MouseReport> mouse;
  std::vector<TerminalAnswer> answers;  // taken out of the stream, never typed
};

// What the decoder is told about the terminal's answers on their way.
struct AwaitedAnswers {
  // Something was asked and its answer is still to come: an Escape may be the first byte
  // of it, split from the rest by the link.
  bool due = false;
  // A cursor position report is among them; otherwise ESC [ 1 ; m R is Shift-F3 and the like.
  bool cursorPosition = false;
};

// Decodes the longest prefix of bytes that forms whole keys and reports, appending to out,
// and returns its length. The rest is an unfinished sequence: hand it in again with the
// bytes that follow. With inputIdle (nothing more came for a while) everything is used:
// a lone Escape becomes the Escape key, an unfinished sequence is dropped, and a terminal
// string still open was an Alt key after all, the bytes after it typed keys.
std::size_t DecodeInput(std::string_view bytes, bool inputIdle, DecodedInput& out,
                        const AwaitedAnswers& awaited = {});

// The bytes of an unfinished sequence, kept between reads.
struct KeyDecoder {
  // A lone Escape is known only when nothing follows it for this long.
  static constexpr auto EscapeWait = std::chrono::milliseconds(30);
  // A terminal string still open after this long is not one.
  static constexpr auto StringWait = std::chrono::milliseconds(500);
  // The least time an Escape waits for the rest of an answer that is due, and any
  // sequence cut off after its first bytes waits for its rest: a link may split them.
  static constexpr auto SplitWait = std::chrono::milliseconds(400);
  // Past this a terminal string is surely the terminal's: it is swallowed to its end
  // without being kept, however long it goes on; its answer keeps only its start.
  static constexpr std::size_t LongestString = 64 * 1024;

  std::string pending;
  AwaitedAnswers awaited;
  // How long the rest of a split answer may take: the link's round trip as measured.
  std::chrono::milliseconds answerWait = SplitWait;
  // Inside a string too long to keep: its introducer's kind, and the start of it.
  std::string swallowing;
  bool swallowingEightBit = false;
};

void FeedInput(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out);
// Nothing more came: a pending lone Escape is the key itself.
void FlushInput(KeyDecoder& decoder, DecodedInput& out);
// How long after the last bytes the caller waits for more before it calls FlushInput.
std::chrono::milliseconds FlushAfter(const KeyDecoder& decoder);
