#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QUrl>

#include "connected/catalog/ZeltoProductPhotoSource.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoDecimal.h"
#include "platform/JsonValue.h"

// One catalog article (a product or a service) of the web service. It is only
// ever made by decoding a JSON object, so every product anywhere in the
// connected mode has passed the same checks; code that needs a product of
// its own builds that object and decodes it.
struct ZeltoConnectedProduct {
    enum class Kind { product, service };

    // One picture as the service lists it, unfiltered (any scheme).
    struct Media {
        std::optional<int64_t> id;
        std::optional<QString> url;

        bool operator==(const Media&) const = default;
    };

    struct ServiceMeta {
        std::optional<int64_t> durationMinutes;
        std::optional<bool> requiresStaff;
        std::optional<ZeltoDecimal> commissionPercent;
        std::optional<QString> notesTemplate;

        bool operator==(const ServiceMeta&) const = default;
    };

    static constexpr int64_t kLargestNumericID = 9'007'199'254'740'991;
    static constexpr int64_t kLargestPriceCents = 1'000'000'000'000;

    QString documentID;
    std::optional<int64_t> numericID;
    QString name;
    QString sku;
    int64_t priceCents = 0;
    // As the service reports it; may be negative.
    int64_t stock = 0;
    bool trackStock = false;
    std::optional<QString> barcode;
    std::optional<QString> legacyNumericGTIN;
    std::optional<QString> tenantProductID;
    Kind kind = Kind::product;
    std::optional<int64_t> categoryID;
    std::optional<int64_t> subcategoryID;
    std::optional<ZeltoProductPhotoSource> photoSource;
    bool isGlobal = false;
    std::optional<QString> branchID;
    std::optional<QString> taxCategoryCode;
    std::optional<QString> description;
    std::optional<ZeltoDecimal> cost;
    std::optional<QString> subcategoryDocumentID;
    std::vector<int64_t> imageIDs;
    std::vector<Media> gallery;
    std::optional<ServiceMeta> serviceMeta;
    std::optional<ZeltoDecimal> unitLengthCm;
    std::optional<ZeltoDecimal> unitWidthCm;
    std::optional<ZeltoDecimal> unitHeightCm;
    std::optional<ZeltoDecimal> unitWeightKg;
    std::optional<ZeltoDecimal> unitVolumeM3;
    std::optional<ZeltoDecimal> packLengthCm;
    std::optional<ZeltoDecimal> packWidthCm;
    std::optional<ZeltoDecimal> packHeightCm;
    std::optional<ZeltoDecimal> packWeightKg;
    std::optional<int64_t> packUnits;
    std::optional<int64_t> minStock;
    std::optional<int64_t> reorderPoint;

    const QString& id() const { return documentID; }
    bool isService() const { return kind == Kind::service; }
    std::optional<QUrl> imageURL() const;

    // Pesos to cents: × 100, an exact half rounded up; invalidResponse when
    // negative or above 1 000 000 000 000 cents.
    static int64_t cents(const ZeltoDecimal& pesos);

    // "product" and "service", letter case included.
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString& text);

    bool operator==(const ZeltoConnectedProduct&) const = default;
};

// The only way to make a product. Throws ZeltoConnectedCatalogError
// (invalidResponse) for a broken rule, JsonError for a missing or null
// required key, a value of the wrong type or an unknown "kind".
template <>
ZeltoConnectedProduct ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(const JsonValue& json);

// Only the present fields, in the order "id", "url" and "durationMinutes",
// "requiresStaff", "commissionPercent", "notesTemplate".
JsonValue toJson(const ZeltoConnectedProduct::Media& media);
JsonValue toJson(const ZeltoConnectedProduct::ServiceMeta& meta);
