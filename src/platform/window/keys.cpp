// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/keys.h"

#include <iterator>
#include <optional>

#include "machine/keyboard_table.h"
#include "machine/utf8.h"

namespace {

// Turns SDL key presses and typed text into bytes appended to the caller's list. A press is looked
// up as a PcKey, joined with its modifiers and stored as a BIOS code, while plain characters are
// left to the text event and its code page lookup. The two handlers share dropText_, so a key's
// press has to be handled before its text.
struct SdlKey {
  SDL_Keycode sym;
  PcKey key;
};

// Letters go by their offset from A.
constexpr SdlKey Keys[] = {
    {SDLK_ESCAPE, PcKey::Escape},
    {SDLK_BACKSPACE, PcKey::Backspace},
    {SDLK_TAB, PcKey::Tab},
    {SDLK_RETURN, PcKey::Enter},
    {SDLK_KP_ENTER, PcKey::Enter},
    {SDLK_SPACE, PcKey::Space},
    {SDLK_INSERT, PcKey::Insert},
    {SDLK_DELETE, PcKey::Delete},
    {SDLK_HOME, PcKey::Home},
    {SDLK_END, PcKey::End},
    {SDLK_PAGEUP, PcKey::PageUp},
    {SDLK_PAGEDOWN, PcKey::PageDown},
    {SDLK_UP, PcKey::Up},
    {SDLK_DOWN, PcKey::Down},
    {SDLK_LEFT, PcKey::Left},
    {SDLK_RIGHT, PcKey::Right},
    {SDLK_F1, PcKey::F1},
    {SDLK_F2, PcKey::F2},
    {SDLK_F3, PcKey::F3},
    {SDLK_F4, PcKey::F4},
    {SDLK_F5, PcKey::F5},
    {SDLK_F6, PcKey::F6},
    {SDLK_F7, PcKey::F7},
    {SDLK_F8, PcKey::F8},
    {SDLK_F9, PcKey::F9},
    {SDLK_F10, PcKey::F10},
    {SDLK_2, PcKey::Digit2},
    {SDLK_6, PcKey::Digit6},
    {SDLK_MINUS, PcKey::Minus},
    {SDLK_LEFTBRACKET, PcKey::LeftBracket},
    {SDLK_BACKSLASH, PcKey::Backslash},
    {SDLK_RIGHTBRACKET, PcKey::RightBracket},
};

// The keypad's cursor and editing keys with num lock off; with it on, its digits come as
// text.
constexpr SdlKey KeypadKeys[] = {
    {SDLK_KP_8, PcKey::Up},          {SDLK_KP_2, PcKey::Down},     {SDLK_KP_4, PcKey::Left},
    {SDLK_KP_6, PcKey::Right},       {SDLK_KP_7, PcKey::Home},     {SDLK_KP_1, PcKey::End},
    {SDLK_KP_9, PcKey::PageUp},      {SDLK_KP_3, PcKey::PageDown}, {SDLK_KP_0, PcKey::Insert},
    {SDLK_KP_PERIOD, PcKey::Delete},
};

constexpr int Letters = static_cast<int>(PcKey::Z) - static_cast<int>(PcKey::A) + 1;
// PcKeyOf adds a letter's offset to PcKey::A, so PcKey must keep A to Z in one unbroken run:
// SDLK_c is offset 2, giving A + 2.
static_assert(SDLK_z - SDLK_a + 1 == Letters);

std::optional<PcKey> PcKeyOf(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z)
    return static_cast<PcKey>(static_cast<int>(PcKey::A) + (key.sym - SDLK_a));
  for (const SdlKey& k : Keys) {
    if (k.sym == key.sym) return k.key;
  }
  // Tested after the main table, so keypad Enter still works with num lock on.
  if (key.mod & KMOD_NUM) return std::nullopt;
  for (const SdlKey& k : KeypadKeys) {
    if (k.sym == key.sym) return k.key;
  }
  return std::nullopt;
}

}  // namespace

void WindowKeys::KeyDown(const SDL_Keysym& key, std::vector<uint8_t>& codes) {
  const bool ctrl = key.mod & KMOD_CTRL;
  const bool alt = key.mod & KMOD_ALT;
  // Ctrl with Alt is AltGr, which types text: never a combination of ours.
  dropText_ = ctrl != alt;
  // dropText_ is already false here, so the text of an AltGr key gets through.
  if (ctrl && alt) return;
  const std::optional<PcKey> pc = PcKeyOf(key);
  // Without Ctrl or Alt a character key is left to Text; coding it here too would enter it twice.
  if (!pc || (!ctrl && !alt && TypesCharacter(*pc))) return;
  KeyModifiers modifiers = NoModifiers;
  if (key.mod & KMOD_SHIFT) modifiers |= ModShift;
  if (ctrl) modifiers |= ModCtrl;
  if (alt) modifiers |= ModAlt;
  PutBiosCode(BiosKeyCode(*pc, modifiers), codes);
}

void WindowKeys::Text(const char* utf8, std::vector<uint8_t>& codes) {
  if (dropText_) {
    // One press drops one text at most. KeyDown also sets the flag afresh, so a Ctrl key that
    // brought no text doesn't swallow the next key's.
    dropText_ = false;
    return;
  }
  ForEachCodePoint(utf8, [&codes](char32_t ch) {
    if (auto code = TypedCharacterCode(ch)) codes.push_back(*code);
  });
}
