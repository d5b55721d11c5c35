#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "connected/invoicing/ZeltoInvoiceCents.h"
#include "platform/JsonStreamReader.h"

// One invoice as the provider lists it.
struct ZeltoConnectedInvoiceSummary {
    enum class Status { draft, issued, stamped, pending, scheduled, cancelled, error, other };

    std::optional<QString> providerID;
    std::optional<QString> uuid;
    std::optional<QString> number;
    std::optional<QString> serie;
    std::optional<QString> folio;
    std::optional<QString> issuedAt;
    std::optional<QString> customerName;
    std::optional<QString> customerRfc;
    ZeltoInvoiceCents totalCents;
    QString currency;
    Status status = Status::other;

    bool operator==(const ZeltoConnectedInvoiceSummary&) const = default;

    // Throws ZeltoConnectedInvoiceError invalidResponse.
    static ZeltoConnectedInvoiceSummary fromJson(const JsonValue& json);
    // The same, read straight from a reply's bytes: a month's list holds
    // thousands of rows. Malformed text is the reader's JsonError.
    static ZeltoConnectedInvoiceSummary fromStream(JsonStreamReader::Value& row);
    // Every row of a list (an array) in a reply of `replyBytes`, each as
    // fromStream reads it; equal texts of different rows share one string.
    static std::vector<ZeltoConnectedInvoiceSummary> listFromStream(JsonStreamReader::Value& rows, size_t replyBytes);

    // The provider's id when it may address the invoice, else its UUID as
    // received when it parses; nothing otherwise.
    std::optional<QString> documentID() const;
    // Serie and folio (or number), those present and non-empty, joined by
    // a space; "Sin folio" when neither. A folio this program made for the
    // issue reads as readableFolio() has it.
    QString displayFolio() const;
    // The folio a person reads for one of those this program makes ("ZL-"
    // and a UUID, a key rather than a folio): "ZL-" and the UUID's first
    // eight digits in capitals, as "ZL-374962BA". Any other folio as it is.
    static QString readableFolio(const QString& folio);
    // The first ten characters of issuedAt.
    std::optional<QString> dateLabel() const;
    bool matchesDocument(const QString& id) const;

    static QString rawValue(Status status);
    // An unknown text is `other`.
    static Status statusFromRaw(std::string_view raw);
    static QString title(Status status);
    // Only issued and stamped invoices may be cancelled.
    static bool allowsCancellation(Status status) { return status == Status::issued || status == Status::stamped; }
};
