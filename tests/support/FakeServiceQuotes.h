#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceOperations;

// The branch's quotes as the service keeps them, behind the routes of
// FakeServiceOperations: the list (25 a page, newest first, searched by
// folio, title or customer name, narrowed to a day), one quote, its stored
// lines with their products, its PDF, and the writes, each applied only
// when the quote's status allows it (else 409). The tax quote prices every
// line at 16 % of price × qty − discount. Every create POST makes a new
// quote, whatever it carries: a resend shows as a second quote of the same
// content, counted by `doubles()`.
class FakeServiceQuotes {
public:
    using Fault = FakeServiceWriteFault;

    struct Quote {
        QString id;
        QString folio;
        QString title;
        QString status = QStringLiteral("draft");
        std::optional<QString> validity;
        QString notes;
        std::optional<QString> customer;
        QString currency = QStringLiteral("MXN");
        int64_t subtotal = 0;
        int64_t tax = 0;
        int64_t total = 0;
        QString hash;
        // As the create body sent them.
        JsonValue lines = JsonValue::emptyArray();
        std::optional<QString> orderID;
        std::optional<QString> orderNumber;
        QDateTime createdAt;
        // What was created, for counting: title, customer and lines.
        QByteArray content;
    };

    explicit FakeServiceQuotes(FakeServiceOperations& operations);

    // The hash of every tax quote and stored snapshot, the sale fake's too.
    static constexpr const char* kHash = "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc";

    // A draft of `total` cents with one line, created now.
    Quote& add(const QString& title, int64_t total, const QString& status = QStringLiteral("draft"));
    // Kept as it is, beside the others.
    void put(Quote quote) { m_quotes.push_back(std::move(quote)); }
    // Gone from the service, as another register's deletion leaves it.
    void erase(const QString& id)
    {
        std::erase_if(m_quotes, [&](const Quote& quote) { return quote.id == id; });
    }
    const std::vector<Quote>& quotes() const { return m_quotes; }
    Quote* find(const QString& id);
    // Quotes created through the create route, oldest first.
    int created() const { return m_created; }
    // Quotes of the same content beyond the first.
    int doubles() const;
    // Writes applied, oldest first: "create q-3", "reject q-1".
    const QStringList& applied() const { return m_applied; }

    // The next write meets `fault` once.
    void failNextWrite(Fault fault) { m_fault = fault; }
    // The next write is answered `reply` without being applied.
    void refuseNextWrite(FakeService::Reply reply) { m_refusal = std::move(reply); }
    // Quotes are dated by this clock; the system's when unset.
    const ZeltoClock* clock = nullptr;
    // When set, the tax of every quote in place of 16 % on top: the tax
    // quote reply to a request {"lines": [{"id", "price", "qty",
    // "discountCents", "taxCategory"}]}, whose figures and hash a created
    // quote must carry.
    std::function<JsonValue(const JsonValue& request)> pricing;
    // When set, a quote's customer as the quote names her ({"documentId",
    // "firstName", "lastName", "phone"}), in place of one made up.
    std::function<JsonValue(const QString& customerID)> customerOf;
    // When set, makes the order a converted quote becomes and answers its
    // document id and folio, in place of one made up.
    std::function<std::pair<QString, QString>(const Quote& quote)> makeOrder;
    // The linked order as it stands now ("order_status", "total",
    // "paid_cents", "remaining"), so a quote shows what was paid on it
    // since; without it, the order as converted.
    std::function<std::optional<JsonValue>(const QString& orderID)> linkedOrderNow;

private:
    FakeService::Reply list(const FakeService::Request& request);
    FakeService::Reply read(const FakeService::Request& request);
    FakeService::Reply create(const FakeService::Request& request);
    FakeService::Reply write(const FakeService::Request& request);
    FakeService::Reply taxQuote(const FakeService::Request& request);
    // The reply of a write that applied, through the pending fault.
    FakeService::Reply applied(const QString& what, FakeService::Reply reply);
    std::optional<FakeService::Reply> refusedBeforeApplying();
    JsonValue json(const Quote& quote, bool withProducts) const;
    JsonValue customer(const QString& id) const;
    QDateTime now() const;

    FakeServiceOperations& m_operations;
    std::vector<Quote> m_quotes;
    int m_created = 0;
    int m_next = 1;
    QStringList m_applied;
    Fault m_fault = Fault::none;
    std::optional<FakeService::Reply> m_refusal;
};
