# SPDX-License-Identifier: GPL-2.0-or-later
# libFuzzer targets: every fuzz/*_fuzz.cpp becomes an executable of the same name.
file(GLOB APPGEN_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
add_custom_target(fuzzers)
foreach(source ${APPGEN_FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE appcore)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  appgen_set_warnings(${name})
  add_dependencies(fuzzers ${name})
endforeach()
