// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/input_decoder.h"

#include <algorithm>
#include <optional>

#include "machine/keyboard_table.h"
#include "machine/utf8.h"

namespace {

constexpr uint8_t Escape = 0x1B;
constexpr uint8_t DeleteByte = 0x7F;

constexpr uint8_t Bell = 0x07;
constexpr uint8_t EightBitTerminator = 0x9C;
// 8-bit CSI and SS3, read as ESC [ and ESC O.
constexpr uint8_t EightBitCsi = 0x9B;
constexpr uint8_t EightBitSs3 = 0x8F;
// No key has a longer sequence; the body of a longer one is kept only as filler, so garbage
// cannot grow the buffer, yet the whole sequence up to its final byte is still swallowed.
constexpr std::size_t LongestSequence = 64;
// The "~" keys' numbers have at most two digits.
constexpr std::size_t LongestKeyNumber = 2;

// The terminal's strings (DCS, OSC, APC, PM, SOS) by the byte after Escape and as 8-bit
// controls. One that keeps coming is the terminal's, however long (a notification, a
// colour scheme).
struct StringIntroducer {
  char afterEscape;
  uint8_t eightBit;
};
constexpr StringIntroducer StringIntroducers[] = {
    {'P', 0x90}, {']', 0x9D}, {'_', 0x9F}, {'^', 0x9E}, {'X', 0x98}};
constexpr std::size_t LongestString = KeyDecoder::LongestString;
// What an answer keeps of a string: more than any answer we read.
constexpr std::size_t LongestKeptString = 4096;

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

// Bytes that may still be the Escape key itself, or Alt with a key, as much as the start
// of something the terminal sends: a lone Escape, Escape and one byte.
bool MayBeEscapeKey(std::string_view pending) {
  return !pending.empty() && pending[0] == Escape && pending.size() <= 2;
}

void Put(DecodedInput& out, PcKey key, KeyModifiers modifiers) {
  PutBiosCode(BiosKeyCode(key, modifiers), out.keys);
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bytes that keys send by themselves; every other control byte is Ctrl with the key
// whose Ctrl code it is (0x08 is Ctrl-H, 0x0A Ctrl-J).
struct KeyByByte {
  uint8_t byte;
  KeyStroke stroke;
};
constexpr KeyByByte OwnBytes[] = {{0x00, {PcKey::Space, ModCtrl}},
                                  {0x09, {PcKey::Tab, NoModifiers}},
                                  {0x0D, {PcKey::Enter, NoModifiers}},
                                  {Escape, {PcKey::Escape, NoModifiers}},
                                  {DeleteByte, {PcKey::Backspace, NoModifiers}}};

// The key an ASCII byte stands for, control bytes included.
std::optional<KeyStroke> KeyOfByte(uint8_t byte) {
  for (const KeyByByte& own : OwnBytes) {
    if (own.byte == byte) return own.stroke;
  }
  if (byte < ' ') {
    if (auto key = KeyOfControlCode(byte)) return KeyStroke{*key, ModCtrl};
    return std::nullopt;
  }
  return KeyOfCharacter(static_cast<char>(byte));
}

struct KeyByFinal {
  char final;
  KeyStroke stroke;
};
// Keys by the final byte of CSI or SS3 (Shift-Tab is CSI Z).
constexpr KeyByFinal FinalKeys[] = {
    {'A', {PcKey::Up, NoModifiers}},    {'B', {PcKey::Down, NoModifiers}},
    {'C', {PcKey::Right, NoModifiers}}, {'D', {PcKey::Left, NoModifiers}},
    {'H', {PcKey::Home, NoModifiers}},  {'F', {PcKey::End, NoModifiers}},
    {'P', {PcKey::F1, NoModifiers}},    {'Q', {PcKey::F2, NoModifiers}},
    {'R', {PcKey::F3, NoModifiers}},    {'S', {PcKey::F4, NoModifiers}},
    {'Z', {PcKey::Tab, ModShift}}};
// rxvt's Shift with the arrows (CSI) and Ctrl with them (SS3): lower-case finals.
constexpr KeyByFinal RxvtArrowKeys[] = {{'a', {PcKey::Up, NoModifiers}},
                                        {'b', {PcKey::Down, NoModifiers}},
                                        {'c', {PcKey::Right, NoModifiers}},
                                        {'d', {PcKey::Left, NoModifiers}}};

// What st sends for the editing keys outside keypad mode: ESC [ and these (Shift-Home and
// Shift-End erase in the display's terms). No number or one, and the final.
struct KeyBySequence {
  std::string_view body;
  char final;
  KeyStroke stroke;
};
constexpr KeyBySequence StKeys[] = {
    {"", 'P', {PcKey::Delete, NoModifiers}},  {"2", 'K', {PcKey::Delete, ModShift}},
    {"4", 'h', {PcKey::Insert, NoModifiers}}, {"", 'L', {PcKey::Insert, ModCtrl}},
    {"2", 'J', {PcKey::Home, ModShift}},      {"", 'K', {PcKey::End, ModShift}},
    {"", 'J', {PcKey::End, ModCtrl}},
};

struct KeyByNumber {
  int number;
  PcKey key;
};
// "~" keys: xterm's numbers, plus tmux's and rxvt's Home and End and the VT220's F1 to F4.
// F11 and F12 mean nothing here.
constexpr KeyByNumber TildeKeys[] = {{1, PcKey::Home},   {7, PcKey::Home},     {4, PcKey::End},
                                     {8, PcKey::End},    {2, PcKey::Insert},   {3, PcKey::Delete},
                                     {5, PcKey::PageUp}, {6, PcKey::PageDown}, {11, PcKey::F1},
                                     {12, PcKey::F2},    {13, PcKey::F3},      {14, PcKey::F4},
                                     {15, PcKey::F5},    {17, PcKey::F6},      {18, PcKey::F7},
                                     {19, PcKey::F8},    {20, PcKey::F9},      {21, PcKey::F10}};

// rxvt's Shift with F1 to F10, which it numbers on from F10's 21.
constexpr KeyByNumber RxvtShiftedFKeys[] = {
    {23, PcKey::F1}, {24, PcKey::F2}, {25, PcKey::F3}, {26, PcKey::F4}, {28, PcKey::F5},
    {29, PcKey::F6}, {31, PcKey::F7}, {32, PcKey::F8}, {33, PcKey::F9}, {34, PcKey::F10}};

// The Linux console's F1 to F5: ESC [ [ and a letter.
constexpr char FirstConsoleFKey = 'A';
constexpr PcKey ConsoleFKeys[] = {PcKey::F1, PcKey::F2, PcKey::F3, PcKey::F4, PcKey::F5};

std::optional<KeyStroke> FinalKey(char final) {
  for (const KeyByFinal& key : FinalKeys) {
    if (key.final == final) return key.stroke;
  }
  return std::nullopt;
}

std::optional<KeyStroke> FinalKeyIn(const KeyByFinal (&keys)[4], char final) {
  for (const KeyByFinal& key : keys) {
    if (key.final == final) return key.stroke;
  }
  return std::nullopt;
}

std::optional<KeyStroke> StKey(std::string_view body, char final) {
  for (const KeyBySequence& key : StKeys) {
    if (key.body == body && key.final == final) return key.stroke;
  }
  return std::nullopt;
}

// rxvt's modifiers on the "~" keys: the final byte says them.
std::optional<KeyModifiers> RxvtTildeModifiers(char final) {
  switch (final) {
    case '~':
      return NoModifiers;
    case '$':
      return ModShift;
    case '^':
      return ModCtrl;
    case '@':
      return static_cast<KeyModifiers>(ModCtrl | ModShift);
    default:
      return std::nullopt;
  }
}

std::optional<KeyStroke> TildeKey(int number, const InputContext& context) {
  if (context.rxvtFunctionKeys) {
    for (const KeyByNumber& key : RxvtShiftedFKeys) {
      if (key.number == number) return KeyStroke{key.key, ModShift};
    }
  }
  for (const KeyByNumber& key : TildeKeys) {
    if (key.number == number) return KeyStroke{key.key, NoModifiers};
  }
  return std::nullopt;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8 (taken as Alt).
std::optional<KeyModifiers> ModifiersOf(int parameter) {
  constexpr int XtermShift = 1, XtermAlt = 2, XtermCtrl = 4, XtermMeta = 8;
  constexpr int Highest = 1 + (XtermShift | XtermAlt | XtermCtrl | XtermMeta);
  if (parameter < 0) return NoModifiers;
  if (parameter < 1 || parameter > Highest) return std::nullopt;
  const int bits = parameter - 1;
  KeyModifiers modifiers = NoModifiers;
  if (bits & XtermShift) modifiers |= ModShift;
  if (bits & (XtermAlt | XtermMeta)) modifiers |= ModAlt;
  if (bits & XtermCtrl) modifiers |= ModCtrl;
  return modifiers;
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
bool Answer(std::string_view body, char final, const InputContext& context, DecodedInput& out) {
  using Kind = TerminalAnswer::Kind;
  const bool isPrivate = !body.empty() && body[0] == '?';
  if (final == 'R' && !isPrivate) {
    auto values = Parameters(body);
    if (!values || values->size() != 2) return false;
    // Row 1 and a modifier is also F3 with it, unless a position was asked for.
    constexpr int LastModifier = 16;
    const bool mayBeKey = (*values)[0] == 1 && (*values)[1] >= 2 && (*values)[1] <= LastModifier;
    if (mayBeKey && !context.cursorPositionDue) return false;
    const int row = std::max((*values)[0], 1), column = std::max((*values)[1], 1);
    out.answers.push_back({Kind::CursorPosition, {row, column}, {}});
    return true;
  }
  if (final == 'n' && !isPrivate) {  // device status; no key sends it
    auto values = Parameters(body);
    if (!values || values->size() != 1) return false;
    out.answers.push_back({Kind::StatusReport, std::move(*values), {}});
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
void ControlSequence(bool ss3, std::string_view body, char final, const InputContext& context,
                     KeyModifiers held, DecodedInput& out) {
  if (!ss3 && Answer(body, final, context, out)) return;
  if (!ss3 && !body.empty() && body[0] == '<' && (final == 'M' || final == 'm')) {
    SgrMouse(body.substr(1), final, out);
    return;
  }
  if (!ss3) {
    if (auto stroke = StKey(body, final)) {
      Put(out, stroke->key, stroke->modifiers | held);
      return;
    }
  }
  // rxvt ends its "~" keys with $ when Shift is held, so that byte is final here.
  if (!ss3 && final != '~' && RxvtTildeModifiers(final) && !body.empty() &&
      body.find(';') == std::string_view::npos) {
    auto number = Parameters(body);
    if (number && (*number)[0] >= 0) {
      if (auto stroke = TildeKey((*number)[0], context))
        Put(out, stroke->key, stroke->modifiers | *RxvtTildeModifiers(final) | held);
    }
    return;
  }
  auto values = Parameters(body);
  if (!values || values->size() > 2) return;  // private or intermediate bytes: nothing we know
  const int first = (*values)[0];
  // SS3 with one number: the number is the modifier (ESC O 5 D).
  const int modifierParameter = values->size() > 1 ? (*values)[1] : (ss3 ? first : -1);
  auto modifiers = ModifiersOf(modifierParameter);
  if (!modifiers) return;
  *modifiers |= held;
  if (final == '~' && !ss3) {
    if (auto stroke = TildeKey(first, context))
      Put(out, stroke->key, stroke->modifiers | *modifiers);
    return;
  }
  if (!ss3 && first > 1) return;
  if (values->size() == 1) {
    const KeyModifiers rxvt = ss3 ? ModCtrl : ModShift;
    if (auto stroke = FinalKeyIn(RxvtArrowKeys, final)) {
      Put(out, stroke->key, rxvt | held);
      return;
    }
  }
  if (auto stroke = FinalKey(final)) Put(out, stroke->key, stroke->modifiers | *modifiers);
}

// ESC [ or ESC O and what follows, from the start of bytes. Returns the bytes used, or 0
// while the sequence is unfinished.
// held: modifiers the terminal sent as a prefix (Alt as an Escape before the sequence).
std::size_t DecodeSequence(std::string_view bytes, bool inputIdle, const InputContext& context,
                           DecodedInput& out, KeyModifiers held = NoModifiers) {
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
  if (!ss3 && bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() < 4) return inputIdle ? bytes.size() : 0;
    const std::size_t n = static_cast<std::size_t>(bytes[3] - FirstConsoleFKey);
    if (n < std::size(ConsoleFKeys)) Put(out, ConsoleFKeys[n], NoModifiers);
    return 4;
  }
  std::size_t j = 2;
  while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) {
    // rxvt's Shift with a "~" key: ESC [ number $, the $ final (only the answers to
    // questions we never ask have a number and then $).
    if (bytes[j] == '$' && !ss3 && j - 2 <= LongestKeyNumber && AllDigits(bytes.substr(2, j - 2)))
      break;
    ++j;
  }
  if (j == bytes.size()) return inputIdle ? j : 0;
  const auto final = static_cast<unsigned char>(bytes[j]);
  if (final != '$' && (final < 0x40 || final > 0x7E)) return j;  // broken off: keep the new byte
  if (j > LongestSequence) return j + 1;  // longer than any key: however it arrived
  ControlSequence(ss3, bytes.substr(2, j - 2), static_cast<char>(final), context, held, out);
  return j + 1;
}

// A terminal string from the start of bytes, its body after the introducer, up to BEL or ST
// (also the 8-bit ST when it began 8-bit: in a 7-bit one that byte is part of a letter), or
// an Escape on its own (rxvt ends its answers so): one followed by another Escape or by
// nothing at all. Returns the bytes used, or 0 while it may still be closed. One not closed
// in time (cut by another sequence, or input went idle) was none: its introducer was an Alt
// key, and what came after it is read as keys, so nothing typed is lost.
std::size_t DecodeString(std::string_view bytes, std::size_t introducer, char kind, bool inputIdle,
                         DecodedInput& out) {
  const bool eightBit = introducer == 1;
  for (std::size_t i = introducer; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t end = 0;
    if (c == Bell || (eightBit && c == EightBitTerminator)) {
      end = i + 1;
    } else if (c == Escape) {
      if (i + 1 == bytes.size()) {
        if (!inputIdle) break;  // its ST may be split across reads
        end = i + 1;
      } else if (bytes[i + 1] == '\\') {
        end = i + 2;
      } else if (bytes[i + 1] == Escape) {
        end = i + 1;
      } else {
        return introducer;
      }
    } else {
      continue;
    }
    std::string text(1, kind);
    text.append(bytes.substr(introducer, std::min(i - introducer, LongestKeptString)));
    out.answers.push_back({TerminalAnswer::Kind::ControlString, {}, std::move(text)});
    return end;
  }
  return inputIdle && bytes.size() < LongestString ? introducer : 0;
}

std::size_t TypedCharacter(std::string_view bytes, bool inputIdle, DecodedInput& out) {
  const Utf8Char c = DecodeUtf8(bytes);
  if (c.status == Utf8Char::Status::Unfinished) return inputIdle ? c.length : 0;
  if (c.status == Utf8Char::Status::Broken) return c.length;
  // ó and Ó too: a terminal with 8-bit meta sends Alt-S so, but they are letters.
  if (auto code = TypedCharacterCode(c.ch)) out.keys.push_back(*code);
  return c.length;
}

// Escape and whatever came with it. Escape before another byte of the same burst is Alt with
// that key (a person cannot press Escape and a key that fast); a lone Escape is known only
// once input goes idle.
std::size_t DecodeEscape(std::string_view bytes, bool inputIdle, const InputContext& context,
                         DecodedInput& out) {
  if (bytes.size() == 1) {
    if (!inputIdle) return 0;
    out.keys.push_back(Escape);
    return 1;
  }
  const auto next = static_cast<unsigned char>(bytes[1]);
  if (next == Escape) {
    // A key sequence after it in the same burst: Alt with that key, as rxvt and mlterm send
    // it. Anything else (an answer, a report, a lone Escape): the Escape key first.
    if (bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
      DecodedInput inner;
      const std::size_t used = DecodeSequence(bytes.substr(1), inputIdle, context, inner, ModAlt);
      if (used == 0) return 0;
      if (inner.answers.empty() && inner.mouse.empty()) {
        out.keys.insert(out.keys.end(), inner.keys.begin(), inner.keys.end());
        return 1 + used;
      }
    } else if (bytes.size() == 2 && !inputIdle) {
      return 0;  // what the second one starts is still to come
    }
    out.keys.push_back(Escape);
    return 1;
  }
  if (next == '[' || next == 'O') return DecodeSequence(bytes, inputIdle, context, out);
  // The introducers are also what Alt-], Alt-P and the like send: a string only when more
  // came with it.
  if (IntroducesString(static_cast<char>(next))) {
    if (bytes.size() == 2) return inputIdle ? 2 : 0;
    return DecodeString(bytes, 2, static_cast<char>(next), inputIdle, out);
  }
  // Alt with a key: Alt-S saves, every other one means nothing, letters of the code page
  // swallowed whole. Above all Alt-Enter must not read as Escape and Enter.
  if (next < 0x80) {
    if (auto stroke = KeyOfByte(next)) Put(out, stroke->key, stroke->modifiers | ModAlt);
    return 2;
  }
  DecodedInput ignored;
  const std::size_t used = TypedCharacter(bytes.substr(1), inputIdle, ignored);
  return used == 0 ? 0 : 1 + used;
}

// An 8-bit CSI or SS3 read as its 7-bit form.
std::size_t DecodeEightBitSequence(std::string_view bytes, bool inputIdle,
                                   const InputContext& context, DecodedInput& out) {
  std::string sevenBit{static_cast<char>(Escape),
                       static_cast<unsigned char>(bytes[0]) == EightBitCsi ? '[' : 'O'};
  sevenBit.append(bytes.substr(1));
  const std::size_t used = DecodeSequence(sevenBit, inputIdle, context, out);
  return used == 0 ? 0 : used - 1;
}

std::size_t DecodeOne(std::string_view bytes, bool inputIdle, const InputContext& context,
                      DecodedInput& out) {
  const auto c = static_cast<unsigned char>(bytes[0]);
  if (c == Escape) return DecodeEscape(bytes, inputIdle, context, out);
  if (c == EightBitCsi || c == EightBitSs3) {
    if (bytes.size() == 1) return inputIdle ? 1 : 0;
    return DecodeEightBitSequence(bytes, inputIdle, context, out);
  }
  if (auto kind = StringOf8BitIntroducer(c)) {
    if (bytes.size() == 1) return inputIdle ? 1 : 0;
    return DecodeString(bytes, 1, *kind, inputIdle, out);
  }
  if (c >= 0x80) return TypedCharacter(bytes, inputIdle, out);
  if (c >= ' ' && c != DeleteByte) {
    out.keys.push_back(c);
  } else if (auto stroke = KeyOfByte(c)) {
    Put(out, stroke->key, stroke->modifiers);
  }
  return 1;
}

}  // namespace

std::size_t DecodeInput(std::string_view bytes, bool inputIdle, DecodedInput& out,
                        const InputContext& context) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    std::size_t n = DecodeOne(bytes.substr(used), inputIdle, context, out);
    if (n == 0) break;
    used += n;
  }
  return used;
}

namespace {

// Inside a string too long to keep: bytes up to its end go; what follows it is decoded.
// Returns the bytes of input still to decode.
std::string_view Swallow(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out) {
  std::string& pending = decoder.pending;  // at most an Escape that may begin ST
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool afterEscape = !pending.empty();
    pending.clear();
    std::size_t rest = std::string_view::npos;
    if (afterEscape) {
      // ST, or an Escape on its own that ended it: then this byte starts what follows.
      rest = c == '\\' ? i + 1 : i;
    } else if (c == Bell || (decoder.swallowingEightBit && c == EightBitTerminator)) {
      rest = i + 1;
    } else if (c == Escape) {
      pending.assign(1, static_cast<char>(Escape));
    }
    if (rest != std::string_view::npos) {
      out.answers.push_back(
          {TerminalAnswer::Kind::ControlString, {}, std::move(decoder.swallowing)});
      decoder.swallowing.clear();
      return bytes.substr(rest);
    }
  }
  return {};
}

}  // namespace

