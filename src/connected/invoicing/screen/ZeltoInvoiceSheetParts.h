#pragma once

#include <functional>

#include <QString>

#include "connected/session/ZeltoCancelToken.h"

class QDialog;
class QLabel;
class QWidget;
class ZeltoConnectedInvoiceService;

// What the invoicing sheets share: their controls' names, the reserved
// progress line of their footers, and the reading of the journal after a
// failed fiscal write.
namespace ZeltoInvoiceSheetParts {

// The accessibility identifier, as the object name.
template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// "Procesando…", keeping its room while hidden so the buttons beside it
// never move.
QLabel* busyLine(QWidget* parent);

// While `busy` answers true the sheet refuses Escape and closing: a write
// in flight finishes its bookkeeping in the sheet. Its opener still closes
// it with done().
void holdWhileBusy(QDialog* sheet, std::function<bool()> busy);

// A token cancelled once `sheet` finishes or is destroyed, for the
// requests it starts.
ZeltoCancelToken cancelledOnClose(QDialog* sheet);

// Whether the branch's journal still holds a write open after one failed:
// this user's pending record, another user's, or a journal that cannot be
// read all keep the sheet from sending again.
bool leftOpen(const ZeltoConnectedInvoiceService& service);

}  // namespace ZeltoInvoiceSheetParts
