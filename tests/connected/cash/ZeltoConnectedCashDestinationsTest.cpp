/*
 * Pins the paths, query items and HTTP methods that cash reads and writes produce for a scope, and
 * the texts shown for rejected requests. Nothing is sent: each request is built and asked for its
 * destination, which throws when an identifier, a day or the scope does not fit.
 */
#include <gtest/gtest.h>

#include "connected/cash/ZeltoCashDay.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "connected/cash/ZeltoConnectedCashRead.h"
#include "connected/cash/ZeltoConnectedCashWrite.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};

// Flattens a path and its query into one string, without percent-encoding, so the expected values
// also fix the order of the items. An empty query adds no "?", and an item without a value shows
// as "name=?".
QString target(const std::pair<QString, ZeltoConnectedQuery>& destination)
{
    QStringList items;
    for (const auto& [name, value] : destination.second)
        items.append(name + "=" + value.value_or("?"));
    return destination.first + (items.isEmpty() ? QString() : "?" + items.join('&'));
}

TEST(ZeltoConnectedCashDestinations, ReadsAndWrites)
{
    using Read = ZeltoConnectedCashRead;
    EXPECT_EQ(target(Read::registers().destination(kScope)), "/api/mobile/pos/registers?branch=branch-1");
    EXPECT_EQ(target(Read::sales("s-1").destination(kScope)), "/api/mobile/pos/sales?branch=branch-1&session=s-1");
    EXPECT_EQ(target(Read::denominations("s-1").destination(kScope)), "/api/mobile/pos/sessions/s-1/denominations");
    EXPECT_EQ(target(Read::cashReport("s-1").destination(kScope)), "/api/mobile/pos/sessions/s-1/cash-report?branch=branch-1&register=reg-1");

    const ZeltoConnectedScope noRegister{"tenant-1", "tdoc-1", "branch-1", std::nullopt};
    // The register is optional in the scope, so a read that needs one has to refuse here.
    EXPECT_THROW(Read::cashControlSettings().destination(noRegister), ZeltoConnectedError);
    for (const QString& bad : {QString("a/b"), QString("a.b"), QString("a%2F"), QString("a b"), QString::fromUtf8("añ"), QString(),
                               QString(201, 'a')}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(Read::history(bad).destination(kScope), ZeltoConnectedError);
        EXPECT_THROW(ZeltoConnectedCashWrite::close(bad).destination(), ZeltoConnectedError);
    }
    // With the 201 characters refused above, this sets the longest accepted identifier at 200.
    EXPECT_NO_THROW(Read::history(QString(200, 'a')).destination(kScope));
    EXPECT_THROW(Read::closedByDay("2026-13-01").destination(kScope), ZeltoConnectedError);
    EXPECT_TRUE(ZeltoCashDay::isValid("2024-02-29"));
    // 2023 is not a leap year, so a well-formed date still has to exist in the calendar; the next
    // line refuses a month without its leading zero.
    EXPECT_FALSE(ZeltoCashDay::isValid("2023-02-29"));
    EXPECT_FALSE(ZeltoCashDay::isValid("2024-2-09"));

    EXPECT_EQ(ZeltoConnectedCashWrite::open().destination(), "/api/mobile/pos/sessions/open");
    // Adjusting and closing share one path, so the method alone tells them apart.
    EXPECT_EQ(ZeltoConnectedCashWrite::adjust("s-1").destination(), ZeltoConnectedCashWrite::close("s-1").destination());
    EXPECT_EQ(ZeltoConnectedCashWrite::adjust("s-1").method(), QByteArray("PUT"));
    EXPECT_EQ(ZeltoConnectedCashWrite::close("s-1").method(), QByteArray("POST"));
}

TEST(ZeltoConnectedCashError, RejectionsReadByCode)
{
    EXPECT_EQ(ZeltoConnectedCashError::rejected(409, QString("CLOSE_REQUEST_PENDING")).description(),
              QString::fromUtf8("Ya existe una solicitud de autorización para este cierre."));
    // Codes match by exact case: the same 409 in lower case falls back to the general text.
    EXPECT_EQ(ZeltoConnectedCashError::rejected(409, QString("close_request_pending")).description(),
              "Quembino no pudo completar la consulta.");
    // Without a code, the status decides the text.
    EXPECT_EQ(ZeltoConnectedCashError::rejected(403, std::nullopt).description(), QString::fromUtf8("Tu cuenta no tiene acceso a esta operación."));
}

}  // namespace
