# Sound: SDL2 audio output, libopenmpt playback, the embedded module (owned by the sound work).
