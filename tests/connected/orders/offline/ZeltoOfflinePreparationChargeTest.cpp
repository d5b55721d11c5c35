#include <algorithm>
#include <iostream>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/sale/SaleModelChild.h"
#include "connected/sale/SaleModelFixture.h"
#include "support/TestChild.h"
#include "support/TestOption.h"

// A preparation taken back into the register and charged through the real
// sale model, its journal, working orders and account against the loopback
// service, meeting one fault on the way; the preparation is asked back at
// every point. The service's own record of what it made, keyed by what was
// bought, is the judge: one order per preparation, never two.

// Another instance of the program charging the register's working order,
// killed by the test while the service holds its create. Arguments: the
// session's folder, the register's files, the service's origin, the
// certificate it trusts and the moment (milliseconds since 1970).
ZELTO_TEST_CHILD(chargeTheRecoveredOrder)
{
    const SaleModelChild child(arguments.at(0), arguments.at(1), QUrl(arguments.at(2)), arguments.at(3).toLatin1(),
                               QDateTime::fromMSecsSinceEpoch(arguments.at(4).toLongLong(), QTimeZone::utc()));
    ZeltoConnectedSaleModel* model = child.model();
    if (!model)
        return 2;
    const QString failure = describe([&] {
        ConnectedTest::await(model->quote());
        ConnectedTest::await(model->charge(model->review()->id, 1'000'000));
    });
    return failure.isEmpty() ? 0 : 1;
}

namespace {

using namespace std::chrono_literals;
using Store = ZeltoOfflinePreparationStore;

const QString kCharged = QStringLiteral("Quembino ya registró la venta de esa orden. Consulta el comprobante en Ventas.");
const QString kPending =
    QStringLiteral("Hay una venta pendiente en esta caja. Recupera la operación original antes de registrar otra.");

class OfflinePreparationChargeTest : public SaleModelTest {
public:
    using AccountTest::service;
    using AccountTest::transportClock;

    enum class Fault { none, dropBeforeApplied, dropAfterApplied, conflict, readBack500, readBackMalformed, timeOut };
    static constexpr Fault kFaults[] = {Fault::none,        Fault::dropBeforeApplied, Fault::dropAfterApplied,
                                        Fault::conflict,    Fault::readBack500,       Fault::readBackMalformed,
                                        Fault::timeOut};

    Store preparations() const { return Store(path("Preparaciones"), owner()); }
    std::unique_ptr<Model> model()
    {
        return makeModel(true, [this](Model::Dependencies& d) {
            d.recordEstimate = [this](const ZeltoConnectedOwner&, const ZeltoConnectedOrderDraft& draft,
                                      const ZeltoConnectedSaleQuote& quote,
                                      const std::vector<ZeltoConnectedSaleItem>& items, const QDateTime& now) {
                preparations().record(draft, quote, items, now);
            };
        });
    }
    // What asking the preparation back gives: the working order's id, or
    // the refusal.
    QString recoverAgain(const QUuid& id)
    {
        QString said;
        const QString failed = describe([&] {
            said = preparations().recover(id, store(), journal(), clock).toString(QUuid::WithoutBraces);
        });
        return failed.isEmpty() ? said : failed;
    }
    void arm(Fault fault)
    {
        switch (fault) {
        case Fault::none:
            break;
        case Fault::dropBeforeApplied:
            sales->beforeCreate = FakeService::Reply::drop();
            break;
        case Fault::dropAfterApplied:
            sales->afterCreate = FakeService::Reply::drop();
            break;
        case Fault::conflict:
            sales->beforeCreate = FakeService::Reply::json(409, parseJson(R"({"error":{"code":"ORDER_ENGINE_PAUSED"}})"));
            break;
        case Fault::readBack500:
            sales->readBackFault = FakeService::Reply::json(500, parseJson(R"({"error":{"code":"INTERNAL"}})"));
            break;
        case Fault::readBackMalformed:
            sales->readBackFault = FakeService::Reply::text(200, "{\"data\":");
            break;
        case Fault::timeOut:
            sales->afterCreate = FakeService::Reply::hold();
            break;
        }
    }
    // Runs `task`, moving the transport's clock past the time-out of a
    // request the service holds.
    QString finish(QCoro::Task<> task)
    {
        const int held = service.heldCount();
        ConnectedTest::Started<void> started(std::move(task));
        if (!QTest::qWaitFor([&] { return started.done() || service.heldCount() > held; }, 30000))
            return QStringLiteral("never ended");
        while (!started.done() && transportClock.nextDeadline()) {
            transportClock.advance(*transportClock.nextDeadline() + 1ms);
            QCoreApplication::processEvents();
        }
        return describe([&] { started.result(); });
    }

