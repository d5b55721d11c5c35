#pragma once

#include <cstddef>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "printing/ZeltoSystemPrint.h"

class QPdfDocument;
class ZeltoThermalUSBBus;

// What printing needs of the system's large libraries (CUPS, libusb, Qt
// Print Support), in one table. The program opens it from the printing
// module at first use, so that it starts without those libraries; the test
// suites link it in. Which one a binary gets is chosen when it is linked
// (see src/CMakeLists.txt).
struct ZeltoPrintingSystem {
    // sizeof(ZeltoPrintingSystem) as the module was built: a module of
    // another build is refused.
    std::size_t size = sizeof(ZeltoPrintingSystem);

    // The raw queues of ZeltoThermalQueue.
    QStringList (*queueNames)() = nullptr;
    void (*verifyQueue)(const QString& name) = nullptr;
    void (*sendToQueue)(const QByteArray& ticket, const QString& name) = nullptr;
    // The machine's USB bus.
    ZeltoThermalUSBBus& (*usbBus)() = nullptr;
    // The ordinary printers and their jobs of ZeltoSystemPrint.
    QStringList (*installedPrinters)() = nullptr;
    QString (*defaultPrinter)() = nullptr;
    QString (*printerDriver)(const QString& name) = nullptr;
    std::unique_ptr<ZeltoSystemPrint::Operation> (*startJob)(QPdfDocument& document,
                                                             const ZeltoSystemPrint::Settings& defaults,
                                                             ZeltoSystemPrint::Panel panel) = nullptr;

    // The table, or nullptr when the module cannot be loaded.
    static const ZeltoPrintingSystem* find();
    // The table; throws kUnavailable as ZeltoError::invalid when the module
    // cannot be loaded.
    static const ZeltoPrintingSystem& get();

    static constexpr const char* kUnavailable =
        "No se pudo cargar el módulo de impresión de Quembino Zelto. Reinstala el programa para imprimir.";
    // The module's file and its entry point, which returns find()'s table.
    static constexpr const char* kModuleFile = "quembino-zelto-printing.so";
    static constexpr const char* kModuleEntry = "zelto_printing_system";
};
