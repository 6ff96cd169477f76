# SPDX-License-Identifier: Apache-2.0
# The tests of the Windows build, run under wine by ctest (the cross-compiling emulator).

# Windows' own treatment of files and names, through zad2vorne.exe started as a Windows program.
add_test_executable(windows_test RUNS_PROGRAM SOURCES windows_test.cpp)

# Whole-program runs compared byte for byte with the expected files: the bundled examples, and
# the quick network when a generator that runs on the build machine is given
# (-DZAD2VORNE_NETWORK_GENERATOR=build/bench/generate_network of a native build).
set(ZAD2VORNE_NETWORK_GENERATOR "" CACHE FILEPATH "bench/generate_network built for the build machine")
set(run_network ${CMAKE_COMMAND} -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DPROGRAM=$<TARGET_FILE:zad2vorne>)
add_test(NAME windows_examples
  COMMAND ${run_network} -DNETWORK=${PROJECT_SOURCE_DIR}/examples/network
          -DEXPECTED=${PROJECT_SOURCE_DIR}/examples/expected
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/windows_examples
          -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_network.cmake)
if(ZAD2VORNE_NETWORK_GENERATOR)
  add_test(NAME windows_quick_network
    COMMAND ${run_network} -DGENERATOR=${ZAD2VORNE_NETWORK_GENERATOR} -DSHAPE=12,250,1
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/golden/quick
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/windows_quick_network
            -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_network.cmake)
endif()
