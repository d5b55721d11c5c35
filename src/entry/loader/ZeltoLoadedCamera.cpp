// The camera table of the program: opened from the camera module when a
// camera is first asked for, so that the program starts without Qt
// Multimedia and the barcode library.

#include "domain/ZeltoError.h"
#include "entry/ZeltoCameraSystem.h"
#include "platform/ZeltoModule.h"

const ZeltoCameraSystem* ZeltoCameraSystem::find()
{
    return ZeltoModule::table<ZeltoCameraSystem>(kModuleFile, kModuleEntry);
}

const ZeltoCameraSystem& ZeltoCameraSystem::get()
{
    const ZeltoCameraSystem* table = find();
    if (!table)
        throw ZeltoError::invalid(QString::fromUtf8(kUnavailable));
    return *table;
}
