# One static library per area of the source tree. Sources are found by glob so
# that adding a file pair never needs a build-file edit.

# GCC 12 reports these spuriously inside libstdc++'s std::string at -O2
# (GCC bugs 105329, 105651, 106199); they are off so -Werror stays usable.
set(ZELTO_WARNINGS -Wall -Wextra
  -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
if(ZELTO_WERROR)
  list(APPEND ZELTO_WARNINGS -Werror)
endif()

# Headers almost every translation unit pulls in; compiled once per target.
set(ZELTO_PCH_HEADERS
  <cstdint> <memory> <optional> <string> <string_view> <vector> <functional>
  <QByteArray> <QDateTime> <QObject> <QString> <QStringList>)

function(zelto_apply_common target)
  target_compile_options(${target} PRIVATE ${ZELTO_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
endfunction()

# zelto_area(<name> <folder> [DEPS <targets>...] [PCH_WIDGETS])
function(zelto_area name folder)
  cmake_parse_arguments(ARG "PCH_WIDGETS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zelto_apply_common(${name})
  set(pch ${ZELTO_PCH_HEADERS})
  if(ARG_PCH_WIDGETS)
    list(APPEND pch <QWidget> <QLabel> <QPushButton> <QVBoxLayout> <QHBoxLayout>)
  endif()
  target_precompile_headers(${name} PRIVATE ${pch})
endfunction()

# zelto_test_suite(<folder> [DEPS <targets>...]): one GoogleTest executable per
# area, every case registered with CTest so a failure names its case.
function(zelto_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" suffix ${folder})
  set(name zelto_${suffix}_tests)
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE zelto_test_support ${ARG_DEPS})
  zelto_apply_common(${name})
  target_precompile_headers(${name} PRIVATE ${ZELTO_PCH_HEADERS} <gtest/gtest.h>)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
