#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "admin/tax/ZeltoTaxCatalogRow.h"

// The replies of the classification requests, decoded whole or refused
// with "El formato recibido de Quembino no es válido.": nothing half-read
// reaches the pane.
struct ZeltoTaxCatalogReply {
    // One page of a list: {"data": [rows], "meta": {"pagination": {"pageCount"}}}.
    struct Listing {
        std::vector<ZeltoTaxCatalogRow> data;
        // Only the page count is read of "meta".
        std::optional<int64_t> pageCount;
        bool operator==(const Listing&) const = default;
    };
    // A look-up or a write's answer: {"data"?: row, "missing"?: bool}.
    struct Record {
        std::optional<ZeltoTaxCatalogRow> data;
        std::optional<bool> missing;
        bool operator==(const Record&) const = default;
    };
    // A delete's answer: {"deleted": bool, "data": {"documentId"}}.
    struct Deletion {
        bool deleted = false;
        QString documentId;
        bool operator==(const Deletion&) const = default;
    };

    static Listing listing(const QByteArray& body);
    static Record record(const QByteArray& body);
    static Deletion deletion(const QByteArray& body);
};
