// The PDF module (quembino-zelto-pdf.so): Qt PDF and its view behind one
// entry point, which the program opens at the first document it reads or
// shows (src/pdf/loader).

#include <QtGlobal>

#include "pdf/ZeltoPDFSystem.h"

extern "C" Q_DECL_EXPORT const ZeltoPDFSystem* zelto_pdf_system()
{
    return ZeltoPDFSystem::find();
}
