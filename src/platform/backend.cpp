#include "platform/backend.h"

Backend* ActiveBackend = nullptr;
