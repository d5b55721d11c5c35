#pragma once

#include <cstdint>
#include <optional>
#include <deque>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

struct ZeltoConnectedScope;
struct ZeltoSale;
struct ZeltoShift;

// The checked content of a printed cash-close ticket, from a closed shift of
// the local register or from the web service's cash report of a closed
// connected session. Only values that passed every check exist, so the
// ticket never prints inconsistent figures.
struct ZeltoThermalCashClose {
    // What the shift's sales still owed at the close, those charged to a
    // customer's credit aside: they are settled on her account.
    static constexpr const char* kOwedRow = "Por cobrar (sin crédito)";

    // Who closed which register: the ticket's heading and footer.
    struct Identity {
        QString businessName;
        QString branchName;
        QString registerName;
        QString operatorName;
        // Printed only on a close of the demonstration: a real business's
        // close is an internal report, not a customer's ticket.
        QString footer = QStringLiteral("Gracias por tu compra");
        // A close of the connected service; false for a local register.
        bool live = false;
        // A close of the demonstration, the only one that says so; false for
        // a free local business and for the connected service.
        bool demonstration = false;

        bool operator==(const Identity&) const = default;
    };

    // Amounts in cents.
    struct Figures {
        int64_t openingCents = 0;
        int64_t salesCents = 0;
        int64_t cashCents = 0;
        int64_t debitCardCents = 0;
        int64_t creditCardCents = 0;
        int64_t transferCents = 0;
        int64_t storeCreditCents = 0;
        int64_t onAccountCents = 0;
        int64_t discountCents = 0;
        int64_t taxCents = 0;
        int64_t expectedCents = 0;
        int64_t countedCents = 0;
        int64_t ordersCount = 0;
        int64_t mixedOrdersCount = 0;

        // Amounts within 0 to 10^12 (the expected cash and the difference
        // within ±10^12), counts not negative, no more mixed sales than
        // sales. Throws ZeltoError::invalid.
        void validate() const;
        bool operator==(const Figures&) const = default;
    };

    // What the local drawer took in and gave out besides the valid sales:
    // the shift's cash movements and the cash that cancelled sales kept
    // (a cancellation keeps the payment, so the expected cash counts it).
    struct Drawer {
        int64_t incomeCents = 0;
        int64_t expenseCents = 0;
        int64_t canceledCashCents = 0;

        bool operator==(const Drawer&) const = default;
    };

    // One printed amount.
    struct Row {
        QString label;
        int64_t cents = 0;

        bool operator==(const Row&) const = default;
    };

    Identity identity;
    QDateTime openedAt;
    QDateTime closedAt;
    Figures figures;
    QString note;
    std::optional<int64_t> bankDepositCents;
    // The zone the ticket prints its times in.
    QTimeZone timeZone;
    // Known for a local close; the service's report gives only the expected
    // total.
    std::optional<Drawer> drawer;
    // A close of the service: the shift's net cash movements, as its sales
    // summary gives them. The rest of the drawer beyond the sales' cash and
    // them is what was taken on account.
    std::optional<int64_t> netMovementsCents;

    // The rows that take the opening float plus the cash of the valid sales
    // to the expected cash, so that the paper adds up: the movements in and
    // out (out as a negative amount) and the cancelled sales' cash, with
    // what the stored expected cash holds beyond them; for a close of the
    // service, the cash taken on account and its net movements.
    std::vector<Row> drawerRows() const;
    // The float, the cash of the valid sales and the rows above: what the
    // expected cash is the sum of.
    std::vector<Row> cashRows() const;
    // Every amount above "Efectivo esperado", in the ticket's order: the
    // float, the shift's sales and how each was settled (by tender, on the
    // customer's credit, or still owed), discounts, taxes and the drawer's
    // rows above. The cash screen, the close's report and its ticket all
    // show these, so one close reads the same wherever it is read.
    std::vector<Row> rows() const;
    // "12 ventas · 2 pagos mixtos", one of each told in the singular.
    QString salesCount() const;

    // A closed local shift with the sales recorded in it that were not
    // cancelled. A card payment of the local register counts as debit card.
    static ZeltoThermalCashClose local(const ZeltoShift& shift, const std::deque<ZeltoSale>& sales,
                                       const Identity& identity);
    // The service's cash report of a closed session, checked against the
    // session, branch and register asked for. Throws
    // ZeltoConnectedCashError::invalidResponse, or the figures' error.
    static ZeltoThermalCashClose connected(const QByteArray& reply, const QString& sessionID,
                                           const ZeltoConnectedScope& scope, const Identity& identity);

    bool operator==(const ZeltoThermalCashClose&) const = default;
};
