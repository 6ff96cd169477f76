# SPDX-License-Identifier: Apache-2.0
# Run by CPack on the staged files of the Debian packages (one directory per component under
# CPACK_TEMPORARY_DIRECTORY) before it makes them: the manual pages and the changelog compressed
# as Debian wants them, by gzip -9n (best compression, no name or time stamp in the file).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file ${staged})
  if(file MATCHES "/usr/share/man/man[1-9]/[^/]+\\.[1-9]$" OR file MATCHES "/usr/share/doc/[^/]+/changelog$")
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${file}")
    endif()
  endif()
endforeach()
