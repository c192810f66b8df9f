# SPDX-License-Identifier: GPL-2.0-or-later
# Screen images: raw 80x25 character/attribute dumps (the .bin that text-mode art editors
# open), built in as constant ScreenImage data. tools/screens/make_screens.py draws them.
foreach(pair IN ITEMS TitleScreen:title ArtistScreen:artist CoderScreen:coder
                      ComposerScreen:composer CourierScreen:courier FreeTextScreen:freetext
                      FinalScreen:final)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 symbol)
  list(GET pair 1 name)
  appgen_embed(appcore ${symbol} ${PROJECT_SOURCE_DIR}/assets/screens/${name}.bin array
               INCLUDE presentation/screen.h SIZE 4000)
endforeach()

# The pixel screen's font: the VGA's 8x16 glyphs in code page 437 order (PSF1 with a Unicode
# table) from Debian's console-data, unpacked and built in, so no font file is needed to run.
set(APPGEN_VGA_FONT /usr/share/consolefonts/default8x16.psf.gz
    CACHE FILEPATH "gzipped PSF1 font for the pixel screen (Debian package console-data)")
if(NOT EXISTS ${APPGEN_VGA_FONT})
  message(FATAL_ERROR "${APPGEN_VGA_FONT} is missing: install console-data (scripts/install-deps.sh)")
endif()
find_program(APPGEN_GZIP gzip REQUIRED)
set(APPGEN_VGA_FONT_PSF ${PROJECT_BINARY_DIR}/generated/default8x16.psf)
add_custom_command(OUTPUT ${APPGEN_VGA_FONT_PSF}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${APPGEN_GZIP} -DINPUT=${APPGEN_VGA_FONT}
          -DOUTPUT=${APPGEN_VGA_FONT_PSF} -P ${PROJECT_SOURCE_DIR}/cmake/Gunzip.cmake
  DEPENDS ${APPGEN_VGA_FONT} ${PROJECT_SOURCE_DIR}/cmake/Gunzip.cmake
  COMMENT "Unpacking ${APPGEN_VGA_FONT}" VERBATIM)
appgen_embed(appcore VgaFontPsf ${APPGEN_VGA_FONT_PSF} bytes INCLUDE machine/vga_font.h)
