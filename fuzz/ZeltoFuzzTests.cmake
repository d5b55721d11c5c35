# The tests that run the fuzz targets of ZeltoFuzzers.cmake, built by the
# Clang project into `fuzz_build`. A target with a <stem>.lsan file runs with
# those leak-report suppressions (leaks of libraries, not of the program).
include(${CMAKE_CURRENT_LIST_DIR}/ZeltoFuzzers.cmake)
foreach(fuzzer IN LISTS ZELTO_FUZZERS)
  string(REGEX REPLACE "Fuzzer$" "" stem ${fuzzer})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus-${stem})
  file(MAKE_DIRECTORY ${corpus})
  set(dictionary "")
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${stem}.dict)
    set(dictionary -dict=${CMAKE_CURRENT_LIST_DIR}/${stem}.dict)
  endif()
  add_test(NAME ${fuzzer}
    COMMAND ${fuzz_build}/${fuzzer} -max_total_time=${ZELTO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
      ${dictionary} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${stem}- ${corpus} ${CMAKE_CURRENT_LIST_DIR}/seeds/${fuzzer})
  set(environment QT_QPA_PLATFORM=offscreen)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${stem}.lsan)
    list(APPEND environment LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/${stem}.lsan)
  endif()
  set_tests_properties(${fuzzer} PROPERTIES TIMEOUT 120 LABELS fuzz ENVIRONMENT "${environment}")
endforeach()