void FeedInput(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out) {
  if (!decoder.swallowing.empty()) {
    bytes = Swallow(decoder, bytes, out);
    if (!decoder.swallowing.empty()) return;
  }
  std::string& pending = decoder.pending;
  pending.append(bytes);
  pending.erase(0, DecodeInput(pending, false, out, decoder.context));
  if (InString(pending)) {
    if (pending.size() < LongestString) return;
    // Nobody types this much without a pause: the terminal's, to be swallowed to its end.
    const bool eightBit = pending[0] != static_cast<char>(Escape);
    const std::size_t introducer = eightBit ? 1 : 2;
    decoder.swallowing.assign(1, pending[introducer - 1]);
    decoder.swallowing.append(pending, introducer, LongestKeptString);
    decoder.swallowingEightBit = eightBit;
    const bool endsInEscape = pending.back() == static_cast<char>(Escape);
    pending.clear();
    if (endsInEscape) pending.assign(1, static_cast<char>(Escape));
    return;
  }
  // Only an unfinished control sequence can be left over this long: no key it could still
  // become, so its body turns into filler that no sequence matches.
  if (pending.size() > LongestSequence) {
    // The introducer stays as it came: ESC [, an 8-bit CSI, or Alt's Escape before ESC [.
    const std::size_t introducer = pending[0] != static_cast<char>(Escape)   ? 1
                                   : pending[1] == static_cast<char>(Escape) ? 3
                                                                             : 2;
    pending.replace(introducer, std::string::npos, LongestSequence - introducer, '?');
  }
}

void FlushInput(KeyDecoder& decoder, DecodedInput& out) {
  if (!decoder.swallowing.empty()) {
    // A string past all typing that never ended: still the terminal's.
    decoder.swallowing.clear();
    decoder.pending.clear();
    return;
  }
  DecodeInput(decoder.pending, true, out, decoder.context);
  decoder.pending.clear();
}

std::chrono::milliseconds FlushAfter(const KeyDecoder& decoder) {
  const std::chrono::milliseconds splitWait = std::max(KeyDecoder::SplitWait, decoder.answerWait);
  if (!decoder.swallowing.empty() || InString(decoder.pending)) {
    return decoder.context.answerDue ? std::max(KeyDecoder::StringWait, splitWait)
                                     : KeyDecoder::StringWait;
  }
  if (decoder.pending.empty()) return KeyDecoder::EscapeWait;
  // While an answer is due its first byte may come alone; otherwise a lone Escape is the
  // key, known quickly.
  if (MayBeEscapeKey(decoder.pending))
    return decoder.context.answerDue ? splitWait : KeyDecoder::EscapeWait;
  // The first bytes of a sequence or a letter: only the link can have split them.
  return splitWait;
}
