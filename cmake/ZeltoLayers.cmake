# The dependency order of the source tree, checked over link targets and
# include lines:
#
#   app -> feature areas -> ui -> domain -> platform
#
# - a library links and includes only libraries of its own layer or below;
# - an area includes another area only when it links it (DEPS), which makes
#   every link between feature areas a declared one, and one way only;
# - an engine (NO_WIDGETS: platform, domain, local/engine, ...) neither links
#   nor includes Qt Widgets, nor includes a library that may.
#
# zelto_check_layers() (in ZeltoTargets.cmake) describes the libraries in a
# manifest and runs zelto_layer_check() on it while configuring; the build
# runs this file again as a script whenever a source changes:
#
#   cmake -DZELTO_LAYER_MANIFEST=<build>/zelto_layers.cmake -P ZeltoLayers.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(ZELTO_LAYER_ORDER platform domain ui feature app)
set(ZELTO_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# `text` with the characters a regular expression gives a meaning to escaped.
function(zelto_regex_escape out text)
  string(REGEX REPLACE "([][+.*?()^$|\\{}])" "\\\\\\1" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# The files after `folders` (files under `root`/`folder`) less those in the
# folders among `folders` that lie inside `folder`: the sub-folders that are
# libraries of their own.
function(zelto_without_nested out root folder folders)
  set(files ${ARGN})
  foreach(other IN LISTS folders)
    string(FIND "${other}/" "${folder}/" at)
    if(at EQUAL 0 AND NOT other STREQUAL folder)
      zelto_regex_escape(nested "${root}/${other}/")
      list(FILTER files EXCLUDE REGEX "^${nested}")
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Every file of an area: its folder with sub-folders, less the folders of
# the areas nested in it.
function(zelto_layer_files out root folder all_folders)
  file(GLOB_RECURSE files "${root}/${folder}/*.cpp" "${root}/${folder}/*.h")
  zelto_without_nested(files ${root} ${folder} "${all_folders}" ${files})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The areas and outside link items `area` reaches through its links.
function(zelto_layer_closure out area)
  set(seen "")
  set(queue ${ZELTO_LAYER_${area}_LINKS})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item IN_LIST ZELTO_LAYER_AREAS)
      list(APPEND queue ${ZELTO_LAYER_${item}_LINKS})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(zelto_layer_describe out area)
  set(layer ${ZELTO_LAYER_${area}_LAYER})
  if(layer STREQUAL "feature")
    set(${out} "${area} (a feature area)" PARENT_SCOPE)
  else()
    set(${out} "${area} (${layer})" PARENT_SCOPE)
  endif()
endfunction()

function(zelto_layer_check manifest)
  include(${manifest})
  set(root ${ZELTO_LAYER_SOURCE_DIR}/src)
  set(problems "")

  set(folders "")
  foreach(area IN LISTS ZELTO_LAYER_AREAS)
    list(APPEND folders ${ZELTO_LAYER_${area}_FOLDER})
    list(FIND ZELTO_LAYER_ORDER ${ZELTO_LAYER_${area}_LAYER} rank)
    set(rank_${area} ${rank})
    zelto_layer_closure(closure ${area})
    set(closure_${area} ${closure})
  endforeach()

  # The names a Qt Widgets header is included by: <QLabel>, <qlabel.h>,
  # <QtWidgets/QLabel>, <QtWidgets>.
  set(widget_headers "")
  set(widget_modules "")
  foreach(dir IN LISTS ZELTO_LAYER_WIDGET_HEADER_DIRS)
    get_filename_component(module ${dir} NAME)
    list(APPEND widget_modules ${module})
    file(GLOB names LIST_DIRECTORIES false RELATIVE ${dir} "${dir}/*")
    list(APPEND widget_headers ${names})
  endforeach()

  # Links.
  foreach(area IN LISTS ZELTO_LAYER_AREAS)
    zelto_layer_describe(self ${area})
    foreach(item IN LISTS ZELTO_LAYER_${area}_LINKS)
      if(item IN_LIST ZELTO_LAYER_AREAS AND rank_${item} GREATER rank_${area})
        zelto_layer_describe(other ${item})
        list(APPEND problems "${self} links ${other}: a library depends only on its own layer or lower ones")
      endif()
    endforeach()
    foreach(item IN LISTS closure_${area})
      if(item STREQUAL area)
        list(APPEND problems "${self} links itself back through its dependencies: links between areas run one way")
      elseif(ZELTO_LAYER_${area}_NO_WIDGETS)
        if(item IN_LIST ZELTO_LAYER_WIDGET_TARGETS)
          list(APPEND problems "${self} links ${item}: an engine builds without Qt Widgets")
        elseif(item IN_LIST ZELTO_LAYER_AREAS AND NOT ZELTO_LAYER_${item}_NO_WIDGETS)
          list(APPEND problems "${self} links ${item}, which may use Qt Widgets: an engine builds without them")
        endif()
      endif()
    endforeach()
  endforeach()

  # Include lines.
  foreach(area IN LISTS ZELTO_LAYER_AREAS)
    zelto_layer_describe(self ${area})
    zelto_layer_files(files ${root} ${ZELTO_LAYER_${area}_FOLDER} "${folders}")
    foreach(file IN LISTS files)
      file(RELATIVE_PATH shown ${ZELTO_LAYER_SOURCE_DIR} ${file})
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
          continue()
        endif()
        set(bracket "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        if(bracket STREQUAL "<")
          if(ZELTO_LAYER_${area}_NO_WIDGETS)
            string(REGEX REPLACE "/.*" "" first "${header}")
            if(header IN_LIST widget_headers OR first IN_LIST widget_modules)
              list(APPEND problems "${shown} includes <${header}>, a Qt Widgets header: ${area} builds without widgets")
            endif()
          endif()
          continue()
        endif()
        # The area a quoted header belongs to: the longest folder it lies in.
        set(target "")
        set(longest 0)
        foreach(candidate IN LISTS ZELTO_LAYER_AREAS)
          set(folder ${ZELTO_LAYER_${candidate}_FOLDER})
          string(FIND "${header}" "${folder}/" at)
          string(LENGTH "${folder}" length)
          if(at EQUAL 0 AND length GREATER longest)
            set(target ${candidate})
            set(longest ${length})
          endif()
        endforeach()
        if(NOT target OR target STREQUAL area)
          continue()
        endif()
        zelto_layer_describe(other ${target})
        if(rank_${target} GREATER rank_${area})
          list(APPEND problems "${shown} includes \"${header}\": ${self} may not include ${other}")
        elseif(ZELTO_LAYER_${area}_NO_WIDGETS AND NOT ZELTO_LAYER_${target}_NO_WIDGETS)
          list(APPEND problems
               "${shown} includes \"${header}\": ${area} builds without widgets and may not include ${target}, which may use them")
        elseif(NOT target IN_LIST closure_${area})
          list(APPEND problems
               "${shown} includes \"${header}\": ${area} does not link ${target}; declare it in ${area}'s DEPS (src/CMakeLists.txt) if the dependency is meant")
        endif()
      endforeach()
    endforeach()
  endforeach()

  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR
      "The dependency order app -> feature areas -> ui -> domain -> platform is broken:\n  ${text}\n")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT ZELTO_LAYER_MANIFEST)
    message(FATAL_ERROR "Usage: cmake -DZELTO_LAYER_MANIFEST=<build>/zelto_layers.cmake -P ZeltoLayers.cmake")
  endif()
  zelto_layer_check(${ZELTO_LAYER_MANIFEST})
  if(ZELTO_LAYER_STAMP)
    file(TOUCH ${ZELTO_LAYER_STAMP})
  endif()
endif()
