# The expected series files of the quick network (golden/quick) must have the sha256 of
# bench/quick_checksums.txt, the reference that run_bench.py --quick checks against.
# cmake -DCHECKSUMS=<quick_checksums.txt> -DEXPECTED_DIR=<golden/quick> -P check_quick_checksums.cmake
file(STRINGS "${CHECKSUMS}" entries)
list(LENGTH entries count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "${CHECKSUMS}: ${count} entries, expected one for each of the five files")
endif()
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^([0-9a-f]+)  (.+)$")
    message(FATAL_ERROR "${CHECKSUMS}: unreadable entry '${entry}'")
  endif()
  set(digest "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  file(SHA256 "${EXPECTED_DIR}/${name}" actual)
  if(NOT actual STREQUAL digest)
    message(FATAL_ERROR "${EXPECTED_DIR}/${name}: sha256 ${actual}, ${CHECKSUMS} has ${digest}")
  endif()
endforeach()
