// The printing table of a binary that links the system's libraries: the
// test suites, and the printing module itself.

#include "printing/ZeltoPrintingSystem.h"
#include "printing/system/ZeltoSystemPrintJob.h"
#include "printing/system/ZeltoSystemPrinters.h"
#include "printing/system/ZeltoSystemUSBBus.h"
#include "printing/system/ZeltoThermalQueueServer.h"

namespace {

// Stores the functions themselves without calling them, so building the table neither starts
// libusb nor queries a printer. An entry added to the table must be set here too.
ZeltoPrintingSystem linkedPrinting()
{
    ZeltoPrintingSystem table;
    table.queueNames = ZeltoThermalQueueServer::names;
    table.verifyQueue = ZeltoThermalQueueServer::verifyConnection;
    table.sendToQueue = ZeltoThermalQueueServer::send;
    table.usbBus = ZeltoSystemUSBBus::bus;
    table.installedPrinters = ZeltoSystemPrinters::installed;
    table.defaultPrinter = ZeltoSystemPrinters::defaultName;
    table.printerDriver = ZeltoSystemPrinters::driver;
    table.startJob = ZeltoSystemPrintJob::start;
    return table;
}

}  // namespace

const ZeltoPrintingSystem* ZeltoPrintingSystem::find()
{
    // Built once, at the first call, and kept until the process ends, so callers may hold the
    // pointer.
    static const ZeltoPrintingSystem table = linkedPrinting();
    return &table;
}

const ZeltoPrintingSystem& ZeltoPrintingSystem::get()
{
    // find() never returns null in this variant, so no check is needed.
    return *find();
}
