# Each case starts from the fixture tree of ZeltoLayersFixture.cmake (every
# layer, a sub-folder library in local/ and in connected/sale/), adds one file
# or a few CMake lines, and either configures or fails with a message that
# matches EXPECT.
#
# zelto_layer_case(<name> [FILE <path> <line>] [CMAKE <code>] [EXPECT <regex>])
set(ZELTO_LAYER_CASES "")
function(zelto_layer_case name)
  cmake_parse_arguments(case "" "CMAKE;EXPECT" "FILE" ${ARGN})
  set(ZELTO_LAYER_CASES ${ZELTO_LAYER_CASES} ${name} PARENT_SCOPE)
  set(ZELTO_LAYER_CASE_${name}_FILE "${case_FILE}" PARENT_SCOPE)
  set(ZELTO_LAYER_CASE_${name}_CMAKE "${case_CMAKE}" PARENT_SCOPE)
  set(ZELTO_LAYER_CASE_${name}_EXPECT "${case_EXPECT}" PARENT_SCOPE)
endfunction()

zelto_layer_case(TheFixtureTreeConfiguresWithItsSubFolderLibraries)

zelto_layer_case(AnEngineIncludingAWidgetHeaderFails
  FILE src/local/engine/ZeltoBad.cpp "#include <QWidget>"
  EXPECT "src/local/engine/ZeltoBad.cpp includes <QWidget>, a Qt Widgets header: zelto_local_engine builds without widgets")
zelto_layer_case(TheSaleWireIncludingAWidgetModuleHeaderFails
  FILE src/connected/sale/wire/ZeltoBad.h "  #  include <QtWidgets/QLabel>"
  EXPECT "src/connected/sale/wire/ZeltoBad.h includes <QtWidgets/QLabel>, a Qt Widgets header: zelto_connected_sale_wire")
zelto_layer_case(AnEngineIncludingUiFails
  FILE src/local/engine/ZeltoBad.h "#include \"ui/ZeltoPalette.h\""
  EXPECT "zelto_local_engine builds without widgets and may not include zelto_ui")
zelto_layer_case(AnEngineIncludingItsScreensFails
  FILE src/local/engine/ZeltoBad.cpp "#include \"local/ZeltoScreen.h\""
  EXPECT "zelto_local_engine builds without widgets and may not include zelto_local,")

zelto_layer_case(UiIncludingAFeatureFails
  FILE src/ui/ZeltoBad.cpp "#include \"local/ZeltoScreen.h\""
  EXPECT "src/ui/ZeltoBad.cpp includes \"local/ZeltoScreen.h\": zelto_ui \\(ui\\) may not include zelto_local \\(a feature area\\)")
zelto_layer_case(UiIncludingAConnectedAreaFails
  FILE src/ui/ZeltoBad.h "#include \"connected/sale/wire/ZeltoSaleWire.h\""
  EXPECT "zelto_ui \\(ui\\) may not include zelto_connected_sale_wire \\(a feature area\\)")
zelto_layer_case(UiIncludingTheAppFails
  FILE src/ui/ZeltoBad.h "#include \"app/ZeltoShell.h\""
  EXPECT "zelto_ui \\(ui\\) may not include zelto_app \\(app\\)")
zelto_layer_case(DomainIncludingUiFails
  FILE src/domain/ZeltoBad.cpp "#include \"ui/ZeltoPalette.h\""
  EXPECT "zelto_domain \\(domain\\) may not include zelto_ui \\(ui\\)")
zelto_layer_case(PlatformIncludingDomainFails
  FILE src/platform/ZeltoBad.cpp "#include \"domain/ZeltoMoney.h\""
  EXPECT "zelto_platform \\(platform\\) may not include zelto_domain \\(domain\\)")
zelto_layer_case(AFeatureIncludingTheAppFails
  FILE src/printing/ZeltoBad.cpp "#include \"app/ZeltoShell.h\""
  EXPECT "zelto_printing \\(a feature area\\) may not include zelto_app \\(app\\)")
zelto_layer_case(AFeatureIncludingAnUndeclaredFeatureFails
  FILE src/printing/ZeltoBad.cpp "#include \"local/ZeltoScreen.h\""
  EXPECT "zelto_printing does not link zelto_local; declare it")

zelto_layer_case(AnEngineLinkingWidgetsFails
  CMAKE "target_link_libraries(zelto_local_engine PUBLIC Qt6::Widgets)"
  EXPECT "zelto_local_engine \\(a feature area\\) links Qt6::Widgets: an engine builds without Qt Widgets")
zelto_layer_case(DomainLinkingUiFails
  CMAKE "target_link_libraries(zelto_domain PUBLIC zelto_ui)"
  EXPECT "zelto_domain \\(domain\\) links zelto_ui \\(ui\\): a library depends only on its own layer or lower ones")
zelto_layer_case(FeaturesLinkingBothWaysFail
  CMAKE "target_link_libraries(zelto_printing PUBLIC zelto_local)\ntarget_link_libraries(zelto_local PUBLIC zelto_printing)"
  EXPECT "zelto_local \\(a feature area\\) links itself back through its dependencies")
zelto_layer_case(ASubFolderLibraryDeclaredAfterItsParentFails
  FILE src/printing/labels/ZeltoLabel.cpp "#include \"printing/ZeltoPrinter.h\""
  CMAKE "zelto_area(zelto_printing_labels printing/labels DEPS zelto_printing)"
  EXPECT "declare zelto_printing_labels before zelto_printing")
