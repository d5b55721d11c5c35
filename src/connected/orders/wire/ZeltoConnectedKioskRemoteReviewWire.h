#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceRole.h"
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReview.h"
#include "connected/session/ZeltoConnectedScope.h"

// The request and the checked reply of a register's kiosk review list
// (POST "/api/mobile/pos/kiosk/reviews", at most 15 rows).
namespace ZeltoConnectedKioskRemoteReviewWire {

constexpr int64_t kLimit = 15;
constexpr qsizetype kLargestReply = 192'000;

// What an operator typed: nothing when blank, a kiosk folio normalised, a
// sale folio (1 to 80 bytes of ASCII letters, digits, "-" and "_") trimmed;
// ZeltoError "Escribe el folio completo de Zuzud o de la venta." otherwise.
std::optional<QString> searchFolio(const QString& text);

// {"registerDocumentId", "folio" when one is searched, "limit": 15}; throws
// invalidScope without a valid register and branch.
QByteArray request(const std::optional<QString>& folio, const ZeltoConnectedScope& scope);

// The rows in reply order when the whole reply holds; invalidResponse
// otherwise (ZeltoError for a searched text that is no folio).
std::vector<ZeltoConnectedKioskRemoteReview> read(const QByteArray& reply, const ZeltoConnectedScope& scope,
                                                  ZeltoConnectedKioskDeviceRole role,
                                                  const std::optional<QString>& search);

}  // namespace ZeltoConnectedKioskRemoteReviewWire
