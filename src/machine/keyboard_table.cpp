// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/keyboard_table.h"

#include <iterator>

#include "machine/cp437.h"
#include "machine/key_codes.h"

namespace {

// Answers keyboard questions from one constant chart with a row per key and a column per modifier
// state. BiosKeyCode reads it forwards, from key and modifiers to code; KeyOfControlCode and
// KeyOfCharacter search it backwards, from code to key, so the first matching row wins.
// TypedCharacterCode bypasses the chart and converts host text through code page 437. The chart is
// checked against the PcKey order at compile time, because forward lookups use the key as an
// index.
constexpr BiosCode Char(uint8_t code) {
  return {code, 0};
}
// Character code 0 marks the entry as extended, so PutBiosCode sends 0 and then the scan code.
constexpr BiosCode Ext(uint8_t scan) {
  return {0, scan};
}
// Equal to Char(0) and Ext(0), so neither can stand for a real key; PutBiosCode appends nothing
// for it.
constexpr BiosCode None{0, 0};

// One key's codes in each modifier state. The character flag is separate from the codes because
// Enter, Tab, Backspace and Escape have character codes without typing text.
struct ChartRow {
  PcKey key;
  bool character;  // types a character
  BiosCode plain, shift, ctrl, alt;
};

// n runs from 1 to 10, as the scan codes are consecutive: F10 is 59 + 10 - 1 = 68.
constexpr uint8_t FKey(int n) {
  return static_cast<uint8_t>(ScanF1 + n - 1);
}
constexpr uint8_t ShiftFKey(int n) {
  return static_cast<uint8_t>(ScanShiftF1 + n - 1);
}
constexpr uint8_t CtrlFKey(int n) {
  return static_cast<uint8_t>(ScanCtrlF1 + n - 1);
}
// Takes capitals A to Z only: 'A' gives 1, 'S' gives 19 and 'Z' gives 26.
constexpr uint8_t CtrlLetter(char upper) {
  return static_cast<uint8_t>(KeyCtrlA + upper - 'A');
}

// The classic keyboard services: the keys only the enhanced keyboard has codes for (Ctrl
// with the up and down arrows, Insert, Delete, Tab; F11, F12) give nothing. Of the Alt
// keys the program knows only Alt-S, and Alt-Space types a space as on a PC; the others
// give nothing, so that no Alt key can ever read as Escape and a key.
constexpr ChartRow Chart[] = {
    // clang-format off
    // key                 text   plain               Shift                 Ctrl                      Alt
    {PcKey::Escape,       false, Char(KeyEscape),    Char(KeyEscape),      Char(KeyEscape),          None},
    {PcKey::Backspace,    false, Char(KeyBackspace), Char(KeyBackspace),   Char(KeyCtrlBackspace),   None},
    {PcKey::Tab,          false, Char(KeyTab),       Ext(ScanShiftTab),    None,                     None},
    {PcKey::Enter,        false, Char(KeyEnter),     Char(KeyEnter),       Char(KeyLineFeed),        None},
    {PcKey::Space,        true,  Char(KeySpace),     Char(KeySpace),       Char(KeySpace),           Char(KeySpace)},
    {PcKey::Insert,       false, Ext(ScanInsert),    Ext(ScanInsert),      None,                     None},
    {PcKey::Delete,       false, Ext(ScanDelete),    Ext(ScanDelete),      None,                     None},
    {PcKey::Home,         false, Ext(ScanHome),      Ext(ScanHome),        Ext(ScanCtrlHome),        None},
    {PcKey::End,          false, Ext(ScanEnd),       Ext(ScanEnd),         Ext(ScanCtrlEnd),         None},
    {PcKey::PageUp,       false, Ext(ScanPageUp),    Ext(ScanPageUp),      Ext(ScanCtrlPageUp),      None},
    {PcKey::PageDown,     false, Ext(ScanPageDown),  Ext(ScanPageDown),    Ext(ScanCtrlPageDown),    None},
    {PcKey::Up,           false, Ext(ScanUp),        Ext(ScanUp),          None,                     None},
    {PcKey::Down,         false, Ext(ScanDown),      Ext(ScanDown),        None,                     None},
    {PcKey::Left,         false, Ext(ScanLeft),      Ext(ScanLeft),        Ext(ScanCtrlLeft),        None},
    {PcKey::Right,        false, Ext(ScanRight),     Ext(ScanRight),       Ext(ScanCtrlRight),       None},
    {PcKey::F1,           false, Ext(FKey(1)),       Ext(ShiftFKey(1)),    Ext(CtrlFKey(1)),         None},
    {PcKey::F2,           false, Ext(FKey(2)),       Ext(ShiftFKey(2)),    Ext(CtrlFKey(2)),         None},
    {PcKey::F3,           false, Ext(FKey(3)),       Ext(ShiftFKey(3)),    Ext(CtrlFKey(3)),         None},
    {PcKey::F4,           false, Ext(FKey(4)),       Ext(ShiftFKey(4)),    Ext(CtrlFKey(4)),         None},
    {PcKey::F5,           false, Ext(FKey(5)),       Ext(ShiftFKey(5)),    Ext(CtrlFKey(5)),         None},
    {PcKey::F6,           false, Ext(FKey(6)),       Ext(ShiftFKey(6)),    Ext(CtrlFKey(6)),         None},
    {PcKey::F7,           false, Ext(FKey(7)),       Ext(ShiftFKey(7)),    Ext(CtrlFKey(7)),         None},
    {PcKey::F8,           false, Ext(FKey(8)),       Ext(ShiftFKey(8)),    Ext(CtrlFKey(8)),         None},
    {PcKey::F9,           false, Ext(FKey(9)),       Ext(ShiftFKey(9)),    Ext(CtrlFKey(9)),         None},
    {PcKey::F10,          false, Ext(FKey(10)),      Ext(ShiftFKey(10)),   Ext(CtrlFKey(10)),        None},
    {PcKey::A,            true,  Char('a'),          Char('A'),            Char(CtrlLetter('A')),    None},
    {PcKey::B,            true,  Char('b'),          Char('B'),            Char(CtrlLetter('B')),    None},
    {PcKey::C,            true,  Char('c'),          Char('C'),            Char(CtrlLetter('C')),    None},
    {PcKey::D,            true,  Char('d'),          Char('D'),            Char(CtrlLetter('D')),    None},
    {PcKey::E,            true,  Char('e'),          Char('E'),            Char(CtrlLetter('E')),    None},
    {PcKey::F,            true,  Char('f'),          Char('F'),            Char(CtrlLetter('F')),    None},
    {PcKey::G,            true,  Char('g'),          Char('G'),            Char(CtrlLetter('G')),    None},
    {PcKey::H,            true,  Char('h'),          Char('H'),            Char(CtrlLetter('H')),    None},
    {PcKey::I,            true,  Char('i'),          Char('I'),            Char(CtrlLetter('I')),    None},
    {PcKey::J,            true,  Char('j'),          Char('J'),            Char(CtrlLetter('J')),    None},
    {PcKey::K,            true,  Char('k'),          Char('K'),            Char(CtrlLetter('K')),    None},
    {PcKey::L,            true,  Char('l'),          Char('L'),            Char(CtrlLetter('L')),    None},
    {PcKey::M,            true,  Char('m'),          Char('M'),            Char(CtrlLetter('M')),    None},
    {PcKey::N,            true,  Char('n'),          Char('N'),            Char(CtrlLetter('N')),    None},
    {PcKey::O,            true,  Char('o'),          Char('O'),            Char(CtrlLetter('O')),    None},
    {PcKey::P,            true,  Char('p'),          Char('P'),            Char(CtrlLetter('P')),    None},
    {PcKey::Q,            true,  Char('q'),          Char('Q'),            Char(CtrlLetter('Q')),    None},
    {PcKey::R,            true,  Char('r'),          Char('R'),            Char(CtrlLetter('R')),    None},
    {PcKey::S,            true,  Char('s'),          Char('S'),            Char(CtrlLetter('S')),    Ext(ScanAltS)},
    {PcKey::T,            true,  Char('t'),          Char('T'),            Char(CtrlLetter('T')),    None},
    {PcKey::U,            true,  Char('u'),          Char('U'),            Char(CtrlLetter('U')),    None},
    {PcKey::V,            true,  Char('v'),          Char('V'),            Char(CtrlLetter('V')),    None},
    {PcKey::W,            true,  Char('w'),          Char('W'),            Char(CtrlLetter('W')),    None},
    {PcKey::X,            true,  Char('x'),          Char('X'),            Char(CtrlLetter('X')),    None},
    {PcKey::Y,            true,  Char('y'),          Char('Y'),            Char(CtrlLetter('Y')),    None},
    {PcKey::Z,            true,  Char('z'),          Char('Z'),            Char(CtrlLetter('Z')),    None},
    {PcKey::Digit2,       true,  Char('2'),          Char('@'),            Ext(ScanCtrl2),           None},
    {PcKey::Digit6,       true,  Char('6'),          Char('^'),            Char(KeyCtrl6),           None},
    {PcKey::Minus,        true,  Char('-'),          Char('_'),            Char(KeyCtrlMinus),       None},
    {PcKey::LeftBracket,  true,  Char('['),          Char('{'),            Char(KeyEscape),          None},
    {PcKey::Backslash,    true,  Char('\\'),         Char('|'),            Char(KeyCtrlBackslash),   None},
    {PcKey::RightBracket, true,  Char(']'),          Char('}'),            Char(KeyCtrlRightBracket), None},
    // clang-format on
};

// The chart is indexed by key: every key has its row, in the order of the enum.
constexpr bool RowsInKeyOrder() {
  // A swapped, doubled or left-out row shifts a key away from its enum value and stops the build
  // here.
  for (std::size_t i = 0; i < std::size(Chart); ++i) {
    if (static_cast<std::size_t>(Chart[i].key) != i) return false;
  }
  // The loop alone would accept a chart that ends too early. RightBracket has to be the last
  // enumerator for this count to hold, so a key added after it must take its place here.
  return static_cast<std::size_t>(PcKey::RightBracket) + 1 == std::size(Chart);
}
static_assert(RowsInKeyOrder());

// There is no range check: the key must be one of the PcKey enumerators, since a value cast from a
// larger number would read past the chart.
const ChartRow& RowOf(PcKey key) {
  return Chart[static_cast<std::size_t>(key)];
}

// These bounds are char32_t so that they compare with a full Unicode character as well as with a
// one-byte code.
constexpr char32_t FirstPrintable = U' ';
constexpr char32_t Delete = U'\x7f';

}  // namespace

