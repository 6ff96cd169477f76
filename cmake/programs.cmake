# SPDX-License-Identifier: Apache-2.0
# What every program installs beside itself: its manual page with the project's version, its bash
# completion, and for a Python program the build's copy of it and of its modules. Each call names
# the install component, which is the Debian package the files go into (cmake/packaging.cmake):
# zad2vorne (the converter and the programs of Python's standard library only) or plot.
# What the Windows zip takes is collected in global properties (ZAD2VORNE_ZIP_PYTHON: programs and
# modules, each as BUILD_DIRECTORY|RELATIVE_PATH, so that a module keeps its package's folder;
# ZAD2VORNE_ZIP_MANUALS: manual pages, as text there).

include(GNUInstallDirs)
set(ZAD2VORNE_PYTHON_DIR ${CMAKE_INSTALL_DATADIR}/zad2vorne/python)

# Writes `text` to `output` at generate time when it differs from what is there (the text holds no
# generator expression), with the permissions given after it.
function(zad2vorne_write output text)
  if(text MATCHES "\\$<")
    message(FATAL_ERROR "${output}: a text copied by the build cannot hold '$<'")
  endif()
  file(GENERATE OUTPUT ${output} CONTENT "${text}" ${ARGN})
endfunction()

# zad2vorne_man_page(PAGE COMPONENT component): man/PAGE with the version in its .TH line
# ("zad2vorne" becomes "zad2vorne 1.0"), written to the build's man/ and installed.
function(zad2vorne_man_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  file(READ ${source} text)
  string(REGEX REPLACE "(\n\\.TH [^\n]*)\"zad2vorne[^\"\n]*\"" "\\1\"zad2vorne ${PROJECT_VERSION}\""
         text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  zad2vorne_write(${CMAKE_BINARY_DIR}/man/${page} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set_property(GLOBAL APPEND PROPERTY ZAD2VORNE_ZIP_MANUALS ${CMAKE_BINARY_DIR}/man/${page})
  if(NOT WIN32)
    install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${arg_COMPONENT})
  endif()
endfunction()

# zad2vorne_completion(PROGRAM COMPONENT component): completion/PROGRAM installed where
# bash-completion looks for a command's completion when it is first completed.
function(zad2vorne_completion program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  if(NOT WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/completion/${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${arg_COMPONENT})
  endif()
endfunction()

# zad2vorne_python_program(PROGRAM COMPONENT component [MODULES module.py...] [MAN page]
#                          [COMPLETION]): the program (a file in the current source directory)
# and its modules (paths below that directory, a package's folder kept), copied into the current build directory with the version put into their
# `VERSION = "..."` line, the program's first line naming the Python found here and its
# MODULE_DIR pointing from the installed program to the installed modules; installed with its
# manual page (and completion/PROGRAM with COMPLETION). A program of the zad2vorne component adds
# python3 to that package's dependencies.
function(zad2vorne_python_program program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "COMPLETION" "COMPONENT;MAN" "MODULES")
  file(RELATIVE_PATH module_dir ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${ZAD2VORNE_PYTHON_DIR})
  set(copies)
  foreach(file ${program} ${arg_MODULES})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    file(READ ${source} text)
    string(REGEX REPLACE "\nVERSION = \"[^\"\n]*\"" "\nVERSION = \"${PROJECT_VERSION}\"" text "${text}")
    if(file STREQUAL program)
      string(REGEX REPLACE "^#![^\n]*" "#!${Python3_EXECUTABLE}" text "${text}")
      string(REGEX REPLACE "\nMODULE_DIR = \"[^\"\n]*\"" "\nMODULE_DIR = \"${module_dir}\"" text
             "${text}")
    endif()
    set(permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(file STREQUAL program)
      list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    endif()
    zad2vorne_write(${CMAKE_CURRENT_BINARY_DIR}/${file} "${text}" ${permissions})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    list(APPEND copies "${CMAKE_CURRENT_BINARY_DIR}|${file}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZAD2VORNE_ZIP_PYTHON ${copies})
  if(arg_MAN)
    zad2vorne_man_page(${arg_MAN} COMPONENT ${arg_COMPONENT})
  endif()
  if(arg_COMPLETION)
    zad2vorne_completion(${program} COMPONENT ${arg_COMPONENT})
  endif()
  if(arg_COMPONENT STREQUAL "zad2vorne")
    set_property(GLOBAL PROPERTY ZAD2VORNE_PACKAGE_NEEDS_PYTHON3 ON)
  endif()
  if(NOT WIN32)
    install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${arg_COMPONENT})
    foreach(module ${arg_MODULES})
      get_filename_component(folder ${module} DIRECTORY)
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${module} DESTINATION ${ZAD2VORNE_PYTHON_DIR}/${folder}
              COMPONENT ${arg_COMPONENT})
    endforeach()
  endif()
endfunction()
