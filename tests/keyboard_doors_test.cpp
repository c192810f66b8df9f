// SPDX-License-Identifier: GPL-2.0-or-later
// One keyboard behind every door: the same keys, as a terminal sends them and as SDL
// (the window and the page) reports them, give the same BIOS codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/key_codes.h"
#include "machine/keyboard_table.h"
#include "platform/terminal/input_decoder.h"
#include "platform/window/keys.h"

namespace {

using Codes = std::vector<uint8_t>;

// A key as SDL reports it: the key going down, then the text it types, if any.
struct SdlStroke {
  SDL_Keycode sym;
  Uint16 mod;
  const char* text;
};

struct DoorCase {
  const char* what;
  std::string terminal;  // the bytes a terminal (xterm, tmux) sends
  std::vector<SdlStroke> sdl;
  Codes codes;
};

const DoorCase DoorCases[] = {
    // The keys a PC gives differently from what each door used to.
    {"Shift-Home", "\x1b[1;2H", {{SDLK_HOME, KMOD_LSHIFT, nullptr}}, {0, ScanHome}},
    {"Shift-End", "\x1b[1;2F", {{SDLK_END, KMOD_RSHIFT, nullptr}}, {0, ScanEnd}},
    {"Ctrl-H", "\x08", {{SDLK_h, KMOD_LCTRL, nullptr}}, {KeyBackspace}},
    {"Ctrl-M", "\x0d", {{SDLK_m, KMOD_LCTRL, nullptr}}, {KeyEnter}},
    {"Ctrl-I", "\x09", {{SDLK_i, KMOD_RCTRL, nullptr}}, {KeyTab}},
    {"Ctrl-[", "\x1b", {{SDLK_LEFTBRACKET, KMOD_LCTRL, nullptr}}, {KeyEscape}},
    {"Ctrl-J", "\x0a", {{SDLK_j, KMOD_LCTRL, nullptr}}, {KeyLineFeed}},
    {"Ctrl-A and Ctrl-Z",
     "\x01\x1a",
     {{SDLK_a, KMOD_LCTRL, nullptr}, {SDLK_z, KMOD_LCTRL, nullptr}},
     {1, 26}},
    {"Ctrl-Space", std::string(1, '\0'), {{SDLK_SPACE, KMOD_LCTRL, nullptr}}, {KeySpace}},
    {"ó", "\xc3\xb3", {{SDLK_UNKNOWN, KMOD_NONE, "\xc3\xb3"}}, {0xA2}},
    {"Ó", "\xc3\x93", {{SDLK_UNKNOWN, KMOD_LSHIFT, "\xc3\x93"}}, {}},
    // Plain keys and text.
    {"text",
     "aZ\xc3\xa4",
     {{SDLK_a, KMOD_NONE, "a"}, {SDLK_z, KMOD_LSHIFT, "Z"}, {SDLK_a, KMOD_NONE, "\xc3\xa4"}},
     {'a', 'Z', 0x84}},
    {"Enter, Tab, Backspace, Escape",
     "\r\t\x7f\x1b",
     {{SDLK_RETURN, KMOD_NONE, nullptr},
      {SDLK_TAB, KMOD_NONE, nullptr},
      {SDLK_BACKSPACE, KMOD_NONE, nullptr},
      {SDLK_ESCAPE, KMOD_NONE, nullptr}},
     {KeyEnter, KeyTab, KeyBackspace, KeyEscape}},
    {"Shift-Tab", "\x1b[Z", {{SDLK_TAB, KMOD_LSHIFT, nullptr}}, {0, ScanShiftTab}},
    {"arrows",
     "\x1b[A\x1b[B\x1b[D\x1b[C",
     {{SDLK_UP, KMOD_NONE, nullptr},
      {SDLK_DOWN, KMOD_NONE, nullptr},
      {SDLK_LEFT, KMOD_NONE, nullptr},
      {SDLK_RIGHT, KMOD_NONE, nullptr}},
     {0, ScanUp, 0, ScanDown, 0, ScanLeft, 0, ScanRight}},
    {"Page Up, Page Down, Delete, Insert",
     "\x1b[5~\x1b[6~\x1b[3~\x1b[2~",
     {{SDLK_PAGEUP, KMOD_NONE, nullptr},
      {SDLK_PAGEDOWN, KMOD_NONE, nullptr},
      {SDLK_DELETE, KMOD_NONE, nullptr},
      {SDLK_INSERT, KMOD_NONE, nullptr}},
     {0, ScanPageUp, 0, ScanPageDown, 0, ScanDelete, 0, ScanInsert}},
    {"F1, F5, F10",
     "\x1bOP\x1b[15~\x1b[21~",
     {{SDLK_F1, KMOD_NONE, nullptr}, {SDLK_F5, KMOD_NONE, nullptr}, {SDLK_F10, KMOD_NONE, nullptr}},
     {0, ScanF1, 0, ScanF1 + 4, 0, ScanF1 + 9}},
    {"Shift-F2, Ctrl-F3",
     "\x1b[1;2Q\x1b[13;5~",
     {{SDLK_F2, KMOD_LSHIFT, nullptr}, {SDLK_F3, KMOD_LCTRL, nullptr}},
     {0, ScanShiftF1 + 1, 0, ScanCtrlF1 + 2}},
    {"Ctrl with the grey keys",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
     {{SDLK_LEFT, KMOD_LCTRL, nullptr},
      {SDLK_RIGHT, KMOD_LCTRL, nullptr},
      {SDLK_HOME, KMOD_LCTRL, nullptr},
      {SDLK_END, KMOD_LCTRL, nullptr},
      {SDLK_PAGEUP, KMOD_LCTRL, nullptr},
      {SDLK_PAGEDOWN, KMOD_LCTRL, nullptr}},
     {0, ScanCtrlLeft, 0, ScanCtrlRight, 0, ScanCtrlHome, 0, ScanCtrlEnd, 0, ScanCtrlPageUp, 0,
      ScanCtrlPageDown}},
    {"Ctrl-Up has no code", "\x1b[1;5A", {{SDLK_UP, KMOD_LCTRL, nullptr}}, {}},
    // Alt: S saves, every other key is swallowed, its text too.
    {"Alt-S", "\x1bs", {{SDLK_s, KMOD_LALT, "s"}}, {0, ScanAltS}},
    {"Alt-Shift-S", "\x1bS", {{SDLK_s, KMOD_LALT | KMOD_LSHIFT, "S"}}, {0, ScanAltS}},
    {"Alt with another letter", "\x1bx", {{SDLK_x, KMOD_LALT, "x"}}, {}},
    {"Alt with a digit", "\x1b\x31", {{SDLK_1, KMOD_RALT, "1"}}, {}},
    {"Alt-Up", "\x1b[1;3A", {{SDLK_UP, KMOD_LALT, nullptr}}, {}},
    {"Alt-Enter", "\x1b\r", {{SDLK_RETURN, KMOD_LALT, nullptr}}, {}},
    {"Alt-Backspace", "\x1b\x7f", {{SDLK_BACKSPACE, KMOD_LALT, nullptr}}, {}},
};

Codes FromTerminal(const std::string& bytes) {
  KeyDecoder decoder;
  DecodedInput out;
  FeedInput(decoder, bytes, out);
  FlushInput(decoder, out);  // the person stops typing
  return out.keys;
}

Codes FromSdl(const std::vector<SdlStroke>& strokes) {
  WindowKeys keys;
  Codes codes;
  for (const SdlStroke& stroke : strokes) {
    SDL_Keysym key{};
    key.sym = stroke.sym;
    key.mod = stroke.mod;
    keys.KeyDown(key, codes);
    if (stroke.text) keys.Text(stroke.text, codes);
  }
  return codes;
}

TEST(KeyboardDoors, TheSameKeysGiveTheSameCodesThroughEveryDoor) {
  for (const DoorCase& c : DoorCases) {
    EXPECT_EQ(FromTerminal(c.terminal), c.codes) << c.what << ", from a terminal";
    EXPECT_EQ(FromSdl(c.sdl), c.codes) << c.what << ", from SDL";
  }
}

// Ctrl and Alt together are AltGr in SDL, which types: its text goes in, the key does not.
TEST(KeyboardDoors, AltGrTypesItsText) {
  EXPECT_EQ(FromSdl({{SDLK_q, KMOD_RALT | KMOD_LCTRL, "@"}}), Codes{'@'});
  EXPECT_EQ(FromSdl({{SDLK_s, KMOD_RALT | KMOD_LCTRL, "\xc3\x9f"}}), Codes{0xE1});  // ß
}

// What the chart says a PC gives, where no door's spelling is in the way.
TEST(KeyChart, ModifiersPickTheColumn) {
  const struct {
    PcKey key;
    KeyModifiers modifiers;
    BiosCode code;
  } cases[] = {
      {PcKey::Enter, ModCtrl, {KeyLineFeed, 0}},
      {PcKey::Enter, ModShift, {KeyEnter, 0}},
      {PcKey::Backspace, ModCtrl, {KeyCtrlBackspace, 0}},
      {PcKey::A, ModCtrl | ModShift, {1, 0}},        // Ctrl before Shift
      {PcKey::S, ModAlt | ModShift, {0, ScanAltS}},  // Alt before Shift
      {PcKey::S, ModAlt | ModCtrl, {0, 0}},          // both: nothing
      {PcKey::F10, ModCtrl, {0, ScanCtrlF1 + 9}},
      {PcKey::Digit2, ModCtrl, {0, ScanCtrl2}},
      {PcKey::Delete, ModShift, {0, ScanDelete}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BiosKeyCode(c.key, c.modifiers), c.code)
        << static_cast<int>(c.key) << " with " << static_cast<int>(c.modifiers);
  }
}

// Every F-key row against the BIOS numbering: F1 to F10 are scan codes 59 to 68, Shift-F1
// to Shift-F10 84 to 93 (the keypad's codes lie between), Ctrl's the ten after those. Alt
// with an F-key is one the program does not know: nothing.
TEST(KeyChart, FunctionKeysFollowTheBiosNumbering) {
  constexpr int FunctionKeys = 10;
  const struct {
    KeyModifiers modifiers;
    int firstScan;  // 0: nothing
  } columns[] = {
      {NoModifiers, 59},
      {ModShift, 84},
      {ModCtrl, 84 + FunctionKeys},
      {ModAlt, 0},
  };
  for (int n = 1; n <= FunctionKeys; ++n) {
    const auto key = static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 1);
    for (const auto& column : columns) {
      const BiosCode want{0, static_cast<uint8_t>(column.firstScan ? column.firstScan + n - 1 : 0)};
      EXPECT_EQ(BiosKeyCode(key, column.modifiers), want)
          << "F" << n << " with " << static_cast<int>(column.modifiers);
    }
  }
}

}  // namespace
