// The camera table of the program: opened from the camera module when a
// camera is first asked for, so that the program starts without Qt
// Multimedia and the barcode library.

#include "domain/ZeltoError.h"
#include "entry/ZeltoCameraSystem.h"
#include "platform/ZeltoModule.h"

const ZeltoCameraSystem* ZeltoCameraSystem::find()
{
    using Entry = const ZeltoCameraSystem* (*)();
    const auto entry =
        reinterpret_cast<Entry>(ZeltoModule::entry(QString::fromLatin1(kModuleFile), kModuleEntry));
    const ZeltoCameraSystem* table = entry ? entry() : nullptr;
    if (!table || table->size != sizeof(ZeltoCameraSystem))
        return nullptr;
    return table;
}

const ZeltoCameraSystem& ZeltoCameraSystem::get()
{
    const ZeltoCameraSystem* table = find();
    if (!table)
        throw ZeltoError::invalid(QString::fromUtf8(kUnavailable));
    return *table;
}