BiosCode BiosKeyCode(PcKey key, KeyModifiers modifiers) {
  const ChartRow& row = RowOf(key);
  const bool ctrl = modifiers & ModCtrl;
  const bool alt = modifiers & ModAlt;
  // This must come before the Alt test, or Ctrl-Alt-S would return the Alt-S code.
  if (ctrl && alt) return None;
  // Returning the column even when it is None means that Alt with a letter other than S gives
  // nothing, instead of falling back to the plain letter.
  if (alt) return row.alt;
  if (ctrl) return row.ctrl;
  if (modifiers & ModShift) return row.shift;
  return row.plain;
}

// Enter, Tab, Backspace and Escape answer false: TypedCharacterCode refuses their control codes,
// so they have to come through BiosKeyCode.
bool TypesCharacter(PcKey key) {
  return RowOf(key).character;
}

// Where two keys share a Ctrl code, the earlier row is returned: 27 gives Escape rather than
// LeftBracket, and 10 gives Enter rather than J. Code 13 gives M, because Enter's own Ctrl code is
// 10.
std::optional<PcKey> KeyOfControlCode(uint8_t code) {
  // Char(0) equals None, so without this test 0 would match Tab, the first row with no Ctrl code.
  if (code == 0) return std::nullopt;
  for (const ChartRow& row : Chart) {
    // Comparing code and scan together keeps extended entries out: 3 matches C, while Digit2 holds
    // its 3 as a scan code.
    if (row.ctrl == Char(code)) return row.key;
  }
  return std::nullopt;
}

