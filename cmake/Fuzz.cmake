# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer harnesses for the loaders of pictures, MIDI and waves. They need
# clang; only the loaders and what they use are built into them, under
# AddressSanitizer and UndefinedBehaviorSanitizer. tools/fuzz.sh builds and
# runs them.
option(ZVORTAN_FUZZ "Build the libFuzzer harnesses (configure with clang++)" OFF)
if(NOT ZVORTAN_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZVORTAN_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(ZVORTAN_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
# A loader's errors are worded through the translation module, and so Qt Core.
function(zvortan_fuzzer name)
  add_executable(${name} ${ARGN} platform/base/Translation.cpp platform/base/Languages.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE Qt6::Core)
  target_compile_options(${name} PRIVATE ${ZVORTAN_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE ${ZVORTAN_FUZZ_FLAGS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

zvortan_fuzzer(fuzz_bmp tests/fuzz/BmpFuzzer.cpp platform/media/BmpDecoder.cpp)
zvortan_fuzzer(fuzz_midi tests/fuzz/MidiFuzzer.cpp platform/audio/MidiFile.cpp)
zvortan_fuzzer(fuzz_wave tests/fuzz/WaveFuzzer.cpp platform/audio/WaveSource.cpp)
target_link_libraries(fuzz_wave PRIVATE PkgConfig::SNDFILE)
# Seeds built as the sound tests build their files.
add_executable(fuzz_seeds tests/fuzz/Seeds.cpp)
set_target_properties(fuzz_seeds PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
add_custom_target(zvortan_fuzzers DEPENDS fuzz_bmp fuzz_midi fuzz_wave fuzz_seeds)
