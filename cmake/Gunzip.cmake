# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -P script: unpacks a gzip file.
#   GZIP    the gzip program
#   INPUT   the .gz file
#   OUTPUT  where the unpacked bytes go
execute_process(COMMAND ${GZIP} -dc ${INPUT} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "${INPUT}: gzip -dc failed (${status})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
