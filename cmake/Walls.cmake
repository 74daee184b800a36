# SPDX-License-Identifier: GPL-3.0-or-later
# The walls between the libraries, proved in a few seconds: the tree is
# scanned for an include that leaves its folder by "../" or reaches another
# folder's private headers, and the compiler, on a library's own command line,
# is given probes in that library's folder: those that break a wall must fail
# for the header they name, the others must build.
if(BUILD_TESTING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME Walls
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/walls/check.py
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(Walls PROPERTIES TIMEOUT 300)
endif()
