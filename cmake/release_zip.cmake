# SPDX-License-Identifier: Apache-2.0
# Makes the Windows release zip:
#   cmake -DEXE=... -DCXX=... -DSOURCE=... -DBINARY=... -DSTAGE=... -DZIP=... -P release_zip.cmake
# The files are the .exe; the Python programs and modules and the manual pages the build lists in
# BINARY/release_zip_files.cmake (PYTHON_FILES, MANUALS); the examples; LICENSE.txt;
# THIRD-PARTY-NOTICES.txt with the Debian copyright files of the runtime libraries the compiler CXX
# links into the .exe (found with dpkg-query); and README.txt, from
# packaging/windows-README.txt.in with the list of the files. The manuals go in as plain text
# (groff), the texts with CR LF line ends for Windows editors; a name in README.txt of a kind the
# zip holds (.exe, .txt, .py, .VORNE) must be a file in it.
cmake_minimum_required(VERSION 3.20)
include(${BINARY}/release_zip_files.cmake)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${EXE} DESTINATION ${STAGE})
foreach(entry ${PYTHON_FILES})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 directory)
  list(GET entry 1 file)
  get_filename_component(folder ${file} DIRECTORY)
  file(COPY ${directory}/${file} DESTINATION ${STAGE}/${folder})
endforeach()
file(COPY ${SOURCE}/examples DESTINATION ${STAGE})

function(write_text name text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${STAGE}/${name} "${text}")
endfunction()

foreach(page ${MANUALS})
  execute_process(
    COMMAND groff -man -Tascii -P-c -P-b -P-u ${page}
    OUTPUT_VARIABLE manual
    RESULT_VARIABLE groff_status)
  if(NOT groff_status EQUAL 0)
    message(FATAL_ERROR "groff could not format ${page} (apt-get install groff-base)")
  endif()
  get_filename_component(name ${page} NAME_WE)
  write_text(${name}.txt "${manual}")
endforeach()

file(READ ${SOURCE}/LICENSE licence)
write_text(LICENSE.txt "${licence}")

# The runtime libraries that -static links into the .exe, by the Debian package that has them.
set(notices "zad2vorne.exe is linked statically with the runtime of the compiler that built it, the\n"
            "mingw-w64 cross compiler of Debian: the mingw-w64 C runtime and winpthreads (the POSIX\n"
            "threads of Windows), and GCC's libstdc++ and libgcc, which the GCC Runtime Library\n"
            "Exception covers. Their notices follow, each the copyright file of the Debian package\n"
            "that holds the libraries named.\n")
set(packages)
foreach(library libwinpthread.a libmingw32.a libmingwex.a libmsvcrt.a libstdc++.a libgcc.a libgcc_eh.a)
  execute_process(COMMAND ${CXX} -print-file-name=${library} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${path}" path)
  execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)")
    message(FATAL_ERROR "no Debian package holds ${library} (${path}): its notice is not known")
  endif()
  set(package ${CMAKE_MATCH_1})
  file(REAL_PATH /usr/share/doc/${package}/copyright copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${package} has no copyright file /usr/share/doc/${package}/copyright")
  endif()
  # Packages that share one copyright file (a link to another package's) give it once.
  string(MAKE_C_IDENTIFIER ${copyright} key)
  if(NOT DEFINED libraries_${key})
    list(APPEND packages ${copyright})
  endif()
  list(APPEND libraries_${key} ${library})
endforeach()
foreach(copyright ${packages})
  string(MAKE_C_IDENTIFIER ${copyright} key)
  list(JOIN libraries_${key} ", " libraries)
  get_filename_component(package ${copyright} DIRECTORY)
  get_filename_component(package ${package} NAME)
  file(READ ${copyright} text)
  string(APPEND notices "\n\n==== ${package} (${libraries}): ${copyright}\n\n${text}")
endforeach()
write_text(THIRD-PARTY-NOTICES.txt "${notices}")

# README.txt: what the folder holds, then how to use it.
set(descriptions
  "zad2vorne.exe=the converter"
  "README.txt=this file"
  "LICENSE.txt=zad2vorne's licence, the Apache License 2.0"
  "THIRD-PARTY-NOTICES.txt=the licences of the runtime inside zad2vorne.exe"
  "examples=the example network and the series files it converts to"
  "vorne.py=the reader module of zad2vorne-plot"
  "vorne_figure.py=the figure of zad2vorne-plot"
  "vorne_findings.py=the reader of findings of zad2vorne-plot"
  "zadimport=the modules of zad2vorne-import")
file(WRITE ${STAGE}/README.txt "")
file(GLOB names RELATIVE ${STAGE} ${STAGE}/*)
list(SORT names CASE INSENSITIVE)
set(CONTENTS "")
foreach(name ${names})
  set(what "")
  foreach(entry ${descriptions})
    string(FIND "${entry}" "${name}=" at)
    if(at EQUAL 0)
      string(REPLACE "${name}=" "" what "${entry}")
    endif()
  endforeach()
  string(REGEX REPLACE "\\.txt$" "" program "${name}")
  if(NOT what STREQUAL "")
  elseif(EXISTS ${STAGE}/${program}.exe)
    set(what "the manual of ${program}.exe")
  elseif(NOT program STREQUAL name AND EXISTS ${STAGE}/${program})
    set(what "the manual of ${program}")
  elseif(NOT name MATCHES "\\.")
    set(what "a Python program: py ${name} --help")
  endif()
  string(LENGTH "${name}" length)
  math(EXPR pad "26 - ${length}")
  string(REPEAT " " ${pad} blanks)
  string(APPEND CONTENTS "    ${name}${blanks}${what}\n")
endforeach()
string(REGEX REPLACE "\n$" "" CONTENTS "${CONTENTS}")
file(READ ${SOURCE}/packaging/windows-README.txt.in readme)
string(CONFIGURE "${readme}" readme @ONLY)
write_text(README.txt "${readme}")

file(GLOB_RECURSE held LIST_DIRECTORIES true RELATIVE ${STAGE} ${STAGE}/*)
list(TRANSFORM held REPLACE ".*/" "")
string(REGEX MATCHALL "[A-Za-z0-9_-]+\\.(exe|txt|py|VORNE)" named "${readme}")
foreach(name ${named})
  if(NOT name IN_LIST held)
    message(FATAL_ERROR "README.txt names ${name}, which the zip does not hold")
  endif()
endforeach()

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
