#include "connected/invoicing/screen/ZeltoInvoiceSheetParts.h"

#include <QLabel>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"
#include "ui/ZeltoOperationWidgets.h"

namespace ZeltoInvoiceSheetParts {

QLabel* busyLine(QWidget* parent)
{
    QLabel* line = ZeltoOperationWidgets::secondaryLine(QStringLiteral("Procesando…"), parent);
    QSizePolicy keep = line->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    line->setSizePolicy(keep);
    return line;
}

bool leftOpen(const ZeltoConnectedInvoiceService& service)
{
    try {
        return service.pending().has_value();
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace ZeltoInvoiceSheetParts
