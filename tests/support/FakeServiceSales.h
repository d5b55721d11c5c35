#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QDateTime>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/ZeltoClock.h"
#include "support/FakeServiceOperations.h"

// The service's side of a connected sale behind FakeServiceOperations: it
// creates orders from canonical bodies only (keys sorted at every depth,
// "/" escaped, no key twice, amounts in their shortest form), deduplicates
// by "idempotencyKey" (the same bytes give the same order marked
// deduplicated, other bytes 422) and reads orders back, sending money as
// integers on one order and as digit strings on the next. It also charges
// an order's card amount on a Clip terminal, found by the order's folio;
// the payment shows in the order's card payments and its read-back only
// once it settles. Recovery asks about an attempt by its intent id: paid
// once settled, pending while the terminal waits or its provider is silent,
// not charged once a cancellation went through or the card was declined. Its order list
// (the sales history) holds those orders and the branch's earlier sales.
// An order with a balance takes payments on account, one per
// "idempotencyKey" (the same bytes answer the same receipt, other bytes
// 422), which its paid and remaining amounts and its payment history
// follow; a PUT cancels it.
class FakeServiceSales {
public:
    // What a migration brought with an order it imported.
    struct Migrated {
        // The migration job it came with.
        QString job;
        // Its folio in the local register ("#01000").
        QString sourceNumber;
        // The tax it was sold with there.
        int64_t taxCents = 0;
        // The local shift it was sold in.
        QString shiftSourceID;
    };
    struct Order {
        QString documentID;
        QString folio;
        QByteArray body;
        // When the service made it, as its read-back dates it.
        QDateTime createdAt;
        std::optional<Migrated> migrated;
    };

    explicit FakeServiceSales(FakeServiceOperations& operations);

    // The orders made, by idempotency key; one per key by construction.
    const std::map<QString, Order>& orders() const { return m_orders; }
    // Every order made, oldest first. A fault run counts these by what was
    // bought (`purchase`), never by key: a second key for one purchase is a
    // second order here.
    const std::vector<Order>& applied() const { return m_applied; }
    // A create body without its idempotency key, in one byte form.
    static QByteArray purchase(const QByteArray& body);
    // Orders are dated by this clock; the system's when unset.
    const ZeltoClock* clock = nullptr;
    // Create requests answered 400 for their form, with the reason.
    QStringList refusals;
    // One-shot faults: the next create answers `beforeCreate` without
    // applying it, or applies it and answers `afterCreate`; the next
    // read-back answers `readBack`.
    std::optional<FakeService::Reply> beforeCreate;
    std::optional<FakeService::Reply> afterCreate;
    std::optional<FakeService::Reply> readBackFault;
    // Faults that last: asked on every create (in place of applying it, or
    // after applying it) and every read-back until cleared; an empty answer
    // lets the request through.
    std::function<std::optional<FakeService::Reply>()> eachBeforeCreate;
    std::function<std::optional<FakeService::Reply>()> eachAfterCreate;
    std::function<std::optional<FakeService::Reply>()> eachReadBack;
    // The creates held before they were applied (`beforeCreate` or
    // `eachBeforeCreate` answering hold): applyHeldCreates() applies them
    // now, once per key like any other, as a service does that takes a
    // request in after its client gave up (their answers go nowhere);
    // forgetHeldCreates() leaves them never applied.
    void applyHeldCreates();
    void forgetHeldCreates() { m_heldCreates.clear(); }
    // Asked with every new order before it is made (its body, document id
    // and folio): an answer refuses it and nothing is made, as the table
    // floor does with a hand-off of an older revision.
    std::function<std::optional<FakeService::Reply>(const JsonValue& body, const QString& documentID,
                                                    const QString& folio)>
        settleOrder;
    // An order another register of the branch makes from `body`, as any
    // create makes it.
    void makeElsewhere(const QByteArray& body);
    // An order a migration brought, from a create body: kept as sold there
    // (at `createdAt`, with its tax), its read naming its origin and its
    // local folio; nothing is settled or taken out of stock for it.
    const Order& importOrder(const QByteArray& body, const QDateTime& createdAt, Migrated migrated);

