# End-to-end runs of the built program in a real terminal (a private tmux server each).
# One CTest test per group so that they run side by side; skipped (exit 77) without tmux.
find_program(APPGEN_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
foreach(group StartAndEnd TerminalAnswers PalettePath Signals SignalsOnPages Resize Faults WholeApplication
              ArtistApplication CoderApplication ComposerApplication CourierApplication)
  add_test(NAME e2e_${group}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/terminal_e2e.py
                   $<TARGET_FILE:appgen> ${group})
  set_tests_properties(e2e_${group} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

# The same in the program's window, each group on a private X server; skipped (exit 77)
# without Xvfb.
foreach(group WholeApplication CloseOnAForm SoundError)
  add_test(NAME e2e_Window${group}
           COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/window_e2e.py
                   $<TARGET_FILE:appgen> ${group})
  set_tests_properties(e2e_Window${group} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

# The desktop entry that starts the program in its window; skipped without the validator.
add_test(NAME desktop_entry
         COMMAND sh -c "command -v desktop-file-validate >/dev/null || exit 77; desktop-file-validate \"$1\"" sh
                 ${PROJECT_SOURCE_DIR}/data/appgen.desktop)
set_tests_properties(desktop_entry PROPERTIES SKIP_RETURN_CODE 77)
