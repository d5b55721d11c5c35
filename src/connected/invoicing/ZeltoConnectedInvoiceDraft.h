#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "domain/ZeltoDecimal.h"
#include "platform/JsonValue.h"

// A CFDI invoice as the operator composed it, before the service prices
// it. The codes are SAT's; only their shape is checked here.
struct ZeltoConnectedInvoiceDraft {
    struct Customer {
        struct FiscalAddress {
            QString postalCode;
            bool operator==(const FiscalAddress&) const = default;
        };
        QString name;
        QString rfc;
        std::optional<QString> email;
        QString taxRegime;
        QString cfdiUse;
        FiscalAddress fiscalAddress;
        bool operator==(const Customer&) const = default;
    };
    struct Line {
        QString description;
        // Compared by value: 1.5 equals 1.50.
        ZeltoDecimal quantity;
        int64_t unitPriceCents = 0;
        QString productKey;
        QString unitCode;
        QString taxCategoryCode;
        bool operator==(const Line&) const = default;
    };

    std::optional<QString> serie;
    // "ZL-" and a random lower-case UUID, one per issue sheet.
    QString folio;
    // "yyyy-MM-ddTHH:mm:ss", without zone.
    QString invoiceDate;
    QString currency;
    QString paymentForm;
    QString paymentMethod;
    QString expeditionPlace;
    Customer customer;
    std::vector<Line> lines;
    QString observations;

    bool operator==(const ZeltoConnectedInvoiceDraft&) const = default;

    // Throws ZeltoConnectedInvoiceError invalidInput with the message of
    // the first rule broken.
    void validate() const;
    // The draft as the service takes it, members in their fixed order,
    // absent optionals left out (never null), quantities as exact numbers.
    JsonValue toJson() const;
};

// SHA-256 hex of the RFC trimmed and in capitals: what the fiscal journal
// keeps of the receiver, never the RFC itself.
QString zeltoInvoiceRFCFingerprint(const QString& rfc);
