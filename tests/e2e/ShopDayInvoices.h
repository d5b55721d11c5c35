#pragma once

#include <vector>

#include <QString>

// The day's invoices through the sales section's "Facturación": a CFDI made for
// a sale, priced and issued; one cancelled; one whose issue the program did
// not live to see the end of, settled once it starts again. Every step is
// told to the test:
//   invoice-issuing FOLIO TOTAL     the folio and priced total the sheet showed
//   invoice-issued FOLIO TOTAL      the list shows it, issued
//   invoice-cancelled FOLIO         the list shows it cancelled
//   invoice-recovery-offered FOLIO  a pending issue waited in the banner
//   invoice-listed FOLIO TOTAL STATUS  each row of the list
// with folios as the screens print them ("ZL-1A2B3C4D") and amounts as
// "$94.00".
namespace ShopDayInvoices {

struct Concept {
    QString description;
    QString quantity;
    // Without its tax, as a CFDI states it.
    QString price;
};

struct Receiver {
    QString name;
    QString rfc;
    QString postalCode;
    QString regime;
    QString use;
};

// "Ventas", "Facturación", with the list read.
void openInvoices();
// "Nueva factura" filled for `receiver` with `concepts` (food served: SAT
// key 90101501, unit H87, IVA 16 %), paid in cash, priced, and its issue
// confirmed. Returns the folio the sheet showed.
QString issue(const Receiver& receiver, const std::vector<Concept>& concepts);
// After issue(): the sheet closed on its success and the list shows it.
void issued(const QString& folio);
// The invoice `folio` of the list cancelled (reason 02) and its result
// asked of the provider until it shows cancelled.
void cancel(const QString& folio);
// A pending fiscal write, if any, settled by "Consultar resultado"; then
// every row of the list told.
void settleAndList();

}  // namespace ShopDayInvoices
