#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "domain/ZeltoDecimal.h"
#include "printing/ZeltoThermalProfile.h"

struct ZeltoSale;
class ZeltoThermalCashClose;

// Every paper ticket of the register as one block of ESC/POS bytes: local
// and connected sale notes, the table pre-check, the cash close and the test
// page. Each function is pure: it validates its inputs and the profile, lays
// the ticket out in the profile's columns and code page, and returns the
// whole ticket or throws ZeltoError::invalid with a Spanish message.
namespace ZeltoThermalTicket {

// The business block of connected tickets and pre-checks.
struct ConnectedBusiness {
    QString name;
    QString branch;
    std::optional<QString> address;
    std::optional<QString> registerName;
    std::optional<QString> operatorName;
    // Where dates are printed.
    QTimeZone timezone = QTimeZone::utc();
    // Logo pictures (data URL or Base64), first choice first.
    QStringList logos;
    // The order preferred for PDF documents; tickets do not read it.
    QStringList documentLogos;
    QString footer = QStringLiteral("Gracias por tu compra");

    bool operator==(const ConnectedBusiness&) const = default;
};

// What a connected sale note prints of an order as the web service reports
// it. Amounts are cents; texts are as the service sent them.
struct ConnectedOrder {
    struct Line {
        std::optional<QString> productName;
        std::optional<QString> productSku;
        std::optional<int64_t> quantity;
        std::optional<int64_t> unitPriceCents;
        std::optional<int64_t> discountCents;

        bool operator==(const Line&) const = default;
    };
    struct Tax {
        std::optional<QString> code;
        std::optional<QString> name;
        // A fraction: 0.16 for 16 %.
        std::optional<ZeltoDecimal> rate;
        std::optional<bool> inclusive;
        std::optional<int64_t> amountCents;

        bool operator==(const Tax&) const = default;
    };
    struct Payment {
        int64_t amountCents = 0;
        // The service's raw method ("cash", "card", "store_credit", …) and
        // its label for people ("Efectivo", "Tarjeta", …).
        QString method;
        QString methodTitle;
        QString status;
        std::optional<QString> transactionID;
        std::optional<QString> purpose;

        bool operator==(const Payment&) const = default;
    };

    std::optional<QString> serverFolio;
    std::optional<QString> customerName;
    std::optional<QString> notes;
    // The service's answer carried a notes field.
    bool includesNotes = false;
    std::optional<QDateTime> date;
    // "completed", "canceled", "cancelled", "refunded", "cod_pending", …
    QString status;
    std::optional<int64_t> subtotalCents;
    std::optional<int64_t> taxCents;
    int64_t totalCents = 0;
    std::optional<int64_t> paidCents;
    std::optional<int64_t> remainingCents;
    bool hasFiscalPricing = false;
    std::vector<Line> lines;
    std::vector<Tax> taxes;
    std::vector<Payment> payments;

    bool operator==(const ConnectedOrder&) const = default;
};

// What the register kept of a connected sale for its note: the order note
// and, for service lines, who attends and when.
using ServiceDetails = ZeltoConnectedSaleJournal::ReceiptDetails;

// The pre-check of one portion of a restaurant table account.
struct Precheck {
    struct Line {
        // The line as the pre-check's screen names it: "2 × Café", an
        // article's rest, a part by amount by its name alone.
        QString text;
        int64_t totalCents = 0;

        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    int64_t subtotalCents = 0;
    int64_t taxCents = 0;
    int64_t tipCents = 0;
    int64_t totalCents = 0;
    int64_t discountCents = 0;
    // What the account still owes once this portion is paid, when known.
    std::optional<int64_t> remainingCents;

    bool operator==(const Precheck&) const = default;
};

// The sale note ("NOTA DE VENTA") of a completed local sale, its date shown
// in `timeZone`.
QByteArray receipt(const ZeltoSale& sale, const ZeltoThermalProfile& profile, const QTimeZone& timeZone);
// The printer test page: paper, columns, code page and commands at work,
// with the printable-area line when asked.
QByteArray test(const ZeltoThermalProfile& profile, bool includesWidthGuide);
// The fixed plain page of the legacy 58 mm profile.
QByteArray test();
// The sale note of a connected order. `received` and `change` are the cash
// handed over and given back for this sale (0 and 0 when unknown).
QByteArray connectedReceipt(const ConnectedOrder& order, const ZeltoThermalProfile& profile,
                            const ConnectedBusiness& business, int64_t received, int64_t change,
                            const std::optional<QString>& submittedNote,
                            const std::optional<ServiceDetails>& serviceDetails);
// The "PRECUENTA" of a table portion, printed at `createdAt`.
QByteArray servePrecheck(const Precheck& precheck, const QString& table, const QString& method,
                         const ConnectedBusiness& business, const ZeltoThermalProfile& profile,
                         const QDateTime& createdAt);
// The "CIERRE DE CAJA" report of a closed shift.
QByteArray cashClose(const ZeltoThermalCashClose& close, const ZeltoThermalProfile& profile);

// "$1,234.56", "-$0.05"; throws beyond ±10^12 cents.
QString currency(int64_t cents);
// "05/03/25, 4:07 p.m." in `timeZone`.
QString dateTime(const QDateTime& date, const QTimeZone& timeZone);
// A logo picture as a centred GS v 0 raster within 384 × 192 dots and the
// printable width; nothing when the picture cannot be read. Kept for the
// next tickets by the digest of `source` and the printable dots.
std::optional<QByteArray> rasterLogo(const QString& source, const ZeltoThermalProfile& profile);

}  // namespace ZeltoThermalTicket
