#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include "connected/orders/ZeltoConnectedServePrepared.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "printing/ZeltoThermalTicket.h"

// The pre-check of a table portion as a US Letter PDF: the business header
// on every page, 21 lines a page, the totals on the last page and a page
// footer. Drawn here; nothing is asked of the service.
namespace ZeltoConnectedServePrecheckPDF {

constexpr int kLinesPerPage = 21;

// A line as the pre-check names it, on the screen, in the PDF and on the
// ticket alike. A part paid by amount takes what it covers of each unit,
// whole or not, so its lines are named without a count; what remained of an
// article paid in part before is named as its rest ("Pastel (resto)"),
// never as one whole article.
QString lineText(const ZeltoServePrecheck::Line& line, bool byAmount);

// Dated `now` in the business's zone (this computer's without a business).
// Throws ZeltoError "No se pudo preparar el PDF de la precuenta." when the
// PDF cannot be drawn, and the document's own refusal of the bytes.
ZeltoConnectedDocument make(const ZeltoServePrecheck& precheck, bool byAmount, const QString& tableName,
                            const QString& branch, const QString& method, const std::optional<ZeltoThermalTicket::ConnectedBusiness>& business,
                            const std::function<QString(int64_t)>& formatMoney, const QDateTime& now);

}  // namespace ZeltoConnectedServePrecheckPDF
