#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"

class FakeServiceOperations;
class FakeServiceSales;

// The table-service floor of a branch as the service keeps it: open
// accounts with rounds, lines and units owned by seats, the receipts paid
// on them and a revision that changes with every change. It answers the
// accounts read, the preparation of a portion, the amount preview and the
// table tax quote (prices include their tax, 16/116 of each line rounded
// down, in exact integers), and settles an order made
// with a hand-off: its allocations come off the units, a receipt is added
// and the revision moves. A hand-off naming an older revision gets 409
// "SERVE_ACCOUNT_CHANGED" and changes nothing. Works on its own (answer())
// or behind the routes of FakeServiceOperations (attach()).
class FakeServiceTables {
public:
    struct Unit {
        QString id;
        std::optional<int64_t> seat;
        int64_t originalCents = 0;
        int64_t remainingCents = 0;
        bool settled = false;
    };
    struct Line {
        QString product;
        QString name;
        int64_t priceCents = 0;
        std::vector<Unit> units;
    };
    struct Round {
        QString id;
        QString number;
        bool delivered = true;
        std::vector<Line> lines;
    };
    struct Receipt {
        QString orderDocumentId;
        QString orderNumber;
        int64_t paidCents = 0;
        int64_t tipCents = 0;
    };
    struct Account {
        QString id;
        QString tableName;
        std::vector<Round> rounds;
        std::vector<Receipt> receipts;
        bool discountLocked = false;
        int64_t version = 1;
        // 64 lower-case hex digits that change with every version.
        QString revision() const;
    };
    // A catalog product the floor's lines name.
    struct Product {
        QString documentID;
        int64_t numericID = 0;
        QString name;
        QString sku;
        QString taxCategory = QStringLiteral("standard");
    };

    QString registerID = QStringLiteral("reg-1");
    std::vector<Account> accounts;
    std::vector<Product> products;
    // What the orders settled took from each unit, all orders together.
    std::map<QString, int64_t> paidByUnit;
    // What a request met, oldest first: "accounts", "prepare", "amount-preview", "quote".
    QStringList calls;
    // The requests' bodies, in the order of `calls`.
    std::vector<JsonValue> bodies;

    Account* account(const QString& id);
    // Adds an account of one delivered round whose units cost `cents` each
    // (one unit a line); seats as given, absent for shared.
    Account& open(const QString& id, const QString& table, const std::vector<std::pair<int64_t, std::optional<int64_t>>>& units);
    // The kitchen sends a delivered round of one unit: the revision moves.
    void addRound(const QString& accountID, const QString& product, int64_t cents);

    // The reply to one table-service request: (status, body).
    std::pair<int, JsonValue> answer(const QString& path, const JsonValue& body);
    // Settles an order made from `createBody` (a create request carrying
    // "serveHandoff"): nothing when it names no table; 409 for an older
    // revision; otherwise the receipt is added.
    std::optional<std::pair<int, JsonValue>> settle(const JsonValue& createBody, const QString& orderID,
                                                    const QString& folio);
    // Answers the three table reads and the tax quote through `operations`;
    // with `sales`, also the table checkout lookup, which finds the order
    // that a stored create body made by its idempotency key.
    void attach(FakeServiceOperations& operations, const FakeServiceSales* sales = nullptr);

    // The catalog products as the service sends them (global, numeric ids,
    // tax "standard").
    std::vector<JsonValue> catalog() const;
    // The JSON of an account as the accounts read gives it.
    JsonValue toJson(const Account& account) const;
    // The table tax quote of a quote request body.
    static JsonValue quote(const JsonValue& request);
    // When set, the tax of every quote (the table tax quote and the quote
    // inside a prepared portion): the reply of the tax quote of the lines,
    // to which the hand-off's tip is added. The tax of a whole shop is one.
    std::function<JsonValue(const JsonValue& request)> pricing;
    // The tax quote of a request under `pricing`, or quote() without it.
    JsonValue priced(const JsonValue& request) const;

private:
    std::pair<int, JsonValue> prepare(const JsonValue& body);
    std::pair<int, JsonValue> amountPreview(const JsonValue& body);
    const Product* product(const QString& documentID) const;
    JsonValue linesOf(const std::vector<std::pair<const Unit*, const Line*>>& charged,
                      const std::vector<int64_t>& cents) const;
};
