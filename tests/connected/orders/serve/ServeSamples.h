/*
 * Builds accounts as JSON from the innermost piece outwards, unit to line to round to account to
 * reply, so a test can vary one piece and still pass the result through
 * `ZeltoServeAccounts::decode`. The builders neither check nor add up what they are given: amounts
 * and ids are written as passed. A separate helper turns the floor's products into the catalog
 * records that a client loads.
 */
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/orders/serve/ZeltoServeAccounts.h"
#include "support/FakeServiceTables.h"
#include "platform/JsonValue.h"

// Table accounts as the service writes them, built piece by piece.
namespace ServeSamples {

inline const QString kRevision = QString(64, u'a');

// `remaining` defaults to the full price, so a part-paid unit has to state it, as in 4000 with
// 3400 left. `settled` is independent and does not bring the remainder to 0.
inline JsonValue unit(const QString& id, int64_t cents, std::optional<int64_t> seat = std::nullopt,
                      bool settled = false, std::optional<int64_t> remaining = std::nullopt)
{
    JsonValue json(JsonValue::Object{{"id", id}, {"originalCents", JsonValue(cents)},
                                     {"remainingCents", JsonValue(remaining.value_or(cents))},
                                     {"settled", JsonValue(settled)}});
    // A shared unit has no seat key at all, not a null one.
    if (seat)
        json.append("seat", JsonValue(*seat));
    return json;
}

inline JsonValue line(const QString& product, const QString& name, int64_t price, JsonValue::Array units)
{
    // Counted here because the array is moved away while the object is built.
    const auto quantity = int64_t(units.size());
    return JsonValue(JsonValue::Object{{"productDocumentId", product}, {"name", name},
                                       {"quantity", JsonValue(quantity)}, {"unitPriceCents", JsonValue(price)},
                                       {"units", JsonValue(std::move(units))}});
}

inline JsonValue round(const QString& id, const QString& number, JsonValue::Array lines, bool delivered = true)
{
    JsonValue json(JsonValue::Object{{"id", id}, {"number", number},
                                     {"status", delivered ? "ready" : "preparing"},
                                     {"lines", JsonValue(std::move(lines))}});
    if (delivered)
        json.append("deliveredAt", "2026-12-15T10:00:00Z");
    return json;
}

// `remaining` is not derived from the rounds; the caller has to pass the matching total.
inline JsonValue account(const QString& id, const QString& table, JsonValue::Array rounds, int64_t remaining,
                         const QString& revision = kRevision)
{
    return JsonValue(JsonValue::Object{{"accountId", id}, {"revision", revision}, {"tableId", QString(QStringLiteral("table-") + id)},
                                       {"tableName", table}, {"rounds", JsonValue(std::move(rounds))},
                                       {"remainingItemCents", JsonValue(remaining)}});
}

// Passing nullopt leaves `amountSplitVersion` out of the reply.
inline JsonValue reply(JsonValue::Array accounts, std::optional<int64_t> version = 1)
{
    JsonValue json(JsonValue::Object{{"enabled", true}, {"accounts", JsonValue(std::move(accounts))}});
    if (version)
        json.append("amountSplitVersion", JsonValue(*version));
    return json;
}

// Mesa 4: one delivered round, café 40.00 (seat 1), pan 35.00 (seat 2) and
// agua 25.00 shared.
inline JsonValue mesa4()
{
    // The 10000 still owed is 4000 + 3500 + 2500, nothing being paid yet.
    return account("acc-4", "Mesa 4",
                   {round("r-1", "1",
                          {line("p-cafe", "Café", 4000, {unit("u1", 4000, 1)}),
                           line("p-pan", "Pan", 3500, {unit("u2", 3500, 2)}),
                           line("p-agua", "Agua", 2500, {unit("u3", 2500)})})},
                   10000);
}

inline ZeltoServeAccount decodeOne(const JsonValue& account)
{
    return ZeltoServeAccounts::decode(writeJsonBytes(reply({account}))).accounts.at(0);
}

// The floor's products as the register's catalog reads them.
inline std::vector<ZeltoConnectedProduct> catalogOf(const FakeServiceTables& floor)
{
    std::vector<ZeltoConnectedProduct> listed;
    for (const auto& product : floor.products) {
        ZeltoConnectedProduct made;
        made.documentID = product.documentID;
        made.numericID = product.numericID;
        made.name = product.name;
        made.sku = product.sku;
        // A global product needs no matching branch when catalog lines are built, so these pass
        // for whichever branch the client is scoped to.
        made.isGlobal = true;
        made.taxCategoryCode = QStringLiteral("standard");
        listed.push_back(made);
    }
    return listed;
}

}  // namespace ServeSamples