    // One preparation made from a quoted order, the order discarded, taken
    // back, charged with `fault` and settled as a cashier would, asked back
    // at every step. `serial` makes each purchase its own. Counts what went
    // wrong into `troubles`.
    void run(Fault fault, int serial, QStringList& troubles)
    {
        const auto trouble = [&](const QString& what) {
            troubles << QStringLiteral("%1/%2: %3").arg(QString::number(int(fault)), QString::number(serial), what);
        };
        auto register_ = model();
        const int before = int(sales->applied().size());
        register_->add(product("cafe", 1, 1000 + serial), 1 + serial % 3);
        if (!outcome(register_->previewOrder()).isEmpty())
            return trouble("no preview");
        const Store::Preparation prepared = preparations().prepare(register_->drafts().active, clock.now());
        register_->clearOrder();

        const QString first = recoverAgain(prepared.id);
        register_->reloadDrafts();
        if (register_->draftID().toString(QUuid::WithoutBraces) != first)
            return trouble("not taken back: " + first);
        if (recoverAgain(prepared.id) != first)
            trouble("asked back twice, another order");
        if (!outcome(register_->quote()).isEmpty())
            return trouble("no quote");
        arm(fault);
        const QString charged = finish(register_->charge(register_->review()->id, 1'000'000));
        // At this point the sale is done or unresolved: never a fresh order.
        const QString asked = recoverAgain(prepared.id);
        if (charged.isEmpty() ? asked != kCharged && asked != kPending : asked != kPending)
            trouble("asked back after the charge: " + asked);
        sales->beforeCreate.reset();
        sales->afterCreate.reset();
        sales->readBackFault.reset();
        for (int attempt = 0; attempt < 3 && register_->state().kind() != State::Case::receipt; ++attempt) {
            finish(register_->reconcile());
            if (register_->state().kind() != State::Case::receipt)
                finish(register_->searchPending());
        }
        if (register_->state().kind() != State::Case::receipt)
            return trouble("never settled");
        register_->done();
        if (recoverAgain(prepared.id) != kCharged)
            trouble("asked back once charged");
        const int made = int(sales->applied().size()) - before;
        if (made != 1)
            trouble(QStringLiteral("%1 orders at the service").arg(made));
    }

    // Orders the service made twice for one purchase, over the whole test.
    int doubles() const
    {
        std::set<QByteArray> seen;
        int twice = 0;
        for (const auto& order : sales->applied())
            if (!seen.insert(FakeServiceSales::purchase(order.body)).second)
                ++twice;
        return twice;
    }
};

TEST_F(OfflinePreparationChargeTest, EachFaultEndsInOneOrderAndThePreparationClosed)
{
    fake.rotateRefreshToken = false;
    QStringList troubles;
    int serial = 0;
    for (const Fault fault : kFaults) {
        SCOPED_TRACE(int(fault));
        row = QStringLiteral("fault-%1").arg(int(fault));
        run(fault, ++serial, troubles);
    }
    EXPECT_EQ(troubles, QStringList());
    EXPECT_EQ(doubles(), 0);
}

// The program that charges a recovered preparation is killed once its
// create reached the service: the preparation stays closed to a second
// order while the sale is unresolved, and the reopened register settles
// the one sale.
TEST_F(OfflinePreparationChargeTest, AProgramKilledWhileChargingLeavesOneOrder)
{
    fake.rotateRefreshToken = false;
    row = QStringLiteral("killed");
    QUuid preparation;
    {
        auto register_ = model();
        register_->add(product("cafe", 1, 1234), 2);
        ASSERT_EQ(outcome(register_->previewOrder()), "");
        preparation = preparations().prepare(register_->drafts().active, clock.now()).id;
        register_->clearOrder();
    }
    const QString recovered = recoverAgain(preparation);
    sales->beforeCreate = FakeService::Reply::hold();
    const int held = service.heldCount();
    QProcess child;
    TestChild::start(child, "chargeTheRecoveredOrder",
                     {folder.path(), folder.filePath(row), service.origin().toString(),
                      QString::fromLatin1(service.certificate().certificate.toPem()),
                      QString::number(clock.now().toMSecsSinceEpoch())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held || child.state() == QProcess::NotRunning; }, 60000));
    ASSERT_GT(service.heldCount(), held);
    child.kill();
    child.waitForFinished();
    sales->beforeCreate.reset();
    sales->forgetHeldCreates();

    EXPECT_EQ(recoverAgain(preparation), kPending);
    auto reopened = model();
    ASSERT_EQ(reopened->draftID().toString(QUuid::WithoutBraces), recovered);
    for (int attempt = 0; attempt < 3 && reopened->state().kind() != State::Case::receipt; ++attempt)
        finish(reopened->reconcile());
    ASSERT_EQ(reopened->state().kind(), State::Case::receipt);
    reopened->done();
    EXPECT_EQ(recoverAgain(preparation), kCharged);
    EXPECT_EQ(sales->applied().size(), 1u);
    EXPECT_EQ(doubles(), 0);
}

// Over random runs ("--runs N", 5 unless given; "--seed S"): every preparation is charged
// once and closed, none is ever taken back as a second order.
TEST_F(OfflinePreparationChargeTest, RandomRunsMakeNoDoubleOrders)
{
    fake.rotateRefreshToken = false;
    const uint64_t seed = testSeed();
    const int runs = testRuns(5);
    std::mt19937_64 random(seed);
    QStringList troubles;
    for (int run = 0; run < runs; ++run) {
        row = QStringLiteral("run-%1").arg(run);
        const Fault fault = kFaults[random() % std::size(kFaults)];
        this->run(fault, run + 1, troubles);
    }
    const int twice = doubles();
    std::cout << seed << " seed, " << runs << " runs: " << twice << " double orders from preparations; "
              << (troubles.isEmpty() ? "every preparation charged, re-quoted as the active order or offered for recovery"
                                     : troubles.join("; ").toStdString())
              << std::endl;
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(troubles, QStringList());
}

}  // namespace
