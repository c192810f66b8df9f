// Placeholder until the menu lands.
#include "flow/type_menu.h"
#include "input/console.h"

void ShowTypeMenu() {}
void StartForm() {}
void RunTypeMenu() {
  // Until the menu exists: wait for Esc.
  for (;;) {
    if (KeyWaiting()) {
      uint8_t key = ReadKeyCode();
      if (key == 27) return;
      if (key == 0) ReadKeyCode();
    }
  }
}
