#pragma once

#include <functional>
#include <future>

#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include "connected/session/ConnectedTestSupport.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoSale.h"
#include "domain/ZeltoShift.h"
#include "printing/ZeltoThermalProfile.h"
#include "support/EscPosDecoder.h"
#include "support/PrivateCupsd.h"

// A test that needs its own CUPS server skips without root and fails when
// the server does not run.
#define REQUIRE_CUPSD(server)                                       \
    if (!PrivateCupsd::canRun())                                    \
        GTEST_SKIP() << (server).unavailableReason().toStdString(); \
    ASSERT_TRUE((server).isRunning()) << (server).unavailableReason().toStdString()

namespace PrintingTest {

inline const QString kNoFailure = QStringLiteral("(sin error)");

// The Spanish message a call fails with (any error type with a
// description), or kNoFailure.
template <class F> QString failureOf(F&& call)
{
    try {
        call();
    } catch (const ZeltoError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return kNoFailure;
}

// Runs a blocking call on a fresh thread, as the printer does, and returns
// its result or rethrows its exception.
template <class F> auto onThread(F&& call)
{
    return std::async(std::launch::async, std::forward<F>(call)).get();
}

inline ZeltoThermalProfile profile80()
{
    return ZeltoThermalProfile{};
}

inline ZeltoThermalProfile profile58()
{
    ZeltoThermalProfile profile;
    profile.rollWidthMM = 58;
    return profile;
}

inline ZeltoProduct product(const QString& name, int64_t priceCents, int64_t taxBasisPoints = 1600,
                            const QString& sku = QString())
{
    ZeltoProduct item;
    item.id = name;
    item.name = name;
    item.priceCents = priceCents;
    item.sku = sku;
    item.taxBasisPoints = taxBasisPoints;
    return item;
}

// A completed demonstration sale of the given lines, paid as given (cash for
// the total when no payment is given).
inline ZeltoSale sale(std::vector<ZeltoOrderLine> lines, std::optional<ZeltoPayment> payment = std::nullopt)
{
    ZeltoSale made;
    made.id = QUuid::createUuid();
    made.order.id = QUuid::createUuid();
    made.order.number = 42;
    made.order.lines = std::move(lines);
    made.totals = ZeltoTotals(made.order);
    const int64_t total = made.totals.totalCents();
    made.payment = payment.value_or(
        ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, total, {}}}});
    made.createdAt = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(22, 7), QTimeZone::utc()));
    return made;
}

inline EscPosTicket decode(const QByteArray& bytes)
{
    return decodeEscPos(bytes);
}

// A ticket the transports take: ESC @, text, a line feed.
inline QByteArray ticketOf(qsizetype size)
{
    QByteArray ticket("\x1b@");
    while (ticket.size() < size - 1)
        ticket.append(char('A' + ticket.size() % 26));
    ticket.append('\n');
    return ticket.left(size);
}

}  // namespace PrintingTest
