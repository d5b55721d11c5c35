# The dependency-order check: the real tree passes it, and each fixture tree
# that breaks one rule fails to configure with a message naming the fault.
add_test(NAME ZeltoLayers.TheSourceTreeKeepsTheOrder
  COMMAND ${CMAKE_COMMAND} -DZELTO_LAYER_MANIFEST=${CMAKE_BINARY_DIR}/zelto_layers.cmake -P ${ZELTO_LAYERS_SCRIPT})

include(${CMAKE_CURRENT_LIST_DIR}/ZeltoLayersCases.cmake)
get_target_property(widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER widget_dirs INCLUDE REGEX "/QtWidgets$")
foreach(case IN LISTS ZELTO_LAYER_CASES)
  add_test(NAME ZeltoLayers.${case}
    COMMAND ${CMAKE_COMMAND} -DCASE=${case} -DZELTO_SOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/layer-fixtures "-DGENERATOR=${CMAKE_GENERATOR}"
            "-DQT_WIDGETS_HEADERS=${widget_dirs}"
            -P ${CMAKE_CURRENT_LIST_DIR}/ZeltoLayersFixture.cmake)
  set_tests_properties(ZeltoLayers.${case} PROPERTIES TIMEOUT 120)
endforeach()
