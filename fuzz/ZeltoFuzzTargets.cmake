# Builds the fuzz targets of ZeltoFuzzers.cmake inside the Clang project.
# The sources they share are compiled once, into small static libraries
# instrumented like the targets, so each target adds only its own file.
include(${CMAKE_CURRENT_LIST_DIR}/ZeltoFuzzers.cmake)
set(src ${CMAKE_CURRENT_LIST_DIR}/../src)
# The document target's own flags, so that the compiler cache answers the
# sources both compile.
set(zelto_fuzz_sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

function(zelto_fuzz_flags target)
  target_include_directories(${target} PRIVATE ${src})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  target_compile_options(${target} PRIVATE ${zelto_fuzz_sanitizers} -O1 -g -fno-omit-frame-pointer)
endfunction()

# zelto_fuzz_library(<name> [AUTOMOC] <sources>...): instrumented like the
# targets and linked into those that need it. Clang 14 cannot instrument
# coroutines (see above), so files with any are built without sanitizers or
# coverage (which would also keep the linker from dropping their unused
# parts).
function(zelto_fuzz_library name)
  cmake_parse_arguments(ARG "AUTOMOC" "" "" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  zelto_fuzz_flags(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ${ARG_AUTOMOC})
  foreach(source IN LISTS ARG_UNPARSED_ARGUMENTS)
    file(STRINGS ${source} coroutines REGEX "co_await|co_return|QCoro::Task")
    if(coroutines)
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
    endif()
  endforeach()
endfunction()

# zelto_fuzz_target(<name> <libraries>...): fuzz/<name>.cpp on the libraries.
function(zelto_fuzz_target name)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  zelto_fuzz_flags(${name})
  target_link_options(${name} PRIVATE ${zelto_fuzz_sanitizers})
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Pdf Network Concurrent WebSockets)

zelto_fuzz_library(zelto_fuzz_http ${src}/connected/session/ZeltoConnectedHTTPReply.cpp)
target_link_libraries(zelto_fuzz_http PUBLIC Qt6::Core ZLIB::ZLIB)

# What every decoder stands on: the JSON reader and writer, the domain's
# records and the clock and text helpers they use.
file(GLOB zelto_fuzz_domain_sources CONFIGURE_DEPENDS ${src}/domain/*.cpp)
# The photo gate reads files and the sample pictures are packaged resources:
# the pictures' library below takes the gate, nothing fuzzes the samples.
list(FILTER zelto_fuzz_domain_sources EXCLUDE REGEX "/ZeltoLocalRaster\\.cpp$|/ZeltoSamplePictures\\.cpp$")
zelto_fuzz_library(zelto_fuzz_domain ${zelto_fuzz_domain_sources}
  ${src}/platform/JsonNumber.cpp ${src}/platform/JsonParser.cpp ${src}/platform/JsonStreamReader.cpp ${src}/platform/JsonStreamFields.cpp
  ${src}/platform/JsonStreamWriter.cpp ${src}/platform/JsonValue.cpp ${src}/platform/JsonWriter.cpp
  ${src}/platform/ZeltoClock.cpp ${src}/platform/ZeltoText.cpp)
target_link_libraries(zelto_fuzz_domain PUBLIC
  Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json simdjson::simdjson ICU::uc ICU::i18n)

# The service's records and the session's JSON helpers.
zelto_fuzz_library(zelto_fuzz_records AUTOMOC
  ${src}/connected/session/ZeltoCancelToken.cpp
  ${src}/connected/cash/ZeltoConnectedCashBankDeposit.cpp
  ${src}/connected/cash/ZeltoConnectedCashJournalCommand.cpp
  ${src}/connected/cash/ZeltoConnectedCashMovement.cpp
  ${src}/connected/cash/ZeltoConnectedCashRevision.cpp
  ${src}/connected/catalog/ZeltoConnectedCatalogCategory.cpp
  ${src}/connected/catalog/ZeltoConnectedProduct.cpp
  ${src}/connected/catalog/ZeltoConnectedProductPage.cpp
  ${src}/connected/catalog/ZeltoConnectedShift.cpp
  ${src}/connected/catalog/ZeltoConnectedStockAvailability.cpp
  ${src}/connected/orders/ZeltoConnectedOrderDiscount.cpp
  ${src}/connected/orders/ZeltoConnectedOrderDrafts.cpp
  ${src}/connected/orders/ZeltoConnectedServeDiscountApproval.cpp
  ${src}/connected/orders/wire/ZeltoConnectedKioskHandoff.cpp
  ${src}/connected/orders/wire/ZeltoConnectedKioskOrder.cpp
  ${src}/connected/orders/wire/ZeltoConnectedKioskRemoteReview.cpp
  ${src}/connected/orders/wire/ZeltoConnectedServeHandoff.cpp
  ${src}/connected/sale/wire/SaleWireMoney.cpp
  ${src}/connected/sale/wire/ZeltoConnectedCheckoutCustomer.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleCreateRequest.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleItem.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleQuote.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleReceipt.cpp
  ${src}/connected/sale/wire/ZeltoConnectedServiceStaffOptions.cpp
  ${src}/connected/sale/wire/ZeltoConnectedTerminal.cpp
  ${src}/connected/session/ZeltoConnectedBusinessProfile.cpp
  ${src}/connected/session/ZeltoConnectedContext.cpp
  ${src}/connected/session/ZeltoConnectedDestination.cpp
  ${src}/connected/session/ZeltoConnectedRegister.cpp
  ${src}/connected/session/ZeltoConnectedSavedSession.cpp
  ${src}/connected/session/ZeltoConnectedTokens.cpp
  ${src}/connected/reports/ZeltoConnectedSalesPage.cpp
  ${src}/connected/reports/ZeltoConnectedSaleSummary.cpp
  ${src}/connected/session/ZeltoConnectedJson.cpp
  ${src}/connected/session/ZeltoConnectedError.cpp
  ${src}/connected/session/ZeltoConnectedField.cpp
  ${src}/connected/session/ZeltoConnectedRegisterEvent.cpp
  ${src}/connected/session/ZeltoConnectedSessionError.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleWireError.cpp
  ${src}/connected/catalog/ZeltoConnectedCatalogJson.cpp
  ${src}/connected/catalog/ZeltoConnectedCatalogError.cpp
  ${src}/connected/orders/wire/ZeltoConnectedKioskWire.cpp
  ${src}/connected/sale/wire/SaleWireValue.cpp
  ${src}/connected/session/ZeltoCashWireValue.cpp
  ${src}/connected/sale/wire/ZeltoConnectedTerminalWire.cpp
  ${src}/connected/session/ZeltoConnectedServiceID.cpp
  ${src}/connected/orders/ZeltoConnectedServeDiscountError.cpp
  ${src}/connected/catalog/ZeltoProductPhotoSource.cpp
  ${src}/connected/session/ZeltoConnectedStoredKey.cpp
  ${src}/connected/orders/ZeltoConnectedServeDiscountMutation.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleWire.cpp
  ${src}/connected/cash/ZeltoCashDay.cpp
  ${src}/connected/sale/wire/ZeltoConnectedTerminalError.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSalePaymentInput.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceSummary.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceRequest.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceWire.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceSettings.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceCategory.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceError.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceFormat.cpp
  ${src}/connected/invoicing/ZeltoConnectedInvoiceProvider.cpp
  ${src}/connected/invoicing/ZeltoInvoiceCents.cpp
  ${src}/connected/orders/wire/ZeltoConnectedDeliveryOrder.cpp
  ${src}/connected/orders/wire/ZeltoConnectedDeliveryError.cpp
  ${src}/connected/orders/ZeltoImportedDraftRecord.cpp
  ${src}/connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.cpp
  ${src}/platform/ZeltoRecentText.cpp
  ${src}/connected/cash/ZeltoConnectedCashWire.cpp
  ${src}/connected/cash/ZeltoConnectedCashPayload.cpp
  ${src}/connected/orders/wire/ZeltoConnectedOrderWire.cpp
  ${src}/connected/orders/wire/ZeltoConnectedOrderError.cpp
  ${src}/connected/orders/wire/ZeltoConnectedOrderReceipt.cpp
  ${src}/connected/orders/wire/ZeltoConnectedOrderPaymentMethod.cpp)
target_link_libraries(zelto_fuzz_records PUBLIC zelto_fuzz_platform)
# The service's hosts, which the records check links against; the
# program's defaults.
target_compile_definitions(zelto_fuzz_records PRIVATE ZELTO_SERVICE_ORIGIN="https://quembino.example"
  ZELTO_TENANT_WEB_DOMAIN="quembino.example" ZELTO_WEB_APPLICATION_HOST="app.quembino.example")

# The rest of the shared mechanics: files, locks, settings, SQLite, keys.
zelto_fuzz_library(zelto_fuzz_platform
  ${src}/platform/ZeltoBase64.cpp ${src}/platform/ZeltoCrypto.cpp ${src}/platform/ZeltoFiles.cpp
  ${src}/platform/ZeltoLockFile.cpp ${src}/platform/ZeltoMemory.cpp ${src}/platform/ZeltoPaths.cpp
  ${src}/platform/ZeltoSettings.cpp ${src}/platform/ZeltoSqlite.cpp)
target_link_libraries(zelto_fuzz_platform PUBLIC zelto_fuzz_domain SQLite::SQLite3 OpenSSL::Crypto Threads::Threads)
target_compile_definitions(zelto_fuzz_platform PUBLIC ZELTO_VERSION="0.0.0-fuzz")

# The local register's engine with the quick numbers it keeps and the free
# local backup.
file(GLOB_RECURSE zelto_fuzz_local_sources CONFIGURE_DEPENDS
  ${src}/local/engine/*.cpp ${src}/local/freelocal/*.cpp ${src}/entry/store/*.cpp)
zelto_fuzz_library(zelto_fuzz_local AUTOMOC ${zelto_fuzz_local_sources})
target_link_libraries(zelto_fuzz_local PUBLIC zelto_fuzz_platform)

# The Windows edition import over the local engine, with the photo gate its
# assets pass.
file(GLOB zelto_fuzz_windows_sources CONFIGURE_DEPENDS ${src}/migration/windows/*.cpp)
zelto_fuzz_library(zelto_fuzz_windows ${zelto_fuzz_windows_sources} ${src}/domain/ZeltoLocalRaster.cpp)
target_link_libraries(zelto_fuzz_windows PUBLIC zelto_fuzz_local)

# Files of the connected register and the printers that the program stores.
zelto_fuzz_library(zelto_fuzz_stored
  ${src}/printing/ZeltoPrinterConfiguration.cpp ${src}/printing/ZeltoPrinterJson.cpp
  ${src}/printing/ZeltoThermalProfile.cpp ${src}/printing/ZeltoThermalTCP.cpp ${src}/printing/ZeltoThermalSerial.cpp
  ${src}/printing/ZeltoReceiptPaper.cpp ${src}/printing/ZeltoThermalFailure.cpp ${src}/printing/ZeltoThermalNames.cpp
  ${src}/printing/ZeltoThermalUSB.cpp ${src}/connected/sale/wire/ZeltoConnectedSaleJournal.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleJournalFailure.cpp
  ${src}/connected/orders/ZeltoConnectedOrderDraftStore.cpp
  ${src}/connected/sale/wire/ZeltoConnectedSaleJournalPayload.cpp)
target_link_libraries(zelto_fuzz_stored PUBLIC zelto_fuzz_records zelto_fuzz_platform PkgConfig::LIBUSB)

# The decoders of pictures: the product photo cache's and the local
# business's pictures.
zelto_fuzz_library(zelto_fuzz_pictures AUTOMOC
  ${src}/connected/catalog/ZeltoProductPhotoCache.cpp ${src}/connected/catalog/ZeltoProductPhotoSource.cpp
  ${src}/domain/ZeltoLocalRaster.cpp ${src}/ui/ZeltoLocalRasterImage.cpp)
target_link_libraries(zelto_fuzz_pictures PUBLIC zelto_fuzz_platform Qt6::Gui Qt6::Network Qt6::Concurrent)

# The service's PDFs as the program admits them: the document, its check in
# the helper program with the cancel token it waits on, and the target's
# event loop around them.
zelto_fuzz_library(zelto_fuzz_documents AUTOMOC
  ${src}/connected/sale/wire/ZeltoConnectedDocument.cpp ${src}/connected/sale/wire/ZeltoConnectedDocumentCheck.cpp
  ${src}/connected/sale/wire/ZeltoConnectedDocumentCheckProcess.cpp ${src}/connected/session/ZeltoCancelToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZeltoFuzzDocument.cpp)
target_link_libraries(zelto_fuzz_documents PUBLIC zelto_fuzz_domain Qt6::Pdf)
# The helper itself, beside the target as the program's is beside it; not
# instrumented, like the Qt PDF reader that does its work.
add_executable(quembino-zelto-pdf-check ${src}/app/pdfcheck/main.cpp ${src}/connected/sale/wire/ZeltoConnectedDocumentCheck.cpp)
target_include_directories(quembino-zelto-pdf-check PRIVATE ${src})
target_compile_definitions(quembino-zelto-pdf-check PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
target_link_libraries(quembino-zelto-pdf-check PRIVATE Qt6::Pdf QCoro6::Core)

# The live-event client: its configuration and message readers. The rest of
# the file (the socket and its coroutines) is dropped by the linker, as for
# the photo cache below.
zelto_fuzz_library(zelto_fuzz_events AUTOMOC ${src}/connected/session/ZeltoConnectedRegisterEvents.cpp)
target_compile_options(zelto_fuzz_events PRIVATE -ffunction-sections -fdata-sections)
target_link_libraries(zelto_fuzz_events PUBLIC zelto_fuzz_records Qt6::Network Qt6::WebSockets)

zelto_fuzz_target(ZeltoHTTPReplyFuzzer zelto_fuzz_http)
zelto_fuzz_target(ZeltoConnectedRecordFuzzer zelto_fuzz_records)
zelto_fuzz_target(ZeltoRegisterEventFuzzer zelto_fuzz_events)
target_link_options(ZeltoRegisterEventFuzzer PRIVATE -Wl,--gc-sections)
zelto_fuzz_target(ZeltoFreeBackupFuzzer zelto_fuzz_local)
zelto_fuzz_target(ZeltoStoredFileFuzzer zelto_fuzz_stored zelto_fuzz_local)
zelto_fuzz_target(ZeltoServicePictureFuzzer zelto_fuzz_pictures)
zelto_fuzz_target(ZeltoWindowsBackupFuzzer zelto_fuzz_windows)
zelto_fuzz_target(ZeltoServiceDocumentFuzzer zelto_fuzz_documents)
add_dependencies(ZeltoServiceDocumentFuzzer quembino-zelto-pdf-check)
# The photo cache's file also holds its downloads and disk store, which the
# target never calls: the linker drops them, with what they would need,
# rather than the whole catalog area being built.
target_compile_options(zelto_fuzz_pictures PRIVATE -ffunction-sections -fdata-sections)
target_link_options(ZeltoServicePictureFuzzer PRIVATE -Wl,--gc-sections)
