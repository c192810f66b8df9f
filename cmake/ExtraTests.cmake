# End-to-end runs of the built program in a real terminal (a private tmux server).
# Skipped (exit 77) when tmux is missing.
find_program(APPGEN_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
add_test(NAME e2e_terminal
         COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/terminal_e2e.py
                 $<TARGET_FILE:appgen>)
set_tests_properties(e2e_terminal PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 600)
