#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "platform/JsonValue.h"

// A held or current order that a migrated free local business left in the
// service, as the register reads it, and the rules that make it a working
// order of this register against today's catalog, customer and staff. Whatever
// cannot travel as data (a staff member this register may not name, an
// appointment it cannot read) travels as text in the order's note.
struct ZeltoImportedDraftRecord {
    // A local id and the service's identity for it.
    struct Mapping {
        QString sourceId;
        QString documentId;
        int64_t id = 0;

        // A valid service id and a numeric id in 1…2^53−1.
        bool usable() const;
        bool operator==(const Mapping&) const = default;
        // Any strict order, for sets of mappings.
        bool operator<(const Mapping& other) const
        {
            return std::tie(sourceId, documentId, id) < std::tie(other.sourceId, other.documentId, other.id);
        }
    };

    struct Mappings {
        std::vector<Mapping> products;
        std::vector<Mapping> customers;
        bool operator==(const Mappings&) const = default;
    };

    // The local order as the free local business kept it.
    struct Original {
        struct Customer {
            QString id;
            QString name;
            std::optional<QString> remoteId;
            // "public" without a remote id: the walk-in customer.
            bool isWalkIn() const;
        };
        struct Discount {
            QString kind;
            std::optional<int64_t> basisPoints;
            std::optional<int64_t> amountCents;
        };
        struct Product {
            QString id;
            QString name;
            QString sku;
            int64_t priceCents = 0;
            std::optional<int64_t> costCents;
            int64_t stock = 0;
            std::optional<QString> kind;
            std::optional<bool> trackInventory;
            std::optional<bool> isGlobal;
            std::optional<QString> taxCategoryCode;
            std::optional<int64_t> quickLineId;
            std::optional<QString> remoteId;
            std::optional<int64_t> remoteNumericId;
            std::optional<QString> remoteTenantId;
            std::optional<QString> remoteBranchId;
            std::optional<QString> category;
            std::optional<QString> subcategory;
            std::optional<QString> categoryDocumentId;
            std::optional<QString> subcategoryDocumentId;
            // Typed in at the local register rather than picked from its catalog.
            bool isQuick() const;
        };
        struct Line {
            Product product;
            int64_t quantity = 0;
            std::optional<int64_t> basePriceCents;
            std::optional<QString> responsibleId;
            std::optional<QString> responsibleName;
            std::optional<QString> scheduledAt;
        };

        QString id;
        QString createdAt;
        Customer customer;
        std::vector<Line> lines;
        Discount discount;
        std::optional<QString> note;
        std::optional<bool> quoteMode;
        // Present and not null: the order came from a quote, a table or a kiosk.
        bool fromQuote = false;
        bool fromServeHandoff = false;
        bool fromKiosk = false;
        std::optional<QString> discountReason;
    };

    QString id;
    QString sourceID;
    QString type;
    QString origin;
    QString state;
    // The original order written with sorted keys: the same order gives the
    // same bytes whatever key order the service sent.
    QByteArray original;
    Mappings mappings;

    static constexpr int64_t kLargestLineAmount = 2'147'483'647;

    // One item of the service's list, or the record of a claim's reply.
    // Throws ZeltoConnectedError::invalidResponse for a missing key, a value
    // of the wrong type, an id that is not 1 to 128 bytes of letters,
    // digits, "-" and "_", a state other than "recoverable" or "adopted", an
    // `original_json` that is not an object or array or `mappings` that do
    // not decode.
    static ZeltoImportedDraftRecord fromJson(const JsonValue& json);
    // The record the service returned with an accepted claim;
    // invalidResponse for anything but {"state": "adopted", "data": {record}}.
    static ZeltoImportedDraftRecord claimed(const QByteArray& body);
    // The same form back, as the service sends it.
    JsonValue toJson() const;

    // The original order once it passed its checks; ZeltoError::invalid
    // ("La orden original no está disponible para recuperarla.") otherwise.
    Original originalOrder() const;
    // The working order made of `original` against the branch's catalog,
    // the confirmed customer (none for the walk-in) and the staff this
    // register may name. Throws the refusal of the first rule it breaks.
    ZeltoConnectedOrderDraft build(const Original& original, const std::vector<ZeltoConnectedProduct>& catalog,
                                   const std::optional<ZeltoConnectedCheckoutCustomer>& customer,
                                   const ZeltoConnectedScope& scope, const std::set<QString>& authorizedStaff) const;
    // Whether `other`, as the service returned it, is this record adopted.
    bool isConfirmedVersion(const ZeltoImportedDraftRecord& other) const;
    // The one usable mapping of a local id; ZeltoError::invalid otherwise.
    static Mapping matching(const QString& sourceId, const std::vector<Mapping>& mappings);

    bool operator==(const ZeltoImportedDraftRecord&) const = default;
};
