# SPDX-License-Identifier: GPL-2.0-or-later
# Benchmarks (bench/): built by `make bench`, not by default.
pkg_check_modules(NCURSESW IMPORTED_TARGET ncursesw)
if(NCURSESW_FOUND)
  add_executable(paint_bytes_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/paint_bytes_bench.cpp)
  target_link_libraries(paint_bytes_bench PRIVATE appcore PkgConfig::NCURSESW)
  appgen_set_warnings(paint_bytes_bench)
  add_dependencies(benchmarks paint_bytes_bench)
endif()
# bench/idle_reference: the wait for a key at its cheapest, next to the program's own.
add_executable(idle_reference EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/idle_reference.cpp)
appgen_set_warnings(idle_reference)
add_dependencies(benchmarks idle_reference)
# bench/window_bench.py: the program with its input waits turned off, the ceiling the
# waits are measured against. Its console.cpp, built spinning, stands in for the library's:
# the linker takes a library member only for a symbol still missing, and it leaves none.
add_executable(appgen_busy_poll EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/src/main.cpp
                                                 ${PROJECT_SOURCE_DIR}/src/input/console.cpp)
target_compile_definitions(appgen_busy_poll PRIVATE APPGEN_BUSY_POLL)
target_link_libraries(appgen_busy_poll PRIVATE appcore)
appgen_set_warnings(appgen_busy_poll)
add_dependencies(benchmarks appgen_busy_poll)
add_executable(fade_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/fade_bench.cpp)
target_link_libraries(fade_bench PRIVATE appcore)
appgen_set_warnings(fade_bench)
add_dependencies(benchmarks fade_bench appgen)
# bench/vga_frame_bench: one pixel frame, against a plain per-pixel loop (Google Benchmark).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(vga_frame_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/vga_frame_bench.cpp)
  target_link_libraries(vga_frame_bench PRIVATE appcore benchmark::benchmark)
  appgen_set_warnings(vga_frame_bench)
  add_dependencies(benchmarks vga_frame_bench)
endif()
