# SPDX-License-Identifier: Apache-2.0
# The Debian packages, made by `cpack -G DEB` in a Release build: one per install component,
# zad2vorne (the converter, its manual, completion and examples, and the programs of Python's
# standard library only) and zad2vorne-plot (component plot: the plot program and its reader
# module). Each has the DEP-5 copyright file and the changelog in /usr/share/doc/PACKAGE; the
# binaries are stripped, the manual pages and the changelog compressed (deb_compress.cmake), the
# libraries the converter needs found by dpkg-shlibdeps.

set(ZAD2VORNE_MAINTAINER "The zad2vorne authors <zad2vorne@example.org>" CACHE STRING
    "Maintainer of the Debian packages: name <address>")
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
foreach(component zad2vorne plot)
  set(package zad2vorne)
  if(component STREQUAL "plot")
    set(package zad2vorne-plot)
  endif()
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
if(NOT Python3_EXECUTABLE STREQUAL "/usr/bin/python3")
  message(WARNING "The packages' Python programs will start with ${Python3_EXECUTABLE}, "
                  "not /usr/bin/python3")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zad2vorne)
set(CPACK_PACKAGE_VENDOR "The zad2vorne authors")
set(CPACK_PACKAGE_CONTACT "${ZAD2VORNE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_compress.cmake)
set(CPACK_COMPONENTS_ALL zad2vorne plot)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE zad2vorne)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_ZAD2VORNE_PACKAGE_NAME zad2vorne)
set(CPACK_DEBIAN_ZAD2VORNE_PACKAGE_SHLIBDEPS ON)
get_property(needs_python3 GLOBAL PROPERTY ZAD2VORNE_PACKAGE_NEEDS_PYTHON3)
if(needs_python3)
  set(CPACK_DEBIAN_ZAD2VORNE_PACKAGE_DEPENDS "python3 (>= 3.11)")
endif()
set(CPACK_DEBIAN_ZAD2VORNE_PACKAGE_SUGGESTS zad2vorne-plot)
set(CPACK_DEBIAN_ZAD2VORNE_DESCRIPTION
    "converter of wave and water-level station files into VORNE series
zad2vorne reads a network of wave and water-level stations (a station list
and one observation file per station) and writes five series files in the
VORNE generic format: wave height, direction, mean period, peak period and
water level, every station in its own block. With --check it reports every
problem of a network and the values that look wrong, and writes nothing.
.
The package holds the program, its manual, its bash completion and an
example network with the series files it converts to.")

set(CPACK_DEBIAN_PLOT_PACKAGE_NAME zad2vorne-plot)
set(CPACK_DEBIAN_PLOT_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PLOT_PACKAGE_DEPENDS "python3, python3-matplotlib, python3-numpy")
set(CPACK_DEBIAN_PLOT_PACKAGE_RECOMMENDS zad2vorne)
set(CPACK_DEBIAN_PLOT_DESCRIPTION
    "quick-look plots of the VORNE series files of zad2vorne
zad2vorne-plot draws the five series files of a zad2vorne conversion, one
image per station: wave height, mean and peak period, direction and water
level over one time axis, with the missing values and the time gaps marked.
It needs no display.
.
The package also holds its reader module, vorne, which gives a series
file's stations as numpy arrays.")

include(CPack)

# The release: the packages, the Windows zip and SHA256SUMS in release/ (cmake/release.cmake);
# the zip from the cross build in ZAD2VORNE_WINDOWS_BUILD, made there when it is missing.
set(ZAD2VORNE_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows CACHE PATH
    "Build directory of the Windows cross build that the release target takes the zip from")
add_custom_target(release
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${CMAKE_BINARY_DIR}
          -DWINDOWS=${ZAD2VORNE_WINDOWS_BUILD} -DOUT=${CMAKE_BINARY_DIR}/release
          -DVERSION=${PROJECT_VERSION} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
          -P ${PROJECT_SOURCE_DIR}/cmake/release.cmake
  USES_TERMINAL
  VERBATIM)
