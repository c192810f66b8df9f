# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts where: the program, its manual page, desktop entry, icons
# and documents, all under CMAKE_INSTALL_PREFIX (and DESTDIR, when given).
include(GNUInstallDirs)

# The icons are drawn from the title screen's logo at build time, so they follow the art.
find_program(APPGEN_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
set(APPGEN_ICON_SIZES 16 32 48 64 128 256)
set(APPGEN_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(APPGEN_ICONS ${APPGEN_ICON_DIR}/scalable/apps/appgen.svg)
foreach(size ${APPGEN_ICON_SIZES})
  list(APPEND APPGEN_ICONS ${APPGEN_ICON_DIR}/${size}x${size}/apps/appgen.png)
endforeach()
add_custom_command(OUTPUT ${APPGEN_ICONS}
  COMMAND ${APPGEN_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/icons/make_icons.py
          ${PROJECT_SOURCE_DIR}/assets/screens/title.bin ${APPGEN_ICON_DIR} ${APPGEN_ICON_SIZES}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/icons/make_icons.py
          ${PROJECT_SOURCE_DIR}/assets/screens/title.bin
  COMMENT "Drawing the icons" VERBATIM)
add_custom_target(icons ALL DEPENDS ${APPGEN_ICONS})

install(TARGETS appgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/appgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/appgen.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(icon ${APPGEN_ICONS})
  file(RELATIVE_PATH place ${APPGEN_ICON_DIR} ${icon})
  get_filename_component(place ${place} DIRECTORY)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${place})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
