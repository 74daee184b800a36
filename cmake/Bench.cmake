# SPDX-License-Identifier: GPL-3.0-or-later
# The benchmark of tools/bench/run.sh, built when ZVORTAN_BENCH is on: the
# floor programs the game is measured against, the X helper that times what
# reaches the screen, and the micro-benchmarks of what runs at every tick or
# audio period.
if(NOT ZVORTAN_BENCH)
  return()
endif()

pkg_check_modules(XWATCH REQUIRED IMPORTED_TARGET x11 xdamage xtst)

add_executable(bench_floor_a tools/bench/floor.cpp)
target_link_libraries(bench_floor_a PRIVATE Qt6::Widgets)

add_executable(bench_floor_b tools/bench/floor.cpp)
target_compile_definitions(bench_floor_b PRIVATE FLOOR_MUSIC)
target_link_libraries(bench_floor_b PRIVATE Qt6::Widgets PkgConfig::FLUIDSYNTH PkgConfig::SDL2)

add_executable(bench_xwatch tools/bench/xwatch.cpp)
target_link_libraries(bench_xwatch PRIVATE PkgConfig::XWATCH)

# The micro-benchmarks drive the program as the headless tests do.
find_package(benchmark REQUIRED)
find_package(GTest REQUIRED)
add_executable(bench_micro tools/bench/micro/Micro.cpp tests/Harness.cpp)
target_include_directories(bench_micro PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_micro PRIVATE zvortan_core benchmark::benchmark GTest::gtest)
target_compile_definitions(bench_micro PRIVATE
  ZVORTAN_DATA_DIR="${ZVORTAN_TEST_DATA_DIR}" ZVORTAN_FONTS_DIR="${ZVORTAN_FONTS_DIR}")
add_dependencies(bench_micro zvortan zvortan_data zvortan_fonts)

# What tools/bench/run.sh builds and runs.
add_custom_target(zvortan_bench DEPENDS bench_floor_a bench_floor_b bench_xwatch bench_micro)

# Run once, briefly, so that it keeps working; nothing is judged by its
# figures. Timing under the sanitizers would tell nothing.
if(BUILD_TESTING AND NOT ZVORTAN_SANITIZE)
  add_test(NAME Bench COMMAND bash ${CMAKE_SOURCE_DIR}/tools/bench/run.sh
           --quick --no-build --build-dir ${CMAKE_BINARY_DIR})
  set_tests_properties(Bench PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
endif()
