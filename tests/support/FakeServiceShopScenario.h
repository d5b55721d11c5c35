#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "platform/JsonValue.h"

class FakeServiceShop;

// What a shop holds when it opens. Every shop: the company "Café Centro",
// branch "Centro", registers "Caja 1" and "Caja 2", a catalog of seven
// articles in three categories (prices include their tax: 16 % IVA, milk
// at 0 %), two customers, two operators, the operation rules, a Clip
// terminal and help articles. A new shop has nothing more: no shift, no
// sales. A seeded shop is in the middle of a day: yesterday's shift
// closed, today's open since the morning with two sales, a customer who
// owes on an order, an order with a balance, an open table with a
// delivered and an undelivered round, a pending delivery order, a pending
// discount request, two kiosk orders, a draft quote, an issued invoice, a
// support ticket and an update on offer. Either may have a table seated
// besides: Mesa 2, two guests whose two rounds were delivered.
namespace FakeServiceShopScenario {

// The company's tax configuration, as the tax administration keeps it.
JsonValue taxConfiguration();

// Fills `shop` as its options' scenario asks.
void seed(FakeServiceShop& shop);

// The canonical create body of an order of `lines` (product document id,
// quantity) of the shop's catalog, priced by its tax rule, paid with
// `payments` (method, cents), to `customerID` when one is named.
QByteArray orderBody(const FakeServiceShop& shop, const QString& key,
                     const std::vector<std::pair<QString, int64_t>>& lines,
                     const std::vector<std::pair<QString, int64_t>>& payments,
                     const std::optional<QString>& customerID = std::nullopt);

}  // namespace FakeServiceShopScenario
