# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -P script: the program, its build, its manual page and its Debian package name
# one version.
#   BINARY     the built program
#   VERSION    the project's version
#   CHANGELOG  debian/changelog
#   MANUAL     docs/appgen.1, whose .Os line carries the version
execute_process(COMMAND ${BINARY} --version INPUT_FILE /dev/null
                OUTPUT_VARIABLE answer RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT answer STREQUAL "appgen ${VERSION}\n")
  message(FATAL_ERROR "appgen --version: exit ${status}, said '${answer}', expected 'appgen ${VERSION}'")
endif()
file(STRINGS ${CHANGELOG} top LIMIT_COUNT 1)
if(NOT top MATCHES "^appgen \\(([^)]*)-[^-)]+\\) ")
  message(FATAL_ERROR "${CHANGELOG}: no 'appgen (VERSION-REVISION)' on its first line: ${top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${CMAKE_MATCH_1}, the project at ${VERSION}")
endif()
file(STRINGS ${MANUAL} os REGEX "^\\.Os")
if(NOT os STREQUAL ".Os appgen ${VERSION}")
  message(FATAL_ERROR "${MANUAL}: '${os}', expected '.Os appgen ${VERSION}'")
endif()
