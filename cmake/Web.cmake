# The browser page: the program as WebAssembly inside one self-contained HTML file
# (build-web/appgen.html), from our own page template web/shell.html.
add_executable(appgen ${PROJECT_SOURCE_DIR}/web/main.cpp)
target_link_libraries(appgen PRIVATE appcore)
appgen_set_warnings(appgen)
set_target_properties(appgen PROPERTIES SUFFIX ".html")
set(shell ${PROJECT_SOURCE_DIR}/web/shell.html)
set_property(TARGET appgen APPEND PROPERTY LINK_DEPENDS ${shell})
# Settings whose values hold characters that no command line carries safely.
set(library_funcs ${PROJECT_BINARY_DIR}/library_funcs.json)
file(WRITE ${library_funcs} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(appgen PRIVATE
  # The program's loops block and sleep as everywhere; Asyncify turns each sleep into a
  # return to the browser. The player never sleeps, so it needs none of that.
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  "-sASYNCIFY_REMOVE=[\"OpenMPT::*\",\"openmpt::*\",\"mpt::*\"]"
  -sALLOW_MEMORY_GROWTH
  -sENVIRONMENT=web
  # Wasm inside the page: a .wasm beside it would not load from file://.
  -sSINGLE_FILE
  # SDL's audio calls back through dynCall and resumes the browser's audio on a first gesture.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${library_funcs}
  --shell-file ${shell}
  -sMINIFY_HTML=0)
# Optimised links run Debian's acorn through node.
set_property(TARGET appgen PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")
