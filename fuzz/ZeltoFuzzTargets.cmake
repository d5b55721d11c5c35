# Builds the fuzz targets of ZeltoFuzzers.cmake inside the Clang project.
# The program's sources they stand on are compiled once, instrumented like
# the targets, into one static library (one archive, so that the areas'
# references to one another resolve in any order); each target adds only its
# own file. The library takes whole folders, so a file split or added there
# needs no edit here; the linker keeps only what a target reaches (each
# function in its own section, --gc-sections), so what a kept function never
# calls need not even be built.
include(${CMAKE_CURRENT_LIST_DIR}/ZeltoFuzzers.cmake)
set(src ${CMAKE_CURRENT_LIST_DIR}/../src)
set(zelto_fuzz_sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Pdf PdfWidgets Network Concurrent WebSockets DBus PrintSupport)
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets DBus)
find_package(Qt6Keychain REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(simdjson 3.0 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)
find_package(Cups REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

# As in the program's build: objects name neither the checkout nor the build
# folder, so the compiler cache answers a clone at any path.
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
function(zelto_fuzz_flags target)
  target_include_directories(${target} PRIVATE ${src} ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  target_compile_options(${target} PRIVATE ${zelto_fuzz_sanitizers} -O1 -gline-tables-only -fno-omit-frame-pointer
    -ffunction-sections -fdata-sections "-ffile-prefix-map=${root}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
endfunction()

# The folders whose files decode what comes from outside, with what those
# files call. Screens are left out; so is any file of these folders that
# includes a Qt Widgets header, save the few whose decoders live beside a
# widget.
set(folders
  platform domain
  connected/session connected/session/system connected/catalog connected/cash connected/credit connected/directory connected/gateway
  connected/data connected/invoicing connected/orders connected/orders/wire connected/orders/followup connected/orders/kiosk
  connected/orders/offline connected/orders/serve connected/quotes connected/reports connected/sale connected/sale/wire
  admin admin/branding admin/operations admin/organization admin/tax admin/updates
  support/tickets/wire
  migration/wire migration/archive migration/windows
  local/engine local/engine/inventory local/engine/settings local/freelocal entry/store
  printing printing/system pdf pdf/system)
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB found CONFIGURE_DEPENDS ${src}/${folder}/*.cpp)
  list(APPEND sources ${found})
endforeach()
# What these folders hold for the screens alone: the catalog's pictures for
# the tile grid and the printers' symbols. The address sanitizer keeps every
# global of an object it instruments, and theirs name the screens' own code.
list(FILTER sources EXCLUDE REGEX "/ZeltoConnectedCatalogPictures\\.cpp$|/ZeltoPrinterRouteSymbol\\.cpp$")

set(widget_headers "")
foreach(module IN ITEMS Widgets PdfWidgets)
  get_target_property(includes Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER includes INCLUDE REGEX "/Qt${module}$")
  file(GLOB headers RELATIVE ${includes} ${includes}/Q*)
  list(FILTER headers EXCLUDE REGEX "\\.|^Qt${module}")
  list(APPEND widget_headers ${headers})
endforeach()
list(JOIN widget_headers "|" widget_header_names)
# Decoders that live beside a widget, and the PDF reader's table, which
# holds its view too.
set(beside_widgets ${src}/ui/ZeltoLocalRasterImage.cpp ${src}/ui/ZeltoPngReduction.cpp
  ${src}/pdf/system/ZeltoLinkedPDF.cpp)
set(library_sources "")
foreach(source IN LISTS sources beside_widgets)
  file(STRINGS ${source} widgets REGEX "#include <(${widget_header_names})>")
  if(NOT widgets OR source IN_LIST beside_widgets)
    list(APPEND library_sources ${source})
  endif()
  # Clang 14 cannot instrument these coroutines ("Cannot represent a
  # difference across sections"); a target that reaches them runs them as
  # they are.
  file(STRINGS ${source} coroutines REGEX "co_await|co_return|QCoro::Task")
  if(coroutines)
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
  endif()
endforeach()

# The pictures packaged with the program (the receipts' logos, the samples a
# migration's archive may name); the catalog's picture source, an interface
# of the screens' area that the catalog's pictures implement.
list(APPEND library_sources ${src}/printing/ZeltoReceiptResources.qrc ${src}/domain/ZeltoSamplePictures.qrc
  ${src}/ui/ZeltoCatalogPictureSource.h)

add_library(zelto_fuzz_program STATIC ${library_sources})
zelto_fuzz_flags(zelto_fuzz_program)
set_target_properties(zelto_fuzz_program PROPERTIES AUTOMOC ON AUTORCC ON)
# Qt's generated meta-object code, left uninstrumented: the address
# sanitizer registers every global of an instrumented object, which would
# keep each class's meta-object, and through it every screen's slots, from
# the linker's collection.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/zelto_fuzz_program_autogen/mocs_compilation.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
target_link_libraries(zelto_fuzz_program PUBLIC
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Pdf Qt6::PdfWidgets Qt6::Network Qt6::Concurrent Qt6::WebSockets Qt6::DBus Qt6::PrintSupport
  QCoro6::Core QCoro6::Network QCoro6::WebSockets QCoro6::DBus nlohmann_json::nlohmann_json simdjson::simdjson
  ICU::uc ICU::i18n ZLIB::ZLIB SQLite::SQLite3 OpenSSL::Crypto Threads::Threads Cups::Cups PkgConfig::LIBUSB PkgConfig::LIBDEFLATE qt6keychain)
# The program's defaults for the hosts and keys it is built with; an empty
# update key, which the feed's target replaces with its own.
target_compile_definitions(zelto_fuzz_program PRIVATE
  ZELTO_VERSION="0.0.0-fuzz" ZELTO_BUILD_NUMBER="" ZELTO_UPDATE_PUBLIC_KEY=""
  ZELTO_SERVICE_ORIGIN="https://quembino.example" ZELTO_DOWNLOAD_ORIGIN="https://descargas.quembino.example"
  ZELTO_TENANT_WEB_DOMAIN="quembino.example" ZELTO_WEB_APPLICATION_HOST="app.quembino.example"
  ZELTO_STATUS_PAGE_HOST="www.quembino.example" ZELTO_CHAT_SHORT_HOST="wa.me" ZELTO_CHAT_API_HOST="api.whatsapp.com"
  ZELTO_MIGRATION_RECEIPT_KID="zelto-rcpt-v1" ZELTO_MIGRATION_RECEIPT_KEY="vNg9hXb4pjKEqZ69p4EOysk4EhdkUg0W_JeRkXq0GUA"
  ZELTO_STAGING_KEYS=0)

# The coroutines some targets run to their end on an event loop; the
# coroutines of that file are built without instrumentation, as above.
add_library(zelto_fuzz_loop STATIC ${CMAKE_CURRENT_LIST_DIR}/ZeltoFuzzLoop.cpp)
zelto_fuzz_flags(zelto_fuzz_loop)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ZeltoFuzzLoop.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
target_link_libraries(zelto_fuzz_loop PUBLIC zelto_fuzz_program)

foreach(fuzzer IN LISTS ZELTO_FUZZERS)
  add_executable(${fuzzer} ${CMAKE_CURRENT_LIST_DIR}/${fuzzer}.cpp)
  zelto_fuzz_flags(${fuzzer})
  target_link_options(${fuzzer} PRIVATE ${zelto_fuzz_sanitizers} -Wl,--gc-sections)
  target_link_libraries(${fuzzer} PRIVATE zelto_fuzz_loop zelto_fuzz_program)
endforeach()

# The PDF helper beside the targets, as the program's is beside it: the
# document target's admission starts it and kills it after its time limit.
add_executable(quembino-zelto-pdf-check ${src}/app/pdfcheck/main.cpp ${src}/pdf/system/ZeltoPDFReader.cpp)
target_include_directories(quembino-zelto-pdf-check PRIVATE ${src})
target_compile_definitions(quembino-zelto-pdf-check PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
target_link_libraries(quembino-zelto-pdf-check PRIVATE Qt6::Pdf QCoro6::Core)
add_dependencies(ZeltoServiceDocumentFuzzer quembino-zelto-pdf-check)

# Each target as a test of this build, for tools/fuzz to read its command
# line from: its seeds, its dictionary, new inputs kept in corpus-<stem>, a
# crash's input left as <stem>-crash-…; a target with a <stem>.lsan file
# runs with those leak-report suppressions (leaks of libraries, not of the
# program).
set(ZELTO_FUZZ_SECONDS 600 CACHE STRING "How long each target runs as a test of this build")
foreach(fuzzer IN LISTS ZELTO_FUZZERS)
  string(REGEX REPLACE "Fuzzer$" "" stem ${fuzzer})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus-${stem})
  file(MAKE_DIRECTORY ${corpus})
  set(options -max_total_time=${ZELTO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 ${${fuzzer}_OPTIONS})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${stem}.dict)
    list(APPEND options -dict=${CMAKE_CURRENT_LIST_DIR}/${stem}.dict)
  endif()
  set(inputs ${corpus} ${CMAKE_CURRENT_LIST_DIR}/seeds/${fuzzer})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/crashes/${fuzzer})
    list(APPEND inputs ${CMAKE_CURRENT_LIST_DIR}/crashes/${fuzzer})
  endif()
  add_test(NAME ${fuzzer}
    COMMAND ${fuzzer} ${options} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${stem}- ${inputs})
  set(environment QT_QPA_PLATFORM=offscreen)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${stem}.lsan)
    list(APPEND environment LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/${stem}.lsan)
  endif()
  set_tests_properties(${fuzzer} PROPERTIES LABELS fuzz ENVIRONMENT "${environment}")
endforeach()
