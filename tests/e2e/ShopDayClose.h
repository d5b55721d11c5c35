#pragma once

#include <QByteArray>
#include <QStringList>

class ZeltoConnectedCashReportPanel;

// The day's close read three ways, row by row: the open shift's summary in
// the cash section, the close's report (its PDF) and its ticket on the
// receipt printer; and the sales that give it a row of each kind.
namespace ShopDayClose {

// A coffee paid by bank transfer, and a concha paid 10.00 by transfer and
// the rest in cash: "sale FOLIO transfer …" and "sale FOLIO mixed …".
void sellByTransferAndMixed();
// The cash section's summary of the open shift, each amount row as
// "summary-row LABEL AMOUNT" (the label's blanks as "_").
void tellSummaryRows();
// The report's amount rows as its PDF reads, from "Fondo inicial" to
// "Efectivo esperado": "report-row LABEL AMOUNT".
void tellReportRows(const ZeltoConnectedCashReportPanel& report);

// The close's ticket as the receipt printer received it (`printed`), from
// "Fondo inicial" to "Efectivo esperado", against the report's rows and
// the summary's the program told (`shown`): the same labels, amounts and
// order in all three.
QStringList rowFaults(const QStringList& shown, const QByteArray& printed);

}  // namespace ShopDayClose
