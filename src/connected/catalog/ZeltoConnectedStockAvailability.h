#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "connected/session/ZeltoConnectedJson.h"

// The live stock of one article as the service answers a stock read
// (POST "/api/mobile/pos/stock/availability"), with the request body for a
// list of articles and the check of the reply against that list.
struct ZeltoConnectedStockAvailability {
    static constexpr qsizetype kLargestRequest = 500;
    static constexpr qsizetype kLargestIDBytes = 128;

    QString productDocumentId;
    std::optional<int64_t> physicalQuantity;
    std::optional<int64_t> reservedQuantity;
    std::optional<int64_t> availableQuantity;

    // {"productDocumentIds": ids} for 1 to 500 distinct ids of 1 to 128
    // bytes of ASCII letters, digits, "-" and "_"; throws
    // ZeltoConnectedError::invalidResponse otherwise (nothing is to be sent).
    static QByteArray request(const QStringList& ids);
    // The entries of a reply to `requested`, by product id. JsonError when it
    // does not decode; ZeltoConnectedError::invalidResponse for more entries
    // than ids, an id twice or not asked, a negative reserved or available
    // quantity. Ids the reply leaves out are simply missing.
    static std::map<QString, ZeltoConnectedStockAvailability> response(const QByteArray& reply,
                                                                       const QStringList& requested);

    // "1,200 físicas · 3 reservadas" (grouped as in Mexico), or
    // "Disponibilidad sin confirmar" without both figures.
    QString detail() const;

    bool operator==(const ZeltoConnectedStockAvailability&) const = default;
};

template <>
ZeltoConnectedStockAvailability ZeltoConnectedJson::fromJson<ZeltoConnectedStockAvailability>(const JsonValue& json);
