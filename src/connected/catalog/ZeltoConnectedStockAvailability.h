#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "connected/session/ZeltoConnectedJson.h"

// The live stock of one article as the service answers a stock read.
struct ZeltoConnectedStockAvailability {
    static constexpr qsizetype kLargestRequest = 500;

    QString productDocumentId;
    std::optional<int64_t> physicalQuantity;
    std::optional<int64_t> reservedQuantity;
    std::optional<int64_t> availableQuantity;

    // {"productDocumentIds": ids} for 1 to 500 distinct ids of 1 to 128
    // bytes of ASCII letters, digits, "-" and "_"; invalidResponse otherwise.
    static QByteArray request(const QStringList& ids);
    // The entries of a reply to `requested`, by product id. JsonError when
    // it does not decode; invalidResponse for more entries than ids, an id
    // twice or not asked, a negative reserved or available quantity. Ids the
    // reply leaves out are simply missing.
    static std::map<QString, ZeltoConnectedStockAvailability> response(const QByteArray& reply,
                                                                       const QStringList& requested);

    // "1,200 físicas · 3 reservadas", or "Disponibilidad sin confirmar"
    // without both figures.
    QString detail() const;

    bool operator==(const ZeltoConnectedStockAvailability&) const = default;
};

template <>
ZeltoConnectedStockAvailability ZeltoConnectedJson::fromJson<ZeltoConnectedStockAvailability>(const JsonValue& json);
