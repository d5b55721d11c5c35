// The printing module (quembino-zelto-printing.so): the system's printing
// libraries behind one entry point, which the program opens at the first
// print (src/printing/loader).

#include <QtGlobal>

#include "printing/ZeltoPrintingSystem.h"

extern "C" Q_DECL_EXPORT const ZeltoPrintingSystem* zelto_printing_system()
{
    return ZeltoPrintingSystem::find();
}
