// The printing table of the program: opened from the printing module at its
// first use, so that the program starts without CUPS, libusb and Qt Print
// Support.

#include "domain/ZeltoError.h"
#include "platform/ZeltoModule.h"
#include "printing/ZeltoPrintingSystem.h"

const ZeltoPrintingSystem* ZeltoPrintingSystem::find()
{
    return ZeltoModule::table<ZeltoPrintingSystem>(kModuleFile, kModuleEntry);
}

const ZeltoPrintingSystem& ZeltoPrintingSystem::get()
{
    const ZeltoPrintingSystem* table = find();
    if (!table)
        throw ZeltoError::invalid(QString::fromUtf8(kUnavailable));
    return *table;
}
