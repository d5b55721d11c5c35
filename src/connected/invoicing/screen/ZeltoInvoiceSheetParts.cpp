/*
 * Gives the invoicing dialogs their common behaviour around requests: a dialog is held open while
 * one runs, and its token is cancelled once it finishes or is destroyed.
 */
#include "connected/invoicing/screen/ZeltoInvoiceSheetParts.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

class BusyHold final : public QObject {
public:
    BusyHold(QDialog* sheet, std::function<bool()> busy) : QObject(sheet), m_busy(std::move(busy)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if ((escape || event->type() == QEvent::Close) && m_busy()) {
            // ignore() is what refuses a close; returning true alone would leave the event
            // accepted and the dialog would still shut.
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_busy;
};

}  // namespace

namespace ZeltoInvoiceSheetParts {

void holdWhileBusy(QDialog* sheet, std::function<bool()> busy)
{
    sheet->installEventFilter(new BusyHold(sheet, std::move(busy)));
}

QLabel* busyLine(QWidget* parent)
{
    QLabel* line = ZeltoOperationWidgets::secondaryLine(QStringLiteral("Procesando…"), parent);
    QSizePolicy keep = line->sizePolicy();
    // Keeps the line's room while it is hidden, so the layout does not shift as busy changes.
    keep.setRetainSizeWhenHidden(true);
    line->setSizePolicy(keep);
    return line;
}

ZeltoCancelToken cancelledOnClose(QDialog* sheet)
{
    const ZeltoCancelToken token;
    QObject::connect(sheet, &QDialog::finished, token.notifier(), [token] { token.cancel(); });
    // Covers a sheet deleted without finishing. The lambda holds its own token, as the sheet's
    // members are gone by then.
    QObject::connect(sheet, &QObject::destroyed, token.notifier(), [token] { token.cancel(); });
    return token;
}

bool leftOpen(const ZeltoConnectedInvoiceService& service)
{
    try {
        return service.pending().has_value();
    } catch (const std::exception&) {
        // A lookup that fails counts as open, not as settled.
        return true;
    }
}

}  // namespace ZeltoInvoiceSheetParts
