// The mouse driver's view of the pointer, in its virtual units (8 per text cell).
#pragma once

inline constexpr int MouseUnitsPerCell = 8;
inline constexpr int MouseMaxX = 639;
inline constexpr int MouseMaxY = 199;

struct MouseDriverState {
  bool present = false;  // set when the host has a pointer
  int x = 0;             // 0..MouseMaxX
  int y = 0;             // 0..MouseMaxY
  bool leftDown = false;
  int pointerLevel = -1;  // visible only at 0; hide lowers it, show raises it up to 0
};

extern MouseDriverState MouseDriver;
