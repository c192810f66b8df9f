// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard as its BIOS reads it: what a key gives with the modifiers held. Every door
// turns its host's key events into a key and its modifiers and looks the code up here;
// what a host sends as typed text goes through TypedCharacterCode instead.
#pragma once

#include <cstdint>
#include <optional>

// The keys the chart knows. Any other key gives nothing but the character it types.
enum class PcKey : uint8_t {
  // clang-format off
  Escape, Backspace, Tab, Enter, Space,
  Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit2, Digit6, Minus, LeftBracket, Backslash, RightBracket,
  // clang-format on
};

// The modifiers held with a key, as bits.
using KeyModifiers = uint8_t;
inline constexpr KeyModifiers NoModifiers = 0;
inline constexpr KeyModifiers ModShift = 1;
inline constexpr KeyModifiers ModCtrl = 2;
inline constexpr KeyModifiers ModAlt = 4;

// What the BIOS puts in its buffer for a key: a character code, or 0 and a scan code;
// neither when it gives nothing.
struct BiosCode {
  uint8_t code;
  uint8_t scan;
  bool operator==(const BiosCode&) const = default;
};

struct KeyStroke {
  PcKey key;
  KeyModifiers modifiers;
};

// The code of a key pressed with modifiers. Alt wins over Ctrl and Ctrl over Shift, as in
// the BIOS; Ctrl and Alt together give nothing (with a host that is AltGr, which types).
BiosCode BiosKeyCode(PcKey key, KeyModifiers modifiers);

// Whether a key types a character (its plain and Shift codes): hosts that send typed text
// deliver those as text, and only its Ctrl and Alt codes come from the chart.
bool TypesCharacter(PcKey key);

// The key whose Ctrl code is a control character (1 to 31).
std::optional<PcKey> KeyOfControlCode(uint8_t code);
// The key and Shift state that type a printable ASCII character, if the chart has it.
std::optional<KeyStroke> KeyOfCharacter(char ch);

// The code of a character a host sends as typed text, or nothing: code page 437's, for
// the printable characters only.
std::optional<uint8_t> TypedCharacterCode(char32_t ch);

// Appends a code to a keyboard buffer, an extended one as 0 and its scan code.
template <typename Codes>
void PutBiosCode(BiosCode code, Codes& codes) {
  if (code.code != 0) {
    codes.push_back(code.code);
  } else if (code.scan != 0) {
    codes.push_back(0);
    codes.push_back(code.scan);
  }
}
