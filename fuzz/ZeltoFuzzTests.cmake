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

# The Windows edition import runs a minute beside the document's, on inputs
# of up to 1 MiB, with no single allocation above 64 MB: one sized by a value
# of the file stops it.
add_test(NAME ZeltoWindowsBackupFuzzer
  COMMAND ${fuzz_build}/ZeltoWindowsBackupFuzzer -max_total_time=60 -timeout=10 -max_len=1048576
    -malloc_limit_mb=64 -rss_limit_mb=2048 -dict=${CMAKE_CURRENT_LIST_DIR}/ZeltoWindowsBackup.dict
    -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/WindowsBackup- ${CMAKE_CURRENT_BINARY_DIR}/corpus-WindowsBackup
    ${CMAKE_CURRENT_LIST_DIR}/seeds/ZeltoWindowsBackupFuzzer)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/corpus-WindowsBackup)
set_tests_properties(ZeltoWindowsBackupFuzzer PROPERTIES TIMEOUT 300 LABELS fuzz ENVIRONMENT QT_QPA_PLATFORM=offscreen)
