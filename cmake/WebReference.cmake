# SPDX-License-Identifier: GPL-2.0-or-later
# tests/web/web_reference: what the browser page's tests compare the page against, from the
# native build of the same program (make test-web).
add_executable(web_reference ${PROJECT_SOURCE_DIR}/tests/web/web_reference.cpp)
target_include_directories(web_reference PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(web_reference PRIVATE appcore)
appgen_set_warnings(web_reference)
