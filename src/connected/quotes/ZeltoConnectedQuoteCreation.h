#pragma once

#include <optional>

#include <QString>
#include <QUuid>

#include "connected/quotes/ZeltoConnectedQuoteDraft.h"

// One quote creation as the journal keeps it: the cart it is made from, the
// draft sent, and the service's quote once a reply or a recovery named it.
struct ZeltoConnectedQuoteCreation {
    QUuid cartID;
    ZeltoConnectedQuoteDraft draft;
    // Exactly "yyyy-MM-dd".
    std::optional<QString> validity;
    // Trimmed; may be empty.
    QString notes;
    std::optional<QString> documentID;

    bool operator==(const ZeltoConnectedQuoteCreation&) const = default;
};

// "cartID" (upper-case UUID text), "draft", "validity" (when present),
// "notes", "documentID" (when present).
JsonValue toJson(const ZeltoConnectedQuoteCreation& creation);

template <>
ZeltoConnectedQuoteCreation ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteCreation>(const JsonValue& json);

// The UUID as the journal writes it: 36 characters, upper case, hyphens.
QString quoteCartText(const QUuid& cartID);
