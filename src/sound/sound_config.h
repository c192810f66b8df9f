// Sound options from the defaults, the environment and the command line.
#pragma once

#include <cstdint>

void SoundDefaults();
void ReadSoundEnvironment();
void ParseSoundOptions(int16_t first, int16_t count);
