// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/key_decoder.h"

#include <algorithm>
#include <optional>

#include "machine/cp437.h"
#include "machine/key_codes.h"
#include "platform/utf8.h"

namespace {

constexpr uint8_t Escape = 0x1B;
// Alt-S from a terminal that sets the high bit for Alt (xterm's default, also under tmux):
// s and S plus 0x80, which arrive as the letters ó and Ó. No field takes either letter.
constexpr char32_t MetaS = U'\u00F3';
constexpr char32_t MetaShiftS = U'\u00D3';

constexpr uint8_t Bell = 0x07;
constexpr uint8_t EightBitTerminator = 0x9C;
// No key has a longer sequence; the body of a longer one is kept only as filler, so garbage
// cannot grow the buffer, yet the whole sequence up to its final byte is still swallowed.
constexpr std::size_t LongestSequence = 64;

// The terminal's strings (DCS, OSC, APC, PM, SOS) by the byte after Escape and as 8-bit
// controls. One that keeps coming is the terminal's, however long (a notification, a
// colour scheme); only one longer than this is taken for typing after all.
struct StringIntroducer {
  char afterEscape;
  uint8_t eightBit;
};
constexpr StringIntroducer StringIntroducers[] = {
    {'P', 0x90}, {']', 0x9D}, {'_', 0x9F}, {'^', 0x9E}, {'X', 0x98}};
constexpr std::size_t LongestString = 64 * 1024;

bool IntroducesString(char afterEscape) {
  for (const StringIntroducer& s : StringIntroducers) {
    if (s.afterEscape == afterEscape) return true;
  }
  return false;
}

// The byte after Escape that means the same as an 8-bit introducer.
std::optional<char> StringOf8BitIntroducer(unsigned char c) {
  for (const StringIntroducer& s : StringIntroducers) {
    if (s.eightBit == c) return s.afterEscape;
  }
  return std::nullopt;
}

// An open terminal string, one that more bytes may still close.
bool InString(std::string_view pending) {
  if (pending.size() >= 3 && pending[0] == Escape && IntroducesString(pending[1])) return true;
  return pending.size() >= 2 && StringOf8BitIntroducer(static_cast<unsigned char>(pending[0]));
}

void Extended(DecodedInput& out, uint8_t scan) {
  out.keys.push_back(0);
  out.keys.push_back(scan);
}

struct KeyByFinal {
  char final;
  uint8_t scan;
};
// Cursor keys by the final byte of CSI or SS3.
constexpr KeyByFinal CursorKeys[] = {{'A', ScanUp},   {'B', ScanDown}, {'C', ScanRight},
                                     {'D', ScanLeft}, {'H', ScanHome}, {'F', ScanEnd}};

struct KeyByNumber {
  int number;
  uint8_t scan;
};
// "~" keys: xterm's numbers, plus tmux's and rxvt's Home and End. Insert (2) and the
// function keys mean nothing here.
constexpr KeyByNumber TildeKeys[] = {{1, ScanHome},    {7, ScanHome},   {4, ScanEnd},
                                     {8, ScanEnd},     {3, ScanDelete}, {5, ScanPageUp},
                                     {6, ScanPageDown}};

std::optional<uint8_t> CursorKeyScan(char final) {
  for (const KeyByFinal& key : CursorKeys) {
    if (key.final == final) return key.scan;
  }
  return std::nullopt;
}

std::optional<uint8_t> TildeKeyScan(int number) {
  for (const KeyByNumber& key : TildeKeys) {
    if (key.number == number) return key.scan;
  }
  return std::nullopt;
}

// Numeric parameters separated by ';'; empty ones are -1. Null for anything else.
std::optional<std::vector<int>> Parameters(std::string_view body) {
  std::vector<int> values{-1};
  for (char c : body) {
    if (c == ';') {
      values.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = values.back();
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      if (v > 100000) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return values;
}

void MouseEvent(DecodedInput& out, int button, bool release, int column, int row) {
  if (button & (64 | 128)) return;  // wheel and extra buttons
  const bool motion = button & 32;
  const int which = button & 3;
  if (motion) {
    if (which == 0 || which == 3) out.mouse.push_back({MouseAction::Move, column, row});
  } else if (which == 0) {
    out.mouse.push_back({release ? MouseAction::Release : MouseAction::Press, column, row});
  }
}

void SgrMouse(std::string_view body, char final, DecodedInput& out) {
  auto values = Parameters(body);
  if (!values || values->size() != 3) return;
  const auto& v = *values;
  if (v[0] < 0 || v[1] < 1 || v[2] < 1) return;
  MouseEvent(out, v[0], final == 'm', v[1], v[2]);
}

// The terminal's answers to what we ask it, and whether body and final make one. A cursor
// position report is also what some terminals send for Shift-F3, a key that means nothing
// here: the answer wins.
bool Answer(std::string_view body, char final, DecodedInput& out) {
  using Kind = TerminalAnswer::Kind;
  const bool isPrivate = !body.empty() && body[0] == '?';
  if (final == 'R' && !isPrivate) {
    auto values = Parameters(body);
    if (!values || values->size() != 2) return false;
    const int row = std::max((*values)[0], 1), column = std::max((*values)[1], 1);
    out.answers.push_back({Kind::CursorPosition, {row, column}, {}});
    return true;
  }
  if (final == 'c' && isPrivate) {  // primary device attributes
    auto values = Parameters(body.substr(1));
    if (!values) return false;
    out.answers.push_back({Kind::DeviceAttributes, std::move(*values), {}});
    return true;
  }
  if (final == 'y' && isPrivate && body.back() == '$') {  // a private mode and its state
    auto values = Parameters(body.substr(1, body.size() - 2));
    if (!values || values->size() != 2) return false;
    out.answers.push_back({Kind::ModeReport, std::move(*values), {}});
    return true;
  }
  return false;
}

// A whole control sequence: body (parameter and intermediate bytes) and final byte.
void ControlSequence(bool ss3, std::string_view body, char final, DecodedInput& out) {
  if (!ss3 && Answer(body, final, out)) return;
  if (!ss3 && !body.empty() && body[0] == '<' && (final == 'M' || final == 'm')) {
    SgrMouse(body.substr(1), final, out);
    return;
  }
  auto values = Parameters(body);
  if (!values) return;  // private or intermediate bytes: nothing we know
  const int first = (*values)[0];
  const int modifier = values->size() > 1 ? (*values)[1] : -1;
  if (values->size() > 2 || modifier > 1) return;  // Shift/Ctrl/Alt variants are other keys
  if (final == '~' && !ss3) {
    if (auto scan = TildeKeyScan(first)) Extended(out, *scan);
    return;
  }
  if (first > 1) return;
  if (auto scan = CursorKeyScan(final)) {
    Extended(out, *scan);
  } else if (final == 'Z' && !ss3) {
    Extended(out, ScanShiftTab);
  }
}

// ESC [ or ESC O and what follows, from the start of bytes. Returns the bytes used, or 0
// while the sequence is unfinished.
std::size_t DecodeSequence(std::string_view bytes, bool inputIdle, DecodedInput& out) {
  const bool ss3 = bytes[1] == 'O';
  // The old mouse report (terminals without SGR reports): ESC [ M and three raw bytes.
  if (!ss3 && bytes.size() > 2 && bytes[2] == 'M') {
    if (bytes.size() < 6) return inputIdle ? bytes.size() : 0;
    auto raw = [&](int i) { return static_cast<uint8_t>(bytes[i]) - 32; };
    const int button = raw(3);
    if ((button & 3) == 3 && !(button & 32)) {
      MouseEvent(out, 0, true, raw(4), raw(5));
    } else {
      MouseEvent(out, button, false, raw(4), raw(5));
    }
    return 6;
  }
  // The Linux console's F1 to F5: ESC [ [ and a letter, which must not be typed.
  if (!ss3 && bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() < 4) return inputIdle ? bytes.size() : 0;
    return 4;
  }
  std::size_t j = 2;
  while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;
  if (j == bytes.size()) return inputIdle ? j : 0;
  const auto final = static_cast<unsigned char>(bytes[j]);
  if (final < 0x40 || final > 0x7E) return j;  // broken off: drop it, keep the new byte
  if (j > LongestSequence) return j + 1;       // longer than any key: however it arrived
  ControlSequence(ss3, bytes.substr(2, j - 2), static_cast<char>(final), out);
  return j + 1;
}

// A terminal string from the start of bytes, its body after the introducer, up to BEL or ST
// (also the 8-bit ST when it began 8-bit: in a 7-bit one that byte is part of a letter).
// Returns the bytes used, or 0 while it may still be closed. One not closed in time (cut by
// another sequence, past LongestString, or input went idle) was none: its introducer was an Alt
// key, and what came after it is read as keys, so nothing typed is lost.
std::size_t DecodeString(std::string_view bytes, std::size_t introducer, char kind, bool inputIdle,
                         DecodedInput& out) {
  const bool eightBit = introducer == 1;
  const std::size_t limit = std::min(bytes.size(), LongestString);
  for (std::size_t i = introducer; i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t end = 0;
    if (c == Bell || (eightBit && c == EightBitTerminator)) {
      end = i + 1;
    } else if (c == Escape) {
      if (i + 1 == bytes.size()) break;  // its ST may be split across reads
      if (bytes[i + 1] != '\\') return introducer;
      end = i + 2;
    } else {
      continue;
    }
    if (end > LongestString) return introducer;
    std::string text(1, kind);
    text.append(bytes.substr(introducer, i - introducer));
    out.answers.push_back({TerminalAnswer::Kind::ControlString, {}, std::move(text)});
    return end;
  }
  return inputIdle || bytes.size() >= LongestString ? introducer : 0;
}

std::size_t TypedCharacter(std::string_view bytes, bool inputIdle, DecodedInput& out) {
  const Utf8Char c = DecodeUtf8(bytes);
  if (c.status == Utf8Char::Status::Unfinished) return inputIdle ? c.length : 0;
  if (c.status == Utf8Char::Status::Broken) return c.length;
  if (c.ch == MetaS || c.ch == MetaShiftS) {
    Extended(out, ScanAltS);
    return c.length;
  }
  const int code = Cp437FromUnicode(c.ch);
  if (code >= 0x80) out.keys.push_back(static_cast<uint8_t>(code));
  return c.length;
}

// Escape and whatever came with it. Escape before another byte of the same burst is Alt with
// that key (a person cannot press Escape and a key that fast); a lone Escape is known only
// once input goes idle.
std::size_t DecodeEscape(std::string_view bytes, bool inputIdle, DecodedInput& out) {
  if (bytes.size() == 1) {
    if (!inputIdle) return 0;
    out.keys.push_back(Escape);
    return 1;
  }
  const auto next = static_cast<unsigned char>(bytes[1]);
  if (next == Escape) {  // Escape, then whatever the second one starts
    out.keys.push_back(Escape);
    return 1;
  }
  if (next == '[' || next == 'O') return DecodeSequence(bytes, inputIdle, out);
  // The introducers are also what Alt-], Alt-P and the like send: a string only when more
  // came with it.
  if (IntroducesString(static_cast<char>(next))) {
    if (bytes.size() == 2) return inputIdle ? 2 : 0;
    return DecodeString(bytes, 2, static_cast<char>(next), inputIdle, out);
  }
  if (next == 's' || next == 'S') {
    Extended(out, ScanAltS);
    return 2;
  }
  // Every other Alt key means nothing to any page: swallowed, letters of the code page
  // whole. Above all Alt-Enter must not read as Escape and Enter.
  if (next < 0x80) return 2;
  DecodedInput ignored;
  const std::size_t used = TypedCharacter(bytes.substr(1), inputIdle, ignored);
  return used == 0 ? 0 : 1 + used;
}

std::size_t DecodeOne(std::string_view bytes, bool inputIdle, DecodedInput& out) {
  const auto c = static_cast<unsigned char>(bytes[0]);
  if (c == Escape) return DecodeEscape(bytes, inputIdle, out);
  if (auto kind = StringOf8BitIntroducer(c)) {
    if (bytes.size() == 1) return inputIdle ? 1 : 0;
    return DecodeString(bytes, 1, *kind, inputIdle, out);
  }
  if (c >= 0x80) return TypedCharacter(bytes, inputIdle, out);
  switch (c) {
    case 0x00:
      break;  // Ctrl-Space: a lone 0 would read as an extended key
    case 0x7F:
      out.keys.push_back(8);
      break;
    case 0x0A:
      out.keys.push_back(13);
      break;
    default:
      out.keys.push_back(c);
      break;
  }
  return 1;
}

}  // namespace

std::size_t DecodeInput(std::string_view bytes, bool inputIdle, DecodedInput& out) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    std::size_t n = DecodeOne(bytes.substr(used), inputIdle, out);
    if (n == 0) break;
    used += n;
  }
  return used;
}

void FeedInput(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out) {
  std::string& pending = decoder.pending;
  pending.append(bytes);
  pending.erase(0, DecodeInput(pending, false, out));
  // Besides an open terminal string, which keeps to its own limit, only an unfinished
  // control sequence can be left over this long: no key it could still become, so its body
  // turns into filler that no sequence matches.
  if (pending.size() > LongestSequence && !InString(pending))
    pending.replace(2, std::string::npos, LongestSequence - 2, '?');
}

void FlushInput(KeyDecoder& decoder, DecodedInput& out) {
  DecodeInput(decoder.pending, true, out);
  decoder.pending.clear();
}

std::chrono::milliseconds FlushAfter(const KeyDecoder& decoder) {
  return InString(decoder.pending) ? KeyDecoder::StringWait : KeyDecoder::EscapeWait;
}
