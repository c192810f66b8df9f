# SPDX-License-Identifier: GPL-2.0-or-later
# Sound: SDL2 audio output, libopenmpt playback, the embedded module (owned by the sound work).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(appcore PUBLIC PkgConfig::SDL2 PkgConfig::OPENMPT)

# The music, as trackers open it; tools/music/ writes it from its score.
appgen_embed(appcore EmbeddedModule ${PROJECT_SOURCE_DIR}/assets/music/zun-groove.mod bytes
             INCLUDE sound/module_playback.h)

# bench/music_bench: CPU per second of audio for our player, Debian's openmpt123 and libxmp.
pkg_check_modules(XMP IMPORTED_TARGET libxmp)
if(XMP_FOUND)
  add_executable(music_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/music_bench.cpp)
  target_link_libraries(music_bench PRIVATE appcore PkgConfig::XMP)
  appgen_set_warnings(music_bench)
  add_dependencies(benchmarks music_bench)
endif()
# bench/openmpt_render: the least a libopenmpt player needs, the peak-memory reference.
add_executable(openmpt_render EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/openmpt_render.cpp)
target_link_libraries(openmpt_render PRIVATE PkgConfig::OPENMPT)
appgen_set_warnings(openmpt_render)
add_dependencies(benchmarks openmpt_render)
# bench/audio_reference: a minimal SDL program that opens and closes the audio output.
add_executable(audio_reference EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/audio_reference.cpp)
target_link_libraries(audio_reference PRIVATE PkgConfig::SDL2)
appgen_set_warnings(audio_reference)
add_dependencies(benchmarks audio_reference)
