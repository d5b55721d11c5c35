/*
 * Exercises the delivery model's two jobs, reading a listing and answering an order. A test puts
 * orders into the fake service, refreshes so the model holds them, and then compares the model's
 * orders, notice, failure and locks with the answers the service recorded. Acting on an order
 * first reads a new listing, so a connection fault meant for the action itself is set in
 * beforeAction, once that read is done. An order whose outcome stays open is locked until a later
 * listing shows it in another status.
 */
#include "connected/orders/DeliveryTestFixture.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

using DeliveryModel = ZeltoConnectedDeliveryModel;
using DeliveryOrder = ZeltoConnectedDeliveryOrder;
using Status = DeliveryOrder::Status;
using DeliveryAction = ZeltoConnectedDeliveryAction;
using DeliveryFault = FakeServiceDelivery::Fault;

const QString kUnverified = QStringLiteral("Quembino devolvió datos de pedidos que Zelto no pudo verificar.");
// This text and kUnconfirmed are expected as the notice of an action, while the other three are
// expected as the failure of a read.
const QString kChanged = QStringLiteral("El pedido cambió. Revisa su estado antes de elegir una acción.");
const QString kUnconfirmed =
    QStringLiteral("La acción sigue sin confirmar. Actualiza la bandeja para verificar el estado del pedido.");
const QString kServiceFailed = QStringLiteral("Quembino no pudo completar la consulta.");
const QString kNoConnection = QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.");

// Works on its own copy, so one valid order can serve as the base of many faulty ones, and calls
// can be nested to change several keys.
JsonValue with(JsonValue order, const char* key, JsonValue value)
{
    order.set(key, std::move(value));
    return order;
}

// Drops the key altogether, which is a different input from a key holding null.
JsonValue without(const JsonValue& order, const char* key)
{
    JsonValue::Object kept;
    for (const auto& member : order.object())
        if (member.first != key)
            kept.push_back(member);
    return JsonValue(std::move(kept));
}

class DeliveryModelTest : public DeliveryTest {
protected:
    void refresh() { await(model->refresh()); }
    const DeliveryModel::State& state() const { return model->state(); }
    // Returns a copy, which keeps the status it had when taken, whatever later refreshes bring.
    // The changed-order test relies on this. An id that is not listed fails the test but yields a
    // default order, so the test runs on.
    DeliveryOrder listed(const QString& id) const
    {
        for (const DeliveryOrder& order : state().orders)
            if (order.id == id)
                return order;
        ADD_FAILURE() << "not listed: " << id.toStdString();
        return {};
    }
    // Keeps the order of the listing, so comparing the result checks the sequence as well.
    QStringList references() const
    {
        QStringList shown;
        for (const DeliveryOrder& order : state().orders)
            shown << order.reference;
        return shown;
    }
};

