# SPDX-License-Identifier: GPL-2.0-or-later
# appgen_embed(<target> <symbol> <file> <array|bytes> [INCLUDE header] [SIZE n])
# Builds <file> into <target> as a C++ definition of <symbol>, regenerated when it changes.
function(appgen_embed target symbol file type)
  cmake_parse_arguments(EMBED "" "INCLUDE;SIZE" "" ${ARGN})
  set(out "${PROJECT_BINARY_DIR}/generated/embedded_${symbol}.cpp")
  set(args -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol} -DTYPE=${type})
  if(EMBED_INCLUDE)
    list(APPEND args -DINCLUDE=${EMBED_INCLUDE})
  endif()
  if(EMBED_SIZE)
    list(APPEND args -DSIZE=${EMBED_SIZE})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} ${args} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding ${file}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
