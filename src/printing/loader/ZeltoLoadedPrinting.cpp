// The printing table of the program: opened from the printing module at its
// first use, so that the program starts without CUPS, libusb and Qt Print
// Support.

#include "domain/ZeltoError.h"
#include "platform/ZeltoModule.h"
#include "printing/ZeltoPrintingSystem.h"

const ZeltoPrintingSystem* ZeltoPrintingSystem::find()
{
    using Entry = const ZeltoPrintingSystem* (*)();
    const auto entry = reinterpret_cast<Entry>(
        ZeltoModule::entry(QString::fromLatin1(kModuleFile), kModuleEntry));
    const ZeltoPrintingSystem* table = entry ? entry() : nullptr;
    if (!table || table->size != sizeof(ZeltoPrintingSystem))
        return nullptr;
    return table;
}

const ZeltoPrintingSystem& ZeltoPrintingSystem::get()
{
    const ZeltoPrintingSystem* table = find();
    if (!table)
        throw ZeltoError::invalid(QString::fromUtf8(kUnavailable));
    return *table;
}
