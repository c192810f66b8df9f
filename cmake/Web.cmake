# SPDX-License-Identifier: GPL-2.0-or-later
# The browser page: the program as WebAssembly inside one self-contained HTML file
# (build-web/appgen.html), from our own page template web/shell.html.
add_executable(appgen_wasm ${PROJECT_SOURCE_DIR}/web/main.cpp)
target_link_libraries(appgen_wasm PRIVATE appcore)
appgen_set_warnings(appgen_wasm)
set_target_properties(appgen_wasm PROPERTIES OUTPUT_NAME appgen RUNTIME_OUTPUT_DIRECTORY
                                             ${PROJECT_BINARY_DIR}/program)
# Settings whose values hold characters that no command line carries safely.
set(library_funcs ${PROJECT_BINARY_DIR}/library_funcs.json)
file(WRITE ${library_funcs} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(appgen_wasm PRIVATE
  # The program's loops block and sleep as everywhere; Asyncify turns each sleep into a
  # return to the browser. The player never sleeps, so it needs none of that.
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  "-sASYNCIFY_REMOVE=[\"OpenMPT::*\",\"openmpt::*\",\"mpt::*\"]"
  -sALLOW_MEMORY_GROWTH
  -sENVIRONMENT=web
  # SDL's audio calls back through dynCall and resumes the browser's audio on a first gesture.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${library_funcs})
# Optimised links run Debian's acorn through node.
set_property(TARGET appgen_wasm PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")

find_program(APPGEN_PYTHON3 NAMES python3 REQUIRED)
set(page ${PROJECT_BINARY_DIR}/appgen.html)
add_custom_command(OUTPUT ${page}
  COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/web/make_page.py ${PROJECT_SOURCE_DIR}/web/shell.html
          ${PROJECT_BINARY_DIR}/program/appgen.js ${PROJECT_BINARY_DIR}/program/appgen.wasm ${page}
  DEPENDS appgen_wasm ${PROJECT_SOURCE_DIR}/web/shell.html ${PROJECT_SOURCE_DIR}/web/make_page.py
  COMMENT "Putting the page together" VERBATIM)
add_custom_target(page ALL DEPENDS ${page})
