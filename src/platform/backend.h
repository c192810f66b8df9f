// The seam between the program and whatever shows its screen: a terminal, a window, or
// memory in tests. The hardware the program was written for is modelled as plain state
// (video memory, the palette registers, the keyboard buffer, the mouse driver); a back-end
// shows that state and feeds input into it. Chosen once at start.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenCells = ScreenColumns * ScreenRows;

// Colour text-mode video memory and the registers around it.
struct VideoState {
  std::array<uint8_t, ScreenCells * 2> memory{};  // character, attribute; row 1 first
  int cursorColumn = 1;                           // 1-based
  int cursorRow = 1;
  uint16_t cursorShape = 0x0607;  // high byte start line (bit 5: hidden), low byte end line
  std::array<std::array<uint8_t, 3>, 256> dac{};  // palette registers, 6-bit r, g, b
  bool changed = true;                            // set by every write; cleared by Present
};

// The mouse driver's view of the pointer, in its virtual units (8 per text cell).
struct MouseDriverState {
  bool present = false;  // a back-end that has a pointer sets this
  int x = 0;             // 0..639
  int y = 0;             // 0..199
  bool leftDown = false;
  int pointerLevel = -1;  // visible only at 0; hide lowers it, show raises it up to 0
};

extern VideoState Video;
extern MouseDriverState MouseDriver;
// The BIOS keyboard buffer: DOS key codes, an extended key as 0 followed by its scan code.
extern std::deque<uint8_t> KeyBuffer;

// The standard colour text-mode palette: text colour c is shown through DAC entry
// TextColorEntry[c]; StandardDac holds the mode's power-on values.
inline constexpr std::array<uint8_t, 16> TextColorEntry = {0,  1,  2,  3,  4,  5,  20, 7,
                                                           56, 57, 58, 59, 60, 61, 62, 63};
std::array<std::array<uint8_t, 3>, 256> StandardDac();

class Backend {
 public:
  virtual ~Backend() = default;
  // Make the display show Video as it is now. Cheap when nothing changed.
  virtual void Present() = 0;
  // Take any input that has arrived into KeyBuffer and MouseDriver, waiting at most
  // timeoutMs for some to arrive. Never waits longer.
  virtual void PollInput(int timeoutMs) = 0;
  // Let ms milliseconds pass (input arriving meanwhile is kept, not lost).
  virtual void Sleep(uint32_t ms) = 0;
  // Milliseconds since an arbitrary start.
  virtual uint64_t NowMs() = 0;
  // The mouse driver was reset: a back-end with a pointer starts reporting it.
  virtual void MouseEnable() {}
};

// The back-end in use; main() installs one before anything else runs.
extern Backend* ActiveBackend;

// Puts video memory, palette, cursor, keyboard buffer and mouse in their power-on state.
void ResetHardwareState();
// What setting the text mode does to the adapter: a blank screen in attribute 7, the
// standard palette, the cursor at the top left in its normal shape.
void ResetVideoToTextMode();
