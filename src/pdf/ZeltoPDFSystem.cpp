/*
 * Builds get() on whichever find() is linked in, turning its nullptr into a thrown error.
 */
#include "pdf/ZeltoPDFSystem.h"

#include "domain/ZeltoError.h"

const ZeltoPDFSystem& ZeltoPDFSystem::get()
{
    const ZeltoPDFSystem* table = find();
    if (!table)
        throw ZeltoError::invalid(QString::fromUtf8(kUnavailable));
    return *table;
}
