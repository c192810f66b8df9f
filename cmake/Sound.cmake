# SPDX-License-Identifier: GPL-2.0-or-later
# Sound: SDL2 audio output, libopenmpt playback, the embedded module (owned by the sound work).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(appcore PUBLIC PkgConfig::SDL2 PkgConfig::OPENMPT)

# The music, as trackers open it; tools/music/ writes it from its score.
appgen_embed(appcore EmbeddedModule ${PROJECT_SOURCE_DIR}/assets/music/zun-groove.mod bytes
             INCLUDE sound/module_playback.h)

# The tests' side of the kit (tests/kit): linked in as objects, so that its KitEnter takes
# the place of the program's, which then never links in; the program carries none of it.
add_library(appgen_test_kit OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/kit/kit_seam.cpp
                                                    ${PROJECT_SOURCE_DIR}/tests/kit/kit_inspect.cpp)
target_include_directories(appgen_test_kit PUBLIC ${PROJECT_SOURCE_DIR}/tests/kit)
target_link_libraries(appgen_test_kit PUBLIC appcore)
appgen_set_warnings(appgen_test_kit)

# bench/music_bench: CPU per second of audio for our player, Debian's openmpt123 and libxmp.
pkg_check_modules(XMP IMPORTED_TARGET libxmp)
if(XMP_FOUND)
  appgen_add_benchmark(music_bench appgen_test_kit appcore PkgConfig::XMP)
endif()
# bench/openmpt_render: the least a libopenmpt player needs, the peak-memory reference.
appgen_add_benchmark(openmpt_render PkgConfig::OPENMPT)
# bench/audio_reference: a minimal SDL program that opens and closes the audio output.
appgen_add_benchmark(audio_reference PkgConfig::SDL2)
