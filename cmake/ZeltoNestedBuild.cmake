# Builds the folder BINARY_DIR (cmake -DBINARY_DIR=… -P ZeltoNestedBuild.cmake).
# A nested build, such as the fuzz target's made with Clang, is a build tool
# of its own that never sees the -j of the build running it: it takes its
# job count from ZELTO_JOBS, as tools/test does, and the tool's own default
# without it.
if(NOT BINARY_DIR)
  message(FATAL_ERROR "ZeltoNestedBuild.cmake needs -DBINARY_DIR=<folder>")
endif()
set(jobs "")
if(NOT "$ENV{ZELTO_JOBS}" STREQUAL "")
  set(jobs -j "$ENV{ZELTO_JOBS}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" ${jobs} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building ${BINARY_DIR} failed")
endif()
