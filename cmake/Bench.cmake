# SPDX-License-Identifier: GPL-2.0-or-later
# Benchmarks (bench/): built by `make bench`, not by default.
pkg_check_modules(NCURSESW IMPORTED_TARGET ncursesw)
if(NCURSESW_FOUND)
  appgen_add_benchmark(paint_bytes_bench appcore PkgConfig::NCURSESW)
endif()
# bench/idle_reference: the wait for a key at its cheapest, next to the program's own.
appgen_add_benchmark(idle_reference)
appgen_add_benchmark(fade_bench appcore)
add_dependencies(benchmarks appgen)
# bench/vga_frame_bench: one pixel frame, against a plain per-pixel loop (Google Benchmark).
# bench/sharp_scaler_bench: the window's sharp filter on the CPU, against nearest-neighbour.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  appgen_add_benchmark(vga_frame_bench appcore benchmark::benchmark)
  appgen_add_benchmark(sharp_scaler_bench appcore benchmark::benchmark)
endif()
# bench/window_reference: a window that blinks a cursor at the least cost, next to ours.
appgen_add_benchmark(window_reference PkgConfig::SDL2)