// Tries the plain code of a row before its Shift code: 'a' gives A without modifiers, and '@'
// gives Digit2 with ModShift. Characters without a row, such as '1' or '.', give nothing.
std::optional<KeyStroke> KeyOfCharacter(char ch) {
  const auto code = static_cast<uint8_t>(ch);
  // Codes from 127 up are refused here, whereas TypedCharacterCode drops 127 alone, because code
  // page 437 has characters above it.
  if (code < FirstPrintable || code >= Delete) return std::nullopt;
  for (const ChartRow& row : Chart) {
    if (!row.character) continue;
    if (row.plain == Char(code)) return KeyStroke{row.key, NoModifiers};
    if (row.shift == Char(code)) return KeyStroke{row.key, ModShift};
  }
  return std::nullopt;
}

// An é, U+00E9, becomes 130, while a character outside the code page, such as the euro sign, gives
// nothing.
std::optional<uint8_t> TypedCharacterCode(char32_t ch) {
  if (ch < FirstPrintable || ch == Delete) return std::nullopt;
  const int code = Cp437FromUnicode(ch);
  // The -1 for an unknown character has to be caught before the cast, which would turn it into
  // 255, a code of its own.
  if (code < 0) return std::nullopt;
  return static_cast<uint8_t>(code);
}
