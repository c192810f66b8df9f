# SPDX-License-Identifier: GPL-2.0-or-later
# End-to-end runs of the built program in a real terminal (a private tmux server each).
# One CTest test per group so that they run side by side; skipped (exit 77) without tmux.
find_program(APPGEN_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
foreach(group StartAndEnd TerminalAnswers PalettePath Signals SignalsOnPages PcKeys Resize Faults
              WholeApplication ArtistApplication CoderApplication ComposerApplication CourierApplication SlowLink
              JitteryLink)
  add_test(NAME e2e_${group}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/terminal_e2e.py
                   $<TARGET_FILE:appgen> ${group})
  set_tests_properties(e2e_${group} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

# The same in the program's window, each group on a private X server; skipped (exit 77)
# without Xvfb.
foreach(group WholeApplication WholeApplicationOnTheRenderer CloseOnAForm EscapeOnTheMenu SoundError PcKeys
              Signals)
  add_test(NAME e2e_Window${group}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/window_e2e.py
                   $<TARGET_FILE:appgen> $<TARGET_FILE:web_reference> ${group})
  set_tests_properties(e2e_Window${group} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

# A real xterm, which opens one row short of the screen, on a private X server each;
# skipped (exit 77) without xterm or Xvfb.
foreach(group AllowedToGrow DefaultSize)
  add_test(NAME e2e_Xterm${group}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/xterm_e2e.py
                   $<TARGET_FILE:appgen> ${group})
  set_tests_properties(e2e_Xterm${group} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

# The matrix: the same whole application in each real terminal Debian has, each on a
# private X server; skipped (exit 77) where that terminal is not installed.
foreach(terminal xterm urxvt st mlterm alacritty kitty lxterminal xfce4-terminal gnome-terminal
                 konsole)
  add_test(NAME e2e_Matrix_${terminal}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/matrix_e2e.py
                   $<TARGET_FILE:appgen> $<TARGET_FILE:web_reference> ${terminal})
  set_tests_properties(e2e_Matrix_${terminal} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()

# The music rendered offline, and the program through a real sound server (a private
# PipeWire with its PulseAudio service, and a plain PulseAudio daemon), each group on
# servers of its own; skipped (exit 77) where none of them can run.
add_executable(music_render ${PROJECT_SOURCE_DIR}/tests/e2e/music_render.cpp)
target_link_libraries(music_render PRIVATE appgen_test_kit appcore)
appgen_set_warnings(music_render)
set(APPGEN_SOUND_GROUPS PipeWire PipeWireWithoutSessionManager PulseAudio)
# Under load the render keeps up with the music with room to spare; a sanitizer build's
# render is several times slower, so there the test would time the sanitizer instead.
if(NOT APPGEN_SANITIZE)
  list(APPEND APPGEN_SOUND_GROUPS PipeWireUnderLoad)
endif()
foreach(group ${APPGEN_SOUND_GROUPS})
  add_test(NAME e2e_Sound${group}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/sound_server_e2e.py
                   $<TARGET_FILE:appgen> $<TARGET_FILE:music_render> ${group})
  set_tests_properties(e2e_Sound${group} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
if(TEST e2e_SoundPipeWireUnderLoad)
  # Its load takes every core: alone, so that it slows no other test's timing.
  set_tests_properties(e2e_SoundPipeWireUnderLoad PROPERTIES RUN_SERIAL TRUE)
endif()

# The window under a headless Wayland compositor (weston, which offers no seat; sway), with
# and without an X server beside it; skipped (exit 77) where the compositor is missing.
foreach(group WaylandWithoutSeat WaylandWithSeat)
  add_test(NAME e2e_${group}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/wayland_e2e.py
                   $<TARGET_FILE:appgen> ${group})
  set_tests_properties(e2e_${group} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

# Ends that are no normal end (the stack run out, no thread, a hostile environment) in a
# private tmux server; skipped (exit 77) without tmux.
add_test(NAME e2e_Ends COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/ends_e2e.py
                               $<TARGET_FILE:appgen>)
set_tests_properties(e2e_Ends PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
