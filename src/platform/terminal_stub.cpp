// Placeholder until the terminal back-end lands.
#include "platform/terminal.h"

std::unique_ptr<Backend> OpenTerminalBackend() { return nullptr; }
