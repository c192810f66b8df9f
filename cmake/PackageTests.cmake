# SPDX-License-Identifier: GPL-2.0-or-later
# Checks of what gets installed: licence lines, manual page, desktop entry, icons, version.
# The Debian package itself is built and checked by `make test-deb`. Labelled "package":
# `make check` leaves them to `make test`.
find_program(APPGEN_MANDOC mandoc REQUIRED)
find_program(APPGEN_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)

add_test(NAME license_lines COMMAND sh ${PROJECT_SOURCE_DIR}/tests/license_check.sh
                                    ${PROJECT_SOURCE_DIR})
set_tests_properties(license_lines PROPERTIES LABELS package SKIP_RETURN_CODE 77)

# mandoc exits non-zero on warnings and errors; style notes depend on the machine's manuals.
add_test(NAME manual_page COMMAND ${APPGEN_MANDOC} -T lint -W warning
                                  ${PROJECT_SOURCE_DIR}/docs/appgen.1)
set_tests_properties(manual_page PROPERTIES LABELS package)

add_test(NAME desktop_entry COMMAND ${APPGEN_DESKTOP_FILE_VALIDATE}
                                    ${PROJECT_SOURCE_DIR}/data/appgen.desktop)
# desktop-file-validate exits 0 on hints and some warnings; any line it prints is a fault.
set_tests_properties(desktop_entry PROPERTIES LABELS package FAIL_REGULAR_EXPRESSION ".")

add_test(NAME icons COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/icons_test.py
                            ${APPGEN_ICON_DIR} ${APPGEN_ICON_SIZES})
set_tests_properties(icons PROPERTIES LABELS package)

add_test(NAME version_agrees
         COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:appgen> -DVERSION=${PROJECT_VERSION}
                 -DCHANGELOG=${PROJECT_SOURCE_DIR}/debian/changelog
                 -DMANUAL=${PROJECT_SOURCE_DIR}/docs/appgen.1
                 -P ${PROJECT_SOURCE_DIR}/cmake/CheckVersion.cmake)
set_tests_properties(version_agrees PROPERTIES LABELS package)

add_test(NAME e2e_InfoRequests
         COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/e2e/command_line_e2e.py
                 $<TARGET_FILE:appgen> InfoRequests)
set_tests_properties(e2e_InfoRequests PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)

add_test(NAME install_and_uninstall
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install_test.sh ${PROJECT_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(install_and_uninstall PROPERTIES LABELS package)
