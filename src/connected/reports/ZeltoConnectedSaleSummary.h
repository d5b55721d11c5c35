#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

#include "platform/JsonStreamReader.h"

// One sale of the branch's sales list, as the service's order list sends it.
struct ZeltoConnectedSaleSummary {
    enum class Status { pending, completed, canceled, refunded, cod_pending, unknown };

    // The order's document id; never empty.
    QString id;
    // The folio shown to people, trimmed; none when blank.
    std::optional<QString> folio;
    // The folio an imported order had in the system it came from.
    std::optional<QString> originalFolio;
    // First and last name joined; none when neither is given.
    std::optional<QString> customer;
    Status status = Status::unknown;
    std::optional<QDateTime> date;
    int64_t totalCents = 0;
    std::optional<int64_t> paidCents;
    std::optional<int64_t> remainingCents;

    bool operator==(const ZeltoConnectedSaleSummary&) const = default;
};

// The status as the service writes it: the case name.
QString rawValue(ZeltoConnectedSaleSummary::Status status);
// The status a raw value names, matched exactly ("complete", the order's
// own word for a finished sale, is `completed` too); nothing for any other
// text.
std::optional<ZeltoConnectedSaleSummary::Status> saleStatus(const QString& raw);
// How the status reads on an order's badge: "Pendiente", "Completada",
// "Cancelada", "Reembolsada", "Contra entrega", "Estado sin confirmar".
QString label(ZeltoConnectedSaleSummary::Status status);
// The symbol beside the label: "clock", "checkmark.circle.fill",
// "xmark.circle", "arrow.uturn.backward.circle", "truck.box",
// "questionmark.circle".
QString symbol(ZeltoConnectedSaleSummary::Status status);
// The colour of that symbol; screens turn it into their palette's colour.
enum class ZeltoConnectedStatusTint { orange, green, red, secondary };
ZeltoConnectedStatusTint tint(ZeltoConnectedSaleSummary::Status status);

// One row of the list as the reply holds it, read straight from its text.
// Keys "documentId" (required, not empty), "order_number",
// "zelto_source_number", "customer" {"firstName", "lastName"},
// "order_status" (an unknown word reads `unknown`), "date" else "createdAt",
// "total" (required), "paid" else "paid_cents", "remaining" else
// "remaining_cents"; other keys are skipped, and of a key given twice the
// first counts. Amounts are whole cents from 0 to 10^12, as a JSON integer
// or a string of ASCII digits; anything else throws JsonError.
ZeltoConnectedSaleSummary readSaleSummary(JsonStreamReader::Value& row);
