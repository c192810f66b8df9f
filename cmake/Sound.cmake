# SPDX-License-Identifier: GPL-2.0-or-later
# Sound: SDL2 audio output, libopenmpt playback, the embedded module (owned by the sound work).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(appcore PUBLIC PkgConfig::SDL2 PkgConfig::OPENMPT)

# The music, as trackers open it; tools/music/ writes it from its score.
appgen_embed(appcore EmbeddedModule ${PROJECT_SOURCE_DIR}/assets/music/zun-groove.mod bytes
             INCLUDE sound/module_playback.h)

# bench/music_bench: render speed of our player against Debian's openmpt123.
add_executable(music_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/music_bench.cpp)
target_link_libraries(music_bench PRIVATE appcore)
appgen_set_warnings(music_bench)
add_dependencies(benchmarks music_bench)
