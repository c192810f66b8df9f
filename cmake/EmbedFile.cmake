# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -P script: turns a binary asset into a C++ definition.
#   INPUT   the asset file
#   OUTPUT  the .cpp to write
#   SYMBOL  the name to define
#   TYPE    "array": const std::array<uint8_t, N> SYMBOL (N = file size; SIZE checks it)
#           "bytes": const uint8_t SYMBOL[] and const std::size_t SYMBOLSize
#   INCLUDE optional header to include first (declares SYMBOL)
#   SIZE    optional: the exact size the file must have
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
if(DEFINED SIZE AND NOT size EQUAL SIZE)
  message(FATAL_ERROR "${INPUT}: ${size} bytes, expected ${SIZE}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
set(text "// Generated from ${INPUT}; edit the asset, not this file.\n#include <array>\n#include <cstddef>\n#include <cstdint>\n")
if(DEFINED INCLUDE)
  string(APPEND text "#include \"${INCLUDE}\"\n")
endif()
if(TYPE STREQUAL "array")
  string(APPEND text "extern const std::array<uint8_t, ${size}> ${SYMBOL};\nconst std::array<uint8_t, ${size}> ${SYMBOL} = {{\n    ${bytes}\n}};\n")
else()
  string(APPEND text "extern const uint8_t ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\nconst uint8_t ${SYMBOL}[] = {\n    ${bytes}\n};\nconst std::size_t ${SYMBOL}Size = ${size};\n")
endif()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