TEST_F(DeliveryModelTest, AListingIsTakenWholeOrNotAtAll)
{
    delivery->put(FakeServiceDelivery::order("o-1", "pending"));
    delivery->put(FakeServiceDelivery::order("o-2", "accepting"));
    delivery->put(with(FakeServiceDelivery::order("o-3", "pending"), "folio", 1234));
    refresh();
    ASSERT_EQ(state().failure, std::nullopt);
    EXPECT_TRUE(state().enabled);
    EXPECT_EQ(references(), QStringList({"UE-o-1", "UE-o-2", "UE-o-3"}));
    EXPECT_EQ(model->pendingCount(), 2) << "an order being accepted waits for no answer";
    EXPECT_EQ(listed("o-3").folio, 1234);
    EXPECT_EQ(listed("o-1").lines, std::vector<DeliveryOrder::Line>({{"Hamburguesa doble", 2, QString("Sin cebolla")}}));

    const JsonValue good = FakeServiceDelivery::order("o-9", "pending");
    // Replies with status 200, so a failure in the cases built with it comes from the content
    // alone.
    const auto listing = [](std::vector<JsonValue> orders, bool enabled = true) {
        JsonValue list = JsonValue::emptyArray();
        for (auto& order : orders)
            list.push(std::move(order));
        return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"enabled", enabled}, {"orders", list}}));
    };
    struct Case {
        const char* name;
        FakeService::Reply reply;
        QString failure;
    };
    // The limits are probed one step past the longest accepted form: 129 against 128 for an id,
    // 161 against 160 for a reference. In the last two listing cases the orders are valid by
    // themselves; the fault is the repeated id, or orders sent along with enabled set to false.
    const Case cases[] = {
        {"not JSON", FakeService::Reply::text(200, "{\"enabled\":"), kUnverified},
        {"no enabled key", FakeService::Reply::json(200, parseJson(R"({"orders":[]})")), kUnverified},
        {"an unknown status", listing({with(good, "status", "lost")}), kUnverified},
        {"an unknown payment", listing({with(good, "payment", "cash")}), kUnverified},
        {"an unreadable date", listing({with(good, "receivedAt", "ayer")}), kUnverified},
        {"a missing date", listing({without(good, "receivedAt")}), kUnverified},
        {"an id with a space", listing({with(good, "id", "o 9")}), kUnverified},
        {"an id of 129 bytes", listing({with(good, "id", QString(129, u'a'))}), kUnverified},
        {"a blank reference", listing({with(good, "reference", " \n ")}), kUnverified},
        {"a reference of 161 units", listing({with(good, "reference", QString(161, u'r'))}), kUnverified},
        {"a line without a name",
         listing({with(good, "lines", JsonValue(JsonValue::Array{parseJson(R"({"name":"","quantity":1})")}))}),
         kUnverified},
        {"a line of no quantity",
         listing({with(good, "lines", JsonValue(JsonValue::Array{parseJson(R"({"name":"Té","quantity":0})")}))}),
         kUnverified},
        {"a folio of 0", listing({with(good, "folio", 0)}), kUnverified},
        {"one id twice", listing({good, good}), kUnverified},
        {"orders while disabled", listing({good}, false), kUnverified},
        {"a refusal of the read", FakeService::Reply::empty(500), kServiceFailed},
    };
    // Copied, because state() returns a reference to data that the refreshes below may change.
    const std::vector<DeliveryOrder> before = state().orders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delivery->failNextListing(c.reply);
        refresh();
        EXPECT_EQ(state().failure, c.failure);
        EXPECT_EQ(state().orders, before) << "the previous list stays";
        EXPECT_TRUE(state().enabled);
        // The first order is o-1, still pending, so its status would allow accepting and the
        // failure is what forbids it.
        EXPECT_FALSE(model->canAct(before.front(), DeliveryAction::accept)) << "no action while a failure shows";
    }
    // The longest sound forms pass, and a good read clears the failure.
    delivery->put(with(with(FakeServiceDelivery::order("o-4", "ready"), "reference", QString(160, u'r')), "id",
                       QString(128, u'a')));
    refresh();
    EXPECT_EQ(state().failure, std::nullopt);
    // Three orders from the start and the one just put, whose id "o-4" was replaced by 128
    // letters.
    EXPECT_EQ(state().orders.size(), 4u);
    EXPECT_EQ(delivery->applied(), QStringList());
}

