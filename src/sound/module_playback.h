// The background music: staging, playing and stopping the embedded module.
#pragma once

struct LoadedModule;
using ModuleHandle = LoadedModule*;

extern ModuleHandle MusicModule;

void StartMusic();
void StopModule(ModuleHandle handle);
