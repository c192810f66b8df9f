// Starting, reporting and releasing the sound output.
#pragma once

void DetectSoundDevice();
void StartSound();
void StopSound();
