# One static library per area of the source tree. Sources are found by glob,
# sub-folders included, so that adding a file pair never needs a build-file
# edit.

# GCC 12 reports these spuriously inside libstdc++'s std::string at -O2
# (GCC bugs 105329, 105651, 106199); they are off so -Werror stays usable.
set(ZELTO_WARNINGS -Wall -Wextra
  -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
if(ZELTO_WERROR)
  list(APPEND ZELTO_WARNINGS -Werror)
endif()

# Headers almost every translation unit pulls in. They are compiled three
# times for the whole build, not once per target: a precompiled header is
# over 100 MB and takes several seconds, and every library and suite here
# compiles with the same options, so one header serves all the areas without
# widgets, one those with widgets, and one the test suites (-Winvalid-pch
# with -Werror stops the build should a target's options ever make its
# header unusable).
set(ZELTO_PCH_HEADERS
  <cstdint> <memory> <optional> <string> <string_view> <vector> <functional>
  <QByteArray> <QDateTime> <QObject> <QString> <QStringList>)
set(ZELTO_PCH_WIDGET_HEADERS <QWidget> <QLabel> <QPushButton> <QVBoxLayout> <QHBoxLayout>)

# Unity batches: the files of a library or suite are compiled a few at a
# time as one translation unit, so the headers they share and the inline
# code they all instantiate are compiled once per batch. Off, every file is
# compiled on its own (quicker to rebuild after a one-file change).
option(ZELTO_UNITY "Compile each library and suite in unity batches" ON)
set(ZELTO_UNITY_BATCH 8 CACHE STRING "Files per unity batch")
if(ZELTO_UNITY)
  # In a batch each file is an included one, where GCC takes a class using a
  # type of the file's unnamed namespace for a header's mistake.
  list(APPEND ZELTO_WARNINGS -Wno-subobject-linkage)
endif()

function(zelto_apply_common target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${ZELTO_UNITY} UNITY_BUILD_BATCH_SIZE ${ZELTO_UNITY_BATCH})
  set_property(GLOBAL APPEND PROPERTY ZELTO_UNITY_TARGETS ${target})
  target_compile_options(${target} PRIVATE ${ZELTO_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
endfunction()

# zelto_use_pch(<target> <kind>): <target> uses the shared precompiled header
# of <kind> (core, widgets or tests), made by a small target of its own the
# first time it is asked for.
function(zelto_use_pch target kind)
  set(owner zelto_pch_${kind})
  if(NOT TARGET ${owner})
    set(source ${CMAKE_BINARY_DIR}/zelto_pch/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The shared precompiled header's own translation unit.\n")
    add_library(${owner} OBJECT ${source})
    set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set(headers ${ZELTO_PCH_HEADERS})
    set(links Qt6::Core)
    if(kind STREQUAL "widgets")
      list(APPEND headers ${ZELTO_PCH_WIDGET_HEADERS})
      list(APPEND links Qt6::Widgets)
    elseif(kind STREQUAL "tests")
      list(APPEND headers <gtest/gtest.h>)
      list(APPEND links GTest::gtest)
    endif()
    target_link_libraries(${owner} PRIVATE ${links})
    zelto_apply_common(${owner})
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ZeltoLayers.cmake)

# zelto_area(<name> <folder> [LAYER <layer>] [DEPS <targets>...] [PCH_WIDGETS] [NO_WIDGETS])
#
# Every source under src/<folder>, sub-folders included, joins the library,
# except those in the folders of libraries declared before it: a sub-folder
# becomes a library of its own (src/local/engine, src/connected/sale/wire) by
# being declared ahead of its parent area, which then leaves it out.
# LAYER is one of ZELTO_LAYER_ORDER (feature unless given). NO_WIDGETS marks
# an engine: it neither links nor includes Qt Widgets.
function(zelto_area name folder)
  cmake_parse_arguments(ARG "PCH_WIDGETS;NO_WIDGETS" "LAYER" "DEPS" ${ARGN})
  if(NOT ARG_LAYER)
    set(ARG_LAYER feature)
  endif()
  if(NOT ARG_LAYER IN_LIST ZELTO_LAYER_ORDER)
    message(FATAL_ERROR "${name}: LAYER ${ARG_LAYER} is none of ${ZELTO_LAYER_ORDER}")
  endif()
  set(root ${CMAKE_SOURCE_DIR}/src/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h ${root}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  get_property(areas GLOBAL PROPERTY ZELTO_AREAS)
  get_property(folders GLOBAL PROPERTY ZELTO_AREA_FOLDERS)
  foreach(other IN LISTS areas)
    get_target_property(other_folder ${other} ZELTO_AREA_FOLDER)
    string(FIND "${folder}/" "${other_folder}/" enclosing)
    if(other_folder STREQUAL folder)
      message(FATAL_ERROR "src/${folder} is already the library ${other}")
    elseif(enclosing EQUAL 0)
      message(FATAL_ERROR "src/${folder} lies inside src/${other_folder}:\n"
                          "  declare ${name} before ${other} so that ${other} leaves its files out")
    endif()
  endforeach()
  zelto_without_nested(sources ${CMAKE_SOURCE_DIR}/src ${folder} "${folders}" ${sources})
  add_library(${name} STATIC ${sources})
  if(ZELTO_RCC)
    set_target_properties(${name} PROPERTIES AUTORCC_EXECUTABLE ${ZELTO_RCC})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zelto_apply_common(${name})
  if(ARG_PCH_WIDGETS)
    zelto_use_pch(${name} widgets)
  else()
    zelto_use_pch(${name} core)
  endif()
  set_target_properties(${name} PROPERTIES
    ZELTO_AREA_FOLDER ${folder} ZELTO_AREA_LAYER ${ARG_LAYER} ZELTO_AREA_NO_WIDGETS ${ARG_NO_WIDGETS})
  set_property(GLOBAL APPEND PROPERTY ZELTO_AREAS ${name})
  set_property(GLOBAL APPEND PROPERTY ZELTO_AREA_FOLDERS ${folder})
endfunction()

# Whether a link item is or brings in Qt Widgets (through the interface links
# of imported targets).
function(zelto_links_widgets out item)
  set(queue ${item})
  set(seen "")
  while(queue)
    list(POP_FRONT queue next)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" next "${next}")
    if(next IN_LIST seen OR next MATCHES "\\$<" OR NOT TARGET ${next})
      continue()
    endif()
    list(APPEND seen ${next})
    if(next STREQUAL "Qt6::Widgets")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${next} IMPORTED)
    if(imported)
      get_target_property(links ${next} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Checks the order of every area declared so far (see ZeltoLayers.cmake): now,
# failing the configuration, and again in every build whose sources changed.
function(zelto_check_layers)
  get_property(areas GLOBAL PROPERTY ZELTO_AREAS)
  set(manifest ${CMAKE_BINARY_DIR}/zelto_layers.cmake)
  set(text "# Generated by zelto_check_layers(): the libraries of the source tree.\n")
  string(APPEND text "set(ZELTO_LAYER_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")\n")
  string(APPEND text "set(ZELTO_LAYER_AREAS \"${areas}\")\n")
  set(outside "")
  set(all_sources "")
  foreach(area IN LISTS areas)
    get_target_property(folder ${area} ZELTO_AREA_FOLDER)
    get_target_property(layer ${area} ZELTO_AREA_LAYER)
    get_target_property(no_widgets ${area} ZELTO_AREA_NO_WIDGETS)
    get_target_property(links ${area} LINK_LIBRARIES)
    get_target_property(sources ${area} SOURCES)
    list(APPEND all_sources ${sources})
    if(NOT links)
      set(links "")
    endif()
    list(FILTER links EXCLUDE REGEX "\\$<")
    foreach(item IN LISTS links)
      if(NOT item IN_LIST areas)
        list(APPEND outside ${item})
      endif()
    endforeach()
    string(APPEND text "set(ZELTO_LAYER_${area}_FOLDER \"${folder}\")\n"
                       "set(ZELTO_LAYER_${area}_LAYER \"${layer}\")\n"
                       "set(ZELTO_LAYER_${area}_NO_WIDGETS ${no_widgets})\n"
                       "set(ZELTO_LAYER_${area}_LINKS \"${links}\")\n")
  endforeach()
  list(REMOVE_DUPLICATES outside)
  set(widget_targets "")
  set(widget_dirs "")
  foreach(item IN LISTS outside)
    zelto_links_widgets(widgets ${item})
    if(widgets)
      list(APPEND widget_targets ${item})
    endif()
  endforeach()
  # The header folders of the Qt modules built on widgets.
  foreach(module Widgets PrintSupport PdfWidgets MultimediaWidgets SvgWidgets OpenGLWidgets)
    if(TARGET Qt6::${module})
      get_target_property(dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(dir IN LISTS dirs)
        if(dir MATCHES "/Qt${module}$")
          list(APPEND widget_dirs ${dir})
        endif()
      endforeach()
    endif()
  endforeach()
  string(APPEND text "set(ZELTO_LAYER_WIDGET_TARGETS \"${widget_targets}\")\n"
                     "set(ZELTO_LAYER_WIDGET_HEADER_DIRS \"${widget_dirs}\")\n")
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}" @ONLY)

  zelto_layer_check(${manifest})

  set(stamp ${CMAKE_BINARY_DIR}/zelto_layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DZELTO_LAYER_MANIFEST=${manifest} -DZELTO_LAYER_STAMP=${stamp}
            -P ${ZELTO_LAYERS_SCRIPT}
    DEPENDS ${manifest} ${ZELTO_LAYERS_SCRIPT} ${all_sources}
    COMMENT "Checking the dependency order of the source tree"
    VERBATIM)
  add_custom_target(zelto_layer_check ALL DEPENDS ${stamp})
endfunction()

# zelto_test_suite(<folder> [DEPS <targets>...]): one GoogleTest executable per
# area, from tests/<folder> and its sub-folders less those of other areas'
# suites (tests/local/engine is the engine's own suite), every case
# registered with CTest so a failure names its case.
function(zelto_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" suffix ${folder})
  set(name zelto_${suffix}_tests)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  get_property(folders GLOBAL PROPERTY ZELTO_AREA_FOLDERS)
  zelto_without_nested(sources ${CMAKE_SOURCE_DIR}/tests ${folder} "${folders}" ${sources})
  # tests/support is both the support area's suite and, its own files, the
  # library of fakes every suite links: the suite takes only its sub-folders.
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/support/[^/]+$")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE zelto_test_support ${ARG_DEPS})
  zelto_apply_common(${name})
  zelto_use_pch(${name} tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# Checks, before anything is compiled in unity batches, that no two files of
# one target keep a private name of the same spelling (cmake/ZeltoUnityNames.cpp
# says why); called once every target is declared.
function(zelto_check_unity_names)
  if(NOT ZELTO_UNITY)
    return()
  endif()
  add_executable(zelto_unity_names ${CMAKE_SOURCE_DIR}/cmake/ZeltoUnityNames.cpp)
  target_compile_options(zelto_unity_names PRIVATE ${ZELTO_WARNINGS})
  get_property(targets GLOBAL PROPERTY ZELTO_UNITY_TARGETS)
  set(text "")
  set(all_sources "")
  foreach(target IN LISTS targets)
    get_target_property(batched ${target} UNITY_BUILD)
    if(NOT batched)
      continue()
    endif()
    get_target_property(listed ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    list(FILTER listed INCLUDE REGEX "\\.cpp$")
    set(sources "")
    foreach(source IN LISTS listed)
      # CMake compiles on its own a file kept out of batches, or given
      # compile settings of its own (the fuzz targets' renamed entry points).
      set(alone FALSE)
      foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      if(alone)
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
      list(APPEND sources ${source})
    endforeach()
    list(LENGTH sources count)
    if(count GREATER 1)
      string(APPEND text "${target}\t${sources}\n")
      list(APPEND all_sources ${sources})
    endif()
  endforeach()
  set(manifest ${CMAKE_BINARY_DIR}/zelto_unity_names.txt)
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}")
  set(stamp ${CMAKE_BINARY_DIR}/zelto_unity_names.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND zelto_unity_names ${manifest} ${stamp}
    DEPENDS zelto_unity_names ${manifest} ${all_sources}
    COMMENT "Checking that the files of each target keep private names of their own"
    VERBATIM)
  add_custom_target(zelto_unity_names_check ALL DEPENDS ${stamp})
  foreach(target IN LISTS targets)
    add_dependencies(${target} zelto_unity_names_check)
  endforeach()
endfunction()

# Moc runs only for the targets that have something for it. Most suites and
# several libraries declare no meta-object, yet each would still get a step
# that scans its files and an empty object compiled with the precompiled
# header. Called once every target is declared; a target keeps AUTOMOC when
# any of its files declares a meta-object, or when a file is made by the
# build and cannot be read yet.
function(zelto_automoc_where_needed)
  get_property(targets GLOBAL PROPERTY ZELTO_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(listed ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(needed FALSE)
    foreach(source IN LISTS listed)
      if(NOT source MATCHES "\\.(cpp|h)$")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
      # Moc also reads the header beside a listed file of the same name.
      string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
      foreach(file IN ITEMS ${source} ${header})
        if(NOT EXISTS ${file})
          if(file STREQUAL source)
            set(needed TRUE)
          endif()
          continue()
        endif()
        file(STRINGS ${file} declarations REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
        if(declarations)
          set(needed TRUE)
          break()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()
