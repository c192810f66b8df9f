// Placeholder until the sound output lands; replaced by the sound work.
#include "sound/module_playback.h"
#include "sound/sound_config.h"
#include "sound/sound_output.h"

ModuleHandle MusicModule = nullptr;
void SoundDefaults() {}
void ReadSoundEnvironment() {}
void ParseSoundOptions(int16_t, int16_t) {}
void DetectSoundDevice() {}
void StartSound() {}
void StopSound() {}
void StartMusic() {}
void StopModule(ModuleHandle) {}