    // One payment on account as the service applied it.
    struct OnAccount {
        QString orderID;
        QByteArray body;
        // The receipt it was answered with, {"payment", "order", "branch", "tenant"}.
        JsonValue receipt;
    };
    // A pending order of `totalCents` made elsewhere with nothing paid yet,
    // to `customerID` when one is named.
    Order makeOpenOrder(int64_t totalCents, const std::optional<QString>& customerID = std::nullopt);
    // A payment on account of an order taken elsewhere (a customer's
    // payment on her account, applied to it): the order's history and
    // balance follow it.
    void payOnAccountElsewhere(const QString& orderID, int64_t cents, const QString& method,
                               const QString& transactionID);
    // The order as its read-back gives it now (money as integers).
    JsonValue readNow(const Order& order) const { return current(order, false); }
    // Card amounts settled at the terminal, by order document id.
    const std::map<QString, int64_t>& settled() const { return m_settled; }
    // Every payment on account applied, oldest first: a fault run counts
    // these per order, never per key.
    const std::vector<OnAccount>& paymentsOnAccount() const { return m_onAccount; }
    // The orders canceled, by document id.
    const QStringList& canceled() const { return m_canceled; }
    // Cancels an order as another register would.
    void cancelElsewhere(const QString& documentID);
    // One-shot faults of the next payment on account or cancellation:
    // answered before it applies (nothing applied), or after.
    std::optional<FakeService::Reply> beforePayment;
    std::optional<FakeService::Reply> afterPayment;
    std::optional<FakeService::Reply> beforeCancel;
    std::optional<FakeService::Reply> afterCancel;
    // Lasting: asked on every payment on account, before and after it
    // applies; an empty answer lets it through.
    std::function<std::optional<FakeService::Reply>()> eachBeforePayment;
    std::function<std::optional<FakeService::Reply>()> eachAfterPayment;

    // One-shot: the next charge is made, then answered with this instead of
    // its intent id.
    std::optional<FakeService::Reply> chargeFault;
    // Lasting: asked on every charge once made, after `chargeFault`; an
    // empty answer gives the intent id.
    std::function<std::optional<FakeService::Reply>()> eachCharge;

    // One-shot: the next charge is declined at the terminal; it never settles.
    bool declineNextCharge = false;
    // Lasting: the terminal's provider never answers. Its charges stay under
    // way (settleCharges leaves them), and a cancellation asked of it is
    // taken but never confirmed: every recovery answers pending.
    bool providerSilent = false;
    // The tax the service priced into an order made from a body; without
    // it every order is untaxed.
    std::function<int64_t(const JsonValue& body)> taxOf;
    // The card availability the service answers for user-1 at branch-1.
    JsonValue availability;
    // The recovery actions asked, "check" or "cancel", oldest first.
    QStringList recoveries;

    // The branch's earlier sales, rows of the order list as the service
    // sends them; the history lists them after the orders made here.
    JsonValue::Array pastSales;
    // The "q" of every history read answered, oldest first.
    QStringList historySearches;

    // The branch's sales report (GET "/api/mobile/pos/orders" with
    // "report" 1): rows as the report sends them, each dated by when it was
    // added, answered 100 a page for the days, search and filters asked,
    // pinned to "asOf" (rows added after it are left out) once page 1 gave
    // it. `reportTimezone` is the snapshot's zone.
    void addReportRow(JsonValue row);
    // The report and the home summary count the orders made here too,
    // each dated when it was made, before the rows added.
    bool reportsOrders = false;
    // An order as a row of the report.
    JsonValue reportRow(const Order& order) const;
    // A customer as an order names her ({"documentId", "firstName",
    // "lastName", "email", "whatsapp"}); her id alone when unset.
    std::function<JsonValue(const QString& customerID)> customerOf;
    QString reportTimezone = QStringLiteral("America/Mexico_City");
    // Told the number of every report page asked, before it is answered.
    std::function<void(int64_t page)> onReportPage;
    // A service that ignores "asOf": every page is taken now.
    bool ignoreAsOf = false;
    // One-shot faults of report page `faultPage`.
    enum class ReportFault { none, movedSnapshot, grownTotal, repeatedOrder, shortLastPage, badPage, held };
    ReportFault reportFault = ReportFault::none;
    int64_t faultPage = 1;
    // The "/api/mobile/home" summary: metrics from the report rows of the
    // days asked (collected amounts and balances), these top products, and
    // whether the operator may see amounts. With `reportsOrders` its trend
    // compares the revenue with that of as many days before (none when they
    // had none), and the best sellers of the orders made here in the days
    // asked follow these; otherwise the trend is a fixed 12.5 %.
    JsonValue::Array topProducts;
    // The most articles the summary ranks.
    static constexpr size_t kBestSellers = 10;
    bool canViewSensitiveData = true;
    JsonValue::Array sectionErrors;
    // One-shot: the next summary read answers this.
    std::optional<FakeService::Reply> overviewFault;

