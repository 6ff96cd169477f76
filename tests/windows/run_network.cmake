# SPDX-License-Identifier: Apache-2.0
# Converts a network with zad2vorne.exe and compares standard output, standard error, the exit
# status and the five series files byte for byte with the expected ones:
#   cmake -DEMULATOR=wine -DPROGRAM=zad2vorne.exe -DWORK=dir -DEXPECTED=dir
#         (-DNETWORK=dir | -DGENERATOR=generate_network -DSHAPE=stations,lines,seed) -P run_network.cmake
# EXPECTED holds console.txt and the series files; standard error is expected empty, status 0.
file(REMOVE_RECURSE ${WORK})
if(DEFINED NETWORK)
  file(COPY ${NETWORK}/ DESTINATION ${WORK})
else()
  string(REPLACE "," ";" shape ${SHAPE})
  execute_process(COMMAND ${GENERATOR} ${WORK} ${shape} OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the network generator failed: ${status}")
  endif()
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_FILE ${WORK}/out.txt
  ERROR_FILE ${WORK}/err.txt
  RESULT_VARIABLE status)
set(problems "")
if(NOT status EQUAL 0)
  string(APPEND problems "exit status ${status}, expected 0\n")
endif()
file(READ ${WORK}/err.txt err)
if(NOT err STREQUAL "")
  string(APPEND problems "standard error: ${err}\n")
endif()
foreach(pair out.txt=console.txt hs_ZAD_v1.VORNE dir_ZAD_v1.VORNE tm_ZAD_v1.VORNE
        tp_ZAD_v1.VORNE watlev_ZAD_v1.VORNE)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 actual)
  list(GET pair -1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${actual} ${EXPECTED}/${expected}
                  RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    string(APPEND problems "${actual} differs from ${EXPECTED}/${expected}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
