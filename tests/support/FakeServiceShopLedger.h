#pragma once

#include <map>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"

class FakeServiceShop;

// What a FakeServiceShop applied, by content: each record the shop holds
// (an order, a cash event, a payment, an invoice, a stock movement, a
// setting …) is a fact with an id and a line of content. A fact that
// appears, changes or goes away after the shop opened is a write, told
// once as one line ("sale ord-5: …"). The dump lists the shop's state
// record by record, the writes, their counts by kind and the doubles found
// by content (never by any key of a request).
class FakeServiceShopLedger {
public:
    // Takes what the shop holds now as its starting state: no writes.
    explicit FakeServiceShopLedger(FakeServiceShop& shop);

    // The writes applied since the last call, oldest first; also kept.
    QStringList update();
    const QStringList& lines() const { return m_lines; }

    // Sets "writes", "counts", "doubles" and "state" of a dump.
    void fill(JsonValue& dump) const;

private:
    struct Fact {
        QString kind;
        QString id;
        QString content;
        // Its first appearance is told by another fact's line (an order's
        // status by its sale, a payment a customer's payment applied).
        bool quietAtFirst = false;
    };
    std::vector<Fact> facts() const;
    JsonValue state() const;
    JsonValue doubles() const;

    FakeServiceShop& m_shop;
    // "kind id" -> content, for every fact seen.
    std::map<QString, QString> m_seen;
    QStringList m_lines;
};
