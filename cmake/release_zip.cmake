# SPDX-License-Identifier: Apache-2.0
# Makes the Windows release zip: cmake -DEXE=... -DSOURCE=... -DSTAGE=... -DZIP=... -P release_zip.cmake
# The manual goes in as plain text (groff), the texts with CR LF line ends for Windows editors.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${EXE} DESTINATION ${STAGE})
file(COPY ${SOURCE}/examples DESTINATION ${STAGE})
execute_process(
  COMMAND groff -man -Tascii -P-c -P-b -P-u ${SOURCE}/man/zad2vorne.1
  OUTPUT_VARIABLE manual
  RESULT_VARIABLE groff_status)
if(NOT groff_status EQUAL 0)
  message(FATAL_ERROR "groff could not format the manual (apt-get install groff-base)")
endif()
file(READ ${SOURCE}/README.md readme)
foreach(text manual readme)
  string(REPLACE "\n" "\r\n" ${text} "${${text}}")
endforeach()
file(WRITE ${STAGE}/zad2vorne.txt "${manual}")
file(WRITE ${STAGE}/README.txt "${readme}")
get_filename_component(stage_parent ${STAGE} DIRECTORY)
get_filename_component(stage_name ${STAGE} NAME)
file(REMOVE ${ZIP})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${stage_name}
  WORKING_DIRECTORY ${stage_parent}
  RESULT_VARIABLE zip_status)
if(NOT zip_status EQUAL 0)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
message(STATUS "Release: ${ZIP}")