// One action against every fault: each ends with its notice, the order
// locked while its outcome is open and unlocked once a listing shows it
// in another status; nothing is ever answered twice.
TEST_F(DeliveryModelTest, EveryActionEndsWithItsNoticeAndNeverTwice)
{
    // Applied says whether the service recorded the answer, locked whether the model still treats
    // the outcome as open, and failure what the model reports about reading the service.
    struct Case {
        const char* name;
        DeliveryFault fault;
        FakeService::ConnectionFault connection;
        bool applied;
        QString notice;
        bool locked;
        std::optional<QString> failure;
    };
    const QString confirmed = QStringLiteral("UE-o-%1 · Confirmando con Uber Eats");
    // A lost, malformed or late reply does not decide the result. If the service did apply the
    // action, the notice is the confirming one and the order is free. If it did not, after a drop
    // or a 500, the outcome counts as open and the order is locked. A 409 and a refused connection
    // are definite, so neither locks.
    const Case cases[] = {
        {"accepted", DeliveryFault::none, FakeService::ConnectionFault::none, true, confirmed, false, std::nullopt},
        {"dropped before applying", DeliveryFault::dropBefore, FakeService::ConnectionFault::none, false, kUnconfirmed, true,
         std::nullopt},
        {"dropped after applying", DeliveryFault::dropAfter, FakeService::ConnectionFault::none, true, confirmed, false,
         std::nullopt},
        {"409", DeliveryFault::conflict, FakeService::ConnectionFault::none, false, DeliveryModel::kRefused, false, std::nullopt},
        {"500", DeliveryFault::serverError, FakeService::ConnectionFault::none, false, kUnconfirmed, true, std::nullopt},
        {"malformed reply", DeliveryFault::malformed, FakeService::ConnectionFault::none, true, confirmed, false, std::nullopt},
        {"time-out", DeliveryFault::hold, FakeService::ConnectionFault::none, true, confirmed, false, std::nullopt},
        {"connection refused", DeliveryFault::none, FakeService::ConnectionFault::refused, false, DeliveryModel::kNotSent, false,
         kNoConnection},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case keeps its lock, its request count and its recorded answers apart
        // from those of the others. The same number later completes the expected notice.
        const QString id = QStringLiteral("o-%1").arg(++serial);
        delivery->put(FakeServiceDelivery::order(id, "pending"));
        refresh();
        const DeliveryOrder order = listed(id);
        ASSERT_TRUE(model->canAct(order, DeliveryAction::accept));
        delivery->failNextAction(c.fault);
        // The listing before the action goes through; the action meets the fault.
        beforeAction = [&] {
            // Set before the connections are dropped, so that the action has to connect anew and
            // meets the fault. The fixture clears beforeAction as it runs it, so the second try
            // further down does not trigger it again.
            service.setConnectionFault(c.connection);
            service.dropConnections();
        };
        // Started without waiting for the end, because the time-out case has to step in while the
        // request is under way.
        auto acting = begin(model->act(order, DeliveryAction::accept));
        if (c.fault == DeliveryFault::hold) {
            // The request must have reached the service before the clock moves. Advancing the
            // transport's clock then brings on the time-out without 25 real seconds passing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > 0; }, 20000));
            EXPECT_TRUE(model->isVerifying(id)) << "locked before the answer";
            transportClock.advance(25s);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state().acting; }, 20000));
        EXPECT_EQ(acting(), "");
        // Lifted before the next refresh, which has to reach the service.
        service.setConnectionFault(FakeService::ConnectionFault::none);
        // Fills the %1 left open in the confirming text: the third case gives "UE-o-3 ·
        // Confirmando con Uber Eats". The other notices have no placeholder and come through
        // unchanged.
        EXPECT_EQ(state().notice, c.notice.arg(serial));
        EXPECT_EQ(model->isVerifying(id), c.locked);
        EXPECT_EQ(state().failure, c.failure);
        // An exact count, so an answer applied twice fails as well as one that is missing.
        EXPECT_EQ(delivery->applied().count("accept " + id), c.applied ? 1 : 0);
        // A locked order offers nothing, and a second try sends nothing.
        refresh();
        // Taken from the latest listing, since a copy from an older one could be refused for being
        // out of date. The order is still pending here, which leaves the lock as the reason for
        // the refusal.
        const DeliveryOrder now = listed(id);
        if (c.locked) {
            EXPECT_FALSE(model->canAct(now, DeliveryAction::accept));
            await(model->act(now, DeliveryAction::accept));
            // The one request is the first attempt, which did reach the service in both locking
            // cases; a second one would make this 2.
            EXPECT_EQ(service.count("/api/mobile/pos/delivery/orders/" + id + "/action"), 1);
            // Put out of the way: the platform took it meanwhile, which the
            // next listing shows and which unlocks it.
            delivery->put(FakeServiceDelivery::order(id, "cancelled"));
            refresh();
            EXPECT_FALSE(model->isVerifying(id));
            EXPECT_EQ(state().notice, QStringLiteral("UE-%1 · Cancelado").arg(id));
        } else {
            delivery->put(FakeServiceDelivery::order(id, "rejected"));
        }
    }
    // One answer per order and status, whatever happened on the way.
    for (const QString& entry : delivery->applied())
        EXPECT_EQ(delivery->applied().count(entry), 1) << entry.toStdString();
}

TEST_F(DeliveryModelTest, AnOrderThatChangedMeanwhileGetsNothing)
{
    delivery->put(FakeServiceDelivery::order("o-1", "pending"));
    delivery->put(FakeServiceDelivery::order("o-2", "ready"));
    refresh();
    // Both copies are taken before the service changes o-1, so this one goes on saying pending.
    const DeliveryOrder pending = listed("o-1");
    const DeliveryOrder ready = listed("o-2");
    EXPECT_FALSE(model->canAct(ready, DeliveryAction::accept)) << "its status does not offer it";
    EXPECT_TRUE(model->canAct(ready, DeliveryAction::handoff));
    // The service moved it on before the operator confirmed.
    delivery->put(FakeServiceDelivery::order("o-1", "accepted"));
    await(model->act(pending, DeliveryAction::reject));
    EXPECT_EQ(state().notice, kChanged);
    // The listing read ahead of the action already shows o-1 as accepted, so the model stops
    // there. Nothing was sent, hence no outcome is open and no lock remains.
    EXPECT_EQ(service.count("/api/mobile/pos/delivery/orders/o-1/action"), 0);
    EXPECT_FALSE(model->isVerifying("o-1"));
    EXPECT_FALSE(model->canAct(pending, DeliveryAction::reject)) << "the copy from the old listing is refused";

    // This copy also dates from the first listing, but o-2 has not changed since, so the action
    // goes through.
    await(model->act(ready, DeliveryAction::handoff));
    EXPECT_EQ(state().notice, QStringLiteral("UE-o-2 · Entregado al repartidor"));
    EXPECT_EQ(delivery->applied(), QStringList({"handoff o-2"}));

    // A branch that stops taking delivery orders empties nothing by itself,
    // but a listing says so.
    delivery->setEnabled(false);
    refresh();
    // Disabled with no orders is a valid listing and is taken over, unlike the disabled listing
    // with an order that the first test expects to be refused.
    EXPECT_FALSE(state().enabled);
    EXPECT_TRUE(state().orders.empty());
}

}  // namespace
