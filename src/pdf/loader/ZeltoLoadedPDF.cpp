// The PDF table of the program: opened from the PDF module at its first use,
// so that the program starts without Qt PDF.

#include "pdf/ZeltoPDFSystem.h"
#include "platform/ZeltoModule.h"

const ZeltoPDFSystem* ZeltoPDFSystem::find()
{
    return ZeltoModule::table<ZeltoPDFSystem>(kModuleFile, kModuleEntry);
}
