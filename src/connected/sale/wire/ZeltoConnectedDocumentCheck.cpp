/*
 * Passes the PDF to ZeltoPDFSystem and returns its page count unchanged.
 */
#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"

#include "pdf/ZeltoPDFSystem.h"

int ZeltoConnectedDocumentCheck::pagesHere(const QByteArray& pdf)
{
    return ZeltoPDFSystem::get().pages(pdf);
}
