# SPDX-License-Identifier: Apache-2.0
# The release target of a Release build: the Debian packages (cpack), the Windows zip (from the
# cross build in WINDOWS, configured here with the mingw-w64 toolchain when it is not there yet)
# and SHA256SUMS over them, all in OUT:
#   cmake -DSOURCE=... -DBINARY=... -DWINDOWS=... -DOUT=... -DVERSION=... -DBUILD_TYPE=... -P release.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "the release is made from a Release build (this one is '${BUILD_TYPE}')")
endif()
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
run(${CMAKE_CPACK_COMMAND} -G DEB --config ${BINARY}/CPackConfig.cmake -B ${BINARY}/cpack)
file(GLOB debs ${BINARY}/cpack/*_${VERSION}_*.deb)
file(COPY ${debs} DESTINATION ${OUT})

if(NOT EXISTS ${WINDOWS}/CMakeCache.txt)
  run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WINDOWS} -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
      -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake)
endif()
run(${CMAKE_COMMAND} --build ${WINDOWS} -j2 --target release_zip)
file(COPY ${WINDOWS}/zad2vorne-${VERSION}-windows-x86_64.zip DESTINATION ${OUT})

file(GLOB artifacts RELATIVE ${OUT} ${OUT}/*)
list(SORT artifacts)
set(sums "")
foreach(name ${artifacts})
  file(SHA256 ${OUT}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${OUT}/SHA256SUMS "${sums}")
message(STATUS "Release ${VERSION} in ${OUT}:\n${sums}")