    // The charges made, by folio.
    const std::map<QString, int>& charges() const { return m_charges; }
    // The charges that took the customer's money, by folio: settled, neither
    // declined nor cancelled before they settled.
    const std::map<QString, int>& taken() const { return m_taken; }
    // The charges made so far reach their orders' card payments, unless the
    // provider is silent.
    void settleCharges();
    // The terminal's card payment of `cents` reaches order `orderID` at
    // checkout, as a charge made for it elsewhere settles.
    void settleChargeElsewhere(const QString& orderID, int64_t cents) { m_settled[orderID] = cents; }

    // The hash every reply of quoteReply() carries.
    static constexpr const char* kQuoteHash = "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc";
    // The tax quote's reply to a quote request: each of its lines net at
    // price × qty − discountCents, tax `taxPercent` of that, no summary.
    static JsonValue quoteReply(const JsonValue& request, int64_t taxPercent);

    // Whether `body` is in the one byte form the service takes; the reason
    // when it is not.
    static std::optional<QString> nonCanonical(const QByteArray& body);
    // The read-back of an order made from `body`, echoing its idempotency key.
    // With `card`, the settled terminal payment of that amount is on it.
    // `tax` is the part of the total that is tax.
    static JsonValue readBack(const Order& order, bool moneyAsText, int64_t card = 0, int64_t tax = 0);
    // The lines of a create body as the order's read sends them
    // ("order_items": name, SKU, quantity, unit price, discount).
    static JsonValue items(const JsonValue& body, bool moneyAsText);

private:
    FakeService::Reply create(const FakeService::Request& request);
    // Keeps a new order under `key` and opens its routes.
    void keep(const QString& key, const Order& order);
    // Makes the order of a canonical create body once per key; the refusal
    // of a body in another form or of a key reused with other bytes.
    // `repeated` when the key's order was already made.
    std::optional<FakeService::Reply> apply(const FakeService::Request& request, bool& repeated);
    FakeService::Reply read(const Order& order, bool moneyAsText);
    FakeService::Reply charge(const FakeService::Request& request);
    FakeService::Reply cardPayments(const Order& order) const;
    FakeService::Reply payOnAccount(const Order& order, const FakeService::Request& request);
    FakeService::Reply cancelOrder(const Order& order);
    // The order as read back now: its card payment once settled, its
    // payments on account and its cancellation.
    JsonValue current(const Order& order, bool moneyAsText) const;
    JsonValue followed(const Order& order, JsonValue data, bool moneyAsText) const;
    FakeService::Reply recover(const FakeService::Request& request);
    // A page of 30 of the branch's order list: the orders made here, newest
    // first (money as integers and digit strings in turns), then
    // `pastSales`, those whose id or folio holds "q" ignoring case and that
    // have the "status" asked; with "report" 1, a page of the report.
    FakeService::Reply history(const FakeService::Request& request);
    FakeService::Reply report(const FakeService::Request& request);
    FakeService::Reply overview(const FakeService::Request& request);
    // The report rows of the request's days, search and filters, added by `asOf`.
    JsonValue::Array reportRows(const FakeService::Request& request, const QDateTime& asOf) const;
    // The same for the days `from` to `to` in place of the request's.
    JsonValue::Array reportRows(const FakeService::Request& request, const QDateTime& asOf, const QDate& from,
                                const QDate& to) const;
    // The change of `revenue` against the days just before, as a fraction;
    // null when they had no revenue.
    JsonValue revenueChange(const FakeService::Request& request, const QDateTime& now, const QDate& from,
                            const QDate& to, int64_t revenue) const;
    // The articles the orders made here sold between the two instants, by
    // gross amount, at most kBestSellers.
    JsonValue::Array bestSellers(const QDateTime& from, const QDateTime& until) const;

    // One charge attempt, by its intent id.
    struct Attempt {
        QString orderID;
        QString folio;
        bool declined = false;
        bool cancelRequested = false;
        // Answered not charged: declined, or cancelled before it was paid.
        bool voided = false;
        bool taken = false;
    };

    FakeServiceOperations& m_operations;
    std::map<QString, Order> m_orders;
    std::vector<Order> m_applied;
    std::map<QString, int> m_charges;
    std::map<QString, int> m_taken;
    // Card amounts by order document id: charged, and settled.
    std::map<QString, int64_t> m_charged;
    std::map<QString, int64_t> m_settled;
    std::map<QString, Attempt> m_attempts;
    std::vector<FakeService::Request> m_heldCreates;
    std::vector<OnAccount> m_onAccount;
    std::map<QString, OnAccount> m_onAccountByKey;
    QStringList m_canceled;
    std::vector<std::pair<QDateTime, JsonValue>> m_reportRows;
};
