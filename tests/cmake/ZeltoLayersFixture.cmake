# Runs one case of ZeltoLayersCases.cmake:
#   cmake -DCASE=<name> -DZELTO_SOURCE_DIR=<repository> -DWORK_DIR=<folder> -DGENERATOR=<generator>
#         -DQT_WIDGETS_HEADERS=<the QtWidgets header folder> -P ZeltoLayersFixture.cmake
#
# Qt is stood in for by imported targets of the same names (Qt Widgets with
# its real header folder), and a case that should fail enables no compiler:
# it never reaches the generation step, and each case configures in a moment.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ZeltoLayersCases.cmake)
if(NOT CASE IN_LIST ZELTO_LAYER_CASES)
  message(FATAL_ERROR "No case ${CASE}")
endif()

set(tree ${WORK_DIR}/${CASE})
file(REMOVE_RECURSE ${tree})

# One library per layer, sub-folders in both the local and the connected sale
# areas, and the includes each may make.
set(files
  src/platform/ZeltoClock.h "#include <QString>"
  src/domain/ZeltoMoney.h "#include \"platform/ZeltoClock.h\""
  src/ui/ZeltoPalette.h "#include <QWidget>\n#include \"domain/ZeltoMoney.h\""
  src/connected/session/ZeltoSession.h "#include \"platform/ZeltoClock.h\""
  src/connected/sale/wire/ZeltoSaleWire.h "#include <QJsonObject>\n#include \"domain/ZeltoMoney.h\""
  src/connected/sale/ZeltoSaleScreen.h
  "#include <QLabel>\n#include \"connected/sale/wire/ZeltoSaleWire.h\"\n#include \"connected/session/ZeltoSession.h\"\n#include \"ui/ZeltoPalette.h\""
  src/local/engine/ZeltoStore.h "#include <QImage>\n#include \"domain/ZeltoMoney.h\""
  src/local/ZeltoScreen.h "#include \"local/engine/ZeltoStore.h\"\n#include \"ui/ZeltoPalette.h\""
  src/local/catalog/ZeltoCatalogPane.cpp "#include \"local/ZeltoScreen.h\""
  src/printing/ZeltoPrinter.h "#include \"ui/ZeltoPalette.h\""
  src/app/ZeltoShell.h "#include \"local/ZeltoScreen.h\"\n#include \"printing/ZeltoPrinter.h\"\n#include \"connected/sale/ZeltoSaleScreen.h\""
  ${ZELTO_LAYER_CASE_${CASE}_FILE})
while(files)
  list(POP_FRONT files path content)
  file(WRITE ${tree}/${path} "${content}\n")
endwhile()

set(expect "${ZELTO_LAYER_CASE_${CASE}_EXPECT}")
if(expect)
  set(languages NONE)
else()
  set(languages CXX)
endif()
file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(ZeltoLayersFixture LANGUAGES ${languages})
foreach(module Core Gui Widgets)
  add_library(Qt6::\${module} INTERFACE IMPORTED)
endforeach()
set_target_properties(Qt6::Gui PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Core)
set_target_properties(Qt6::Widgets PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES \"${QT_WIDGETS_HEADERS}\" INTERFACE_LINK_LIBRARIES \"Qt6::Core;Qt6::Gui\")
include(${ZELTO_SOURCE_DIR}/cmake/ZeltoTargets.cmake)
zelto_area(zelto_platform platform LAYER platform NO_WIDGETS DEPS Qt6::Core)
zelto_area(zelto_domain domain LAYER domain NO_WIDGETS DEPS zelto_platform)
zelto_area(zelto_ui ui LAYER ui DEPS zelto_domain Qt6::Widgets)
zelto_area(zelto_connected_session connected/session DEPS zelto_platform)
zelto_area(zelto_connected_sale_wire connected/sale/wire NO_WIDGETS DEPS zelto_domain Qt6::Gui)
zelto_area(zelto_connected_sale connected/sale DEPS zelto_connected_sale_wire zelto_connected_session zelto_ui)
zelto_area(zelto_local_engine local/engine NO_WIDGETS DEPS zelto_domain Qt6::Gui)
zelto_area(zelto_local local DEPS zelto_local_engine zelto_ui)
zelto_area(zelto_printing printing DEPS zelto_ui)
zelto_area(zelto_app app LAYER app DEPS zelto_local zelto_printing zelto_connected_sale)
${ZELTO_LAYER_CASE_${CASE}_CMAKE}
zelto_check_layers()
get_property(areas GLOBAL PROPERTY ZELTO_AREAS)
set_target_properties(\${areas} PROPERTIES LINKER_LANGUAGE CXX)

# Each file in the library of the deepest area folder it lies in.
function(expect_sources target)
  get_target_property(sources \${target} SOURCES)
  list(TRANSFORM sources REPLACE \"^\${CMAKE_SOURCE_DIR}/src/\" \"\")
  list(SORT sources)
  set(expected \${ARGN})
  list(SORT expected)
  if(NOT sources STREQUAL expected)
    message(FATAL_ERROR \"\${target} has \${sources}, not \${expected}\")
  endif()
endfunction()
expect_sources(zelto_connected_sale connected/sale/ZeltoSaleScreen.h)
expect_sources(zelto_connected_sale_wire connected/sale/wire/ZeltoSaleWire.h)
expect_sources(zelto_local local/ZeltoScreen.h local/catalog/ZeltoCatalogPane.cpp)
expect_sources(zelto_local_engine local/engine/ZeltoStore.h)
")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build -G ${GENERATOR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(expect)
  if(result EQUAL 0)
    message(FATAL_ERROR "${CASE}: the fixture configured; expected a failure matching\n  ${expect}")
  endif()
  if(NOT errors MATCHES "${expect}")
    message(FATAL_ERROR "${CASE}: the failure does not match\n  ${expect}\n${errors}")
  endif()
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "${CASE}: the fixture failed to configure:\n${errors}")
endif()
