/*
 * Runs reservations of a kiosk order against a KioskDesk that plays the service, with the claim
 * journal in a folder on disk. One helper wires the desk's read, products and claim into a
 * reservation; another runs its coroutine and flattens the outcome into a checkout or a sentence.
 * The tests then judge by the desk's records: bodies received, reads, catalog loads and claims
 * applied. Only the desk and the journal folder last between two attempts, so a test that reserves
 * twice builds a second reservation over them.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QProcess>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "connected/orders/wire/KioskOrderSamples.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/orders/kiosk/KioskDesk.h"
#include "support/TestChild.h"
#include "support/WaitFor.h"

namespace {

using Order = ZeltoConnectedKioskOrder;
using Case = ZeltoConnectedKioskReservationError::Case;

const ZeltoConnectedScope kReservationScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};
const ZeltoConnectedOwner kOwner{{"42", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};

// The desk is captured by reference and must outlive the reservation; the owner and the folder are
// copied into the closures. Owner and scope are separate arguments, so a caller acting as another
// register has to change both, or the two disagree and the reservation is refused.
ZeltoConnectedKioskReservation reservation(KioskDesk& desk, const QString& journalFolder,
                                           ZeltoConnectedOwner owner = kOwner, ZeltoConnectedScope scope = kReservationScope)
{
    ZeltoConnectedKioskReservation r;
    r.scope = scope;
    r.operatorID = owner.destination.userId;
    r.authorize = [owner]() -> QCoro::Task<ZeltoConnectedOwner> { co_return owner; };
    r.read = [&desk](ZeltoConnectedKioskWire::Selection selection) -> QCoro::Task<std::optional<Order>> {
        auto reading = desk.request(QStringLiteral("/api/mobile/pos/kiosk/read"),
                                    ZeltoConnectedKioskWire::readInput(selection, kReservationScope));
        co_return ZeltoConnectedKioskWire::read(co_await reading, selection, kReservationScope);
    };
    r.loadProducts = [&desk] { return desk.products(); };
    r.claim = [&desk, owner](QByteArray body) { return desk.claim(std::move(body), owner); };
    // Each call opens a journal on the same folder, which is how two reservations, or two
    // processes, come to share claim ids and leases.
    r.journal = [journalFolder] { return ZeltoConnectedKioskClaimJournal(journalFolder); };
    return r;
}

// The checkout, or the failure's sentence (empty for a cancellation).
struct Result {
    std::optional<ZeltoConnectedKioskCheckout> checkout;
    std::optional<QString> failure;
};

Result reserve(const ZeltoConnectedKioskReservation& reservation, const Order& order)
{
    Result result;
    bool done = false;
    // The coroutine reads its captures from the closure, which must outlive it.
    auto body = [&]() -> QCoro::Task<> {
        try {
            result.checkout = co_await reservation.reserve(order);
        } catch (const ZeltoCancelled&) {
            result.failure = QString();
        } catch (const ZeltoDescribedError& error) {
            result.failure = error.description();
        }
        done = true;
    };
    // A QCoro::Task starts at once, so the body has already run to its first suspension when this
    // returns; waitFor then waits for done, which the body sets after a success or a caught
    // failure.
    auto task = body();
    waitFor([&] { return done; });
    return result;
}

// What the operator reads for each case, written out here so that a changed
// sentence in the product fails the tests that expect it.
struct Sentence {
    Case kind;
    const char* text;
};
const Sentence kSentences[] = {
    {Case::changed, "El pedido cambió. Vuelve a consultar su folio antes de continuar."},
    {Case::completed, "Este pedido ya se cobró. Consulta el pedido en Ventas."},
    {Case::belongsToAnotherRegister, "El pedido está reservado por otra caja u operador."},
    {Case::catalogUnavailable, "Falta un producto verificable del pedido en el catálogo de esta caja."},
    {Case::inFlight, "Ya hay una reserva en curso para este pedido."},
    {Case::storage, "Zelto no pudo comprobar el registro local de la reserva."},
    {Case::uncertain, "La reserva sigue sin confirmar. Vuelve a abrir el mismo folio para verificarla."},
};

// Looks the case up in the table. A missing case is reported with ADD_FAILURE, since gtest's fatal
// assertions cannot be used in a function that returns a value; the empty string then lets the
// caller go on.
QString sentence(Case kind)
{
    for (const Sentence& known : kSentences)
        if (known.kind == kind)
            return QString::fromUtf8(known.text);
    ADD_FAILURE() << "no sentence for case " << int(kind);
    return {};
}

TEST(ZeltoConnectedKioskReservationError, EachCaseSaysItsSentence)
{
    for (const Sentence& known : kSentences) {
        SCOPED_TRACE(known.text);
        const ZeltoConnectedKioskReservationError error(known.kind);
        EXPECT_EQ(error.description(), QString::fromUtf8(known.text));
        EXPECT_STREQ(error.what(), known.text);
        EXPECT_EQ(error, ZeltoConnectedKioskReservationError(known.kind));
    }
    // Seven is the number of rows in the table, not a count taken from the enum: a new case needs
    // both a row and a new number here.
    EXPECT_EQ(std::size(kSentences), 7u);
}

// Reserves until the claim would leave, says its claim id and waits there
// to be killed.
ZELTO_TEST_CHILD(reserveUntilTheClaim)
{
    KioskDesk desk;
    // The child has a desk of its own; the journal folder passed as its argument is what it shares
    // with the parent test.
    ZeltoConnectedKioskReservation stopped = reservation(desk, arguments.at(0));
    // By the time claim is called the body already carries the claim id, so stopping here leaves a
    // process that has chosen its id and sent nothing to a desk.
    stopped.claim = [](QByteArray body) -> QCoro::Task<QByteArray> {
        TestChild::sayThenWait(parseJson(body).find("claimId")->toQString().toUtf8().constData());
        co_return QByteArray();
    };
    reserve(stopped, desk.current());
    return 0;
}

class ReservationTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    KioskDesk desk;
    QString journal = folder.path() + QStringLiteral("/Reservas de Zuzud");
};

TEST_F(ReservationTest, APendingOrderIsClaimedOnceAndPriced)
{
    const Order confirmed = desk.current();
    const Result result = reserve(reservation(desk, journal), confirmed);
    // The streamed part is evaluated only when the assertion fails, so failure is not dereferenced
    // when there is a checkout.
    ASSERT_TRUE(result.checkout) << result.failure->toStdString();
    const auto& checkout = *result.checkout;
    ASSERT_EQ(desk.claimBodies.size(), 1u);
    const JsonValue sent = parseJson(desk.claimBodies[0]);
    EXPECT_EQ(sent.find("documentId")->toQString(), "kiosk-1");
    EXPECT_EQ(sent.find("registerDocumentId")->toQString(), "reg-1");
    EXPECT_EQ(QUuid::fromString(sent.find("claimId")->toQString()), checkout.handoff.claimId);
    EXPECT_EQ(checkout.handoff, (ZeltoConnectedKioskHandoff{"kiosk-1", checkout.handoff.claimId, "reg-1"}));
    EXPECT_EQ(checkout.order.status, Order::Status::claimed);
    ASSERT_EQ(checkout.items.size(), 2u);
    EXPECT_EQ(checkout.items[0].id, 1);
    EXPECT_EQ(checkout.items[0].qty, 2);
    EXPECT_EQ(checkout.items[0].taxCategory, "standard");
    EXPECT_EQ(checkout.items[1].price, 2500) << "prices come from the catalog";
    EXPECT_EQ(checkout.lines[1].id, "p-2");
    EXPECT_EQ(checkout.note, QString::fromUtf8("Pedido K-000001\nZuzud · Comer aquí"));
    EXPECT_EQ(desk.claimsApplied, 1);

    // Reserving the claimed order again adopts it without a request.
    const Result again = reserve(reservation(desk, journal), checkout.order);
    ASSERT_TRUE(again.checkout);
    EXPECT_EQ(again.checkout->handoff, checkout.handoff);
    EXPECT_EQ(desk.claimBodies.size(), 1u);
}

// Every refusal: the least change that reaches it, its sentence, and no
// claim applied at the service.
TEST_F(ReservationTest, Refusals)
{
    struct Row {
        const char* name;
        std::function<void(KioskDesk&, Order& confirmed, ZeltoConnectedOwner& owner)> arrange;
        QString expected;
        // 0 when the order or the owner is refused before the products are loaded, 1 when the
        // products themselves are the reason.
        int catalogLoads;
    };
    const QString scopeChanged = ZeltoConnectedError::scopeChanged().description();
    // The first three rows change the desk's order after the operator saw it, for example p-1
    // going from 2 to 3, so the reservation's own read no longer matches. The completed row leaves
    // the desk alone and changes the order the operator holds. The two claimed rows each get one
    // half of the claimant wrong, actor 42 on reg-2 and then actor 43 on reg-1, so both halves
    // must match.
    const Row rows[] = {
        {"the quantity changed", [](KioskDesk& d, Order&, auto&) { d.orders[0].set("lines", parseJson(std::string_view(R"([{"productDocumentId":"p-1","quantity":3},{"productDocumentId":"p-2","quantity":1}])"))); }, sentence(Case::changed), 0},
        {"the note changed", [](KioskDesk& d, Order&, auto&) { d.orders[0].set("note", "sin azúcar"); }, sentence(Case::changed), 0},
        {"the quote hash changed", [](KioskDesk& d, Order&, auto&) { d.orders[0].set("quote", parseJson(std::string_view(R"({"totalCents":7000,"quoteHash":"h2"})"))); }, sentence(Case::changed), 0},
        {"completed as seen", [](KioskDesk&, Order& o, auto&) { o.status = Order::Status::completed; o.claim = Order::Claim{QUuid::createUuid(), "42", "reg-1"}; o.orderDocumentId = "ord-1"; }, sentence(Case::completed), 0},
        {"claimed by this operator elsewhere", [](KioskDesk& d, Order&, auto&) { d.orders[0] = KioskOrderSamples::order(R"({"lines":[{"productDocumentId":"p-1","quantity":2},{"productDocumentId":"p-2","quantity":1}],"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-2"}})"); }, sentence(Case::belongsToAnotherRegister), 0},
        {"claimed by another operator here", [](KioskDesk& d, Order&, auto&) { d.orders[0] = KioskOrderSamples::order(R"({"lines":[{"productDocumentId":"p-1","quantity":2},{"productDocumentId":"p-2","quantity":1}],"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":43,"registerDocumentId":"reg-1"}})"); }, sentence(Case::belongsToAnotherRegister), 0},
        {"a product missing", [](KioskDesk& d, Order&, auto&) { d.catalog.pop_back(); }, sentence(Case::catalogUnavailable), 1},
        {"a product listed twice", [](KioskDesk& d, Order&, auto&) { d.catalog.push_back(d.catalog.back()); }, sentence(Case::catalogUnavailable), 1},
        {"two lines of one numeric id", [](KioskDesk& d, Order&, auto&) { d.catalog[1].set("id", 1); }, sentence(Case::catalogUnavailable), 1},
        {"no numeric id", [](KioskDesk& d, Order&, auto&) { std::erase_if(d.catalog[1].object(), [](const auto& m) { return m.first == "id"; }); }, sentence(Case::catalogUnavailable), 1},
        {"a blank tax category", [](KioskDesk& d, Order&, auto&) { d.catalog[1].set("taxCategoryCode", "  "); }, sentence(Case::catalogUnavailable), 1},
        {"a product of another branch", [](KioskDesk& d, Order&, auto&) { d.catalog[1].set("branchDocumentId", "branch-2"); }, sentence(Case::catalogUnavailable), 1},
        {"an owner of another register", [](KioskDesk&, Order&, ZeltoConnectedOwner& o) { o.destination.registerId = "reg-2"; }, scopeChanged, 0},
        {"an owner of another user", [](KioskDesk&, Order&, ZeltoConnectedOwner& o) { o.destination.userId = "43"; }, scopeChanged, 0},
        {"an order of another branch", [](KioskDesk&, Order& o, auto&) { o.branchDocumentId = "branch-2"; }, scopeChanged, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KioskDesk desk;
        Order confirmed = desk.current();
        ZeltoConnectedOwner owner = kOwner;
        row.arrange(desk, confirmed, owner);
        auto built = reservation(desk, journal, owner);
        // reservation() copies the owner's user into operatorID. Put back to 42, it differs from
        // the owner in the row with user 43; without this line the two would agree and the row
        // would not test the mismatch.
        built.operatorID = "42";
        // Taken after arrange, so the comparison below shows what reserve did to the order and not
        // the row's own change.
        const JsonValue before = desk.orders[0];
        const Result result = reserve(built, confirmed);
        EXPECT_EQ(result.failure, row.expected);
        EXPECT_TRUE(desk.claimBodies.empty());
        EXPECT_EQ(desk.orders[0], before);
        EXPECT_EQ(desk.catalogLoads, row.catalogLoads);
    }
}

TEST_F(ReservationTest, OneFaultAtATimeOnTheClaim)
{
    using Fault = KioskDesk::Fault;
    struct Row {
        const char* name;
        Fault fault;
        // The first attempt's sentence; none when it succeeds.
        std::optional<QString> first;
        // How often the order is read again after a failed claim: 1 when the claim may have
        // reached the service, 0 when it is known not to have left.
        int readsAfterClaim;
    };
    // The extra read decides the first outcome. With dropAfter and malformed it finds the claim
    // applied and the first attempt succeeds; with dropBefore and serverError it finds no claim to
    // adopt and the attempt stays uncertain.
    const Row rows[] = {
        {"dropped before it applies", Fault::dropBefore, sentence(Case::uncertain), 1},
        {"dropped after it applied", Fault::dropAfter, std::nullopt, 1},
        {"500", Fault::serverError, sentence(Case::uncertain), 1},
        {"a malformed 2xx", Fault::malformed, std::nullopt, 1},
        {"refused before sending", Fault::notSent, ZeltoConnectedSaleError::notSent().description(), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir own;
        KioskDesk desk;
        // Set once and not cleared before the second attempt, which must succeed: the first claim
        // is expected to use the fault up.
        desk.fault = row.fault;
        const Order confirmed = desk.current();
        const Result first = reserve(reservation(desk, own.path()), confirmed);
        EXPECT_EQ(first.failure, row.first);
        // One read before the claim checks the confirmed order against the service. After
        // dropAfter the count is 1 + 1 = 2, after notSent 1 + 0 = 1.
        EXPECT_EQ(desk.reads, 1 + row.readsAfterClaim);
        // The operator opens the same folio again and reserves again: the
        // same claim id goes out, and the service holds one claim.
        const Result second = reserve(reservation(desk, own.path()), desk.current());
        ASSERT_TRUE(second.checkout) << second.failure->toStdString();
        EXPECT_EQ(desk.claimsApplied, 1);
        for (const auto& body : desk.claimBodies)
            EXPECT_EQ(body, desk.claimBodies.front());
        EXPECT_EQ(QUuid::fromString(parseJson(desk.claimBodies.front()).find("claimId")->toQString()),
                  second.checkout->handoff.claimId);
    }
}

TEST_F(ReservationTest, TwoRegistersReserveOneOrder)
{
    // Read once, before either claim, so the second register also confirms an order that looked
    // pending. It must still hear that another register holds it, not that the order changed.
    const Order seen = desk.current();
    auto otherOwner = kOwner;
    otherOwner.destination.registerId = "reg-2";
    otherOwner.deviceID = "device-2";
    auto otherScope = kReservationScope;
    otherScope.registerID = "reg-2";
    const Result first = reserve(reservation(desk, journal), seen);
    // A journal folder of its own, as another device would have: the refusal has to come from the
    // claim at the desk, not from a lease in the first register's folder.
    const Result second = reserve(reservation(desk, folder.path() + "/other", otherOwner, otherScope), seen);
    ASSERT_TRUE(first.checkout);
    EXPECT_EQ(second.failure, QString::fromUtf8("El pedido está reservado por otra caja u operador."));
    EXPECT_EQ(desk.claimsApplied, 1);
}

TEST_F(ReservationTest, ALinkedOrderNeedsNoCatalogNorClaim)
{
    // orderDocumentId says that a sale order is already linked, and the claim matches actor 42 on
    // reg-1. The checkout then comes back without items or lines, so there is nothing to price.
    desk.orders[0] = KioskOrderSamples::order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"},"orderDocumentId":"ord-1"})");
    const Result result = reserve(reservation(desk, journal), desk.current());
    ASSERT_TRUE(result.checkout) << result.failure->toStdString();
    EXPECT_TRUE(result.checkout->items.empty());
    EXPECT_TRUE(result.checkout->lines.empty());
    EXPECT_EQ(desk.catalogLoads, 0);
    EXPECT_TRUE(desk.claimBodies.empty());
}

TEST_F(ReservationTest, ASecondReservationWhileTheLeaseIsHeld)
{
    const ZeltoConnectedKioskClaimJournal held(journal);
    const auto lease = held.acquire(kOwner, "kiosk-1", std::nullopt);
    const Result result = reserve(reservation(desk, journal), desk.current());
    EXPECT_EQ(result.failure, sentence(Case::inFlight));
    EXPECT_TRUE(desk.claimBodies.empty());
}

TEST_F(ReservationTest, TheOwnerMovesBeforeTheClaim)
{
    auto moving = reservation(desk, journal);
    int readings = 0;
    moving.authorize = [&readings]() -> QCoro::Task<ZeltoConnectedOwner> {
        auto owner = kOwner;
        // The first reading still matches and the second names reg-2. The refusal with no claim
        // body shows that the owner is asked for again before the claim is sent.
        if (++readings == 2)
            owner.destination.registerId = "reg-2";
        co_return owner;
    };
    EXPECT_EQ(reserve(moving, desk.current()).failure, ZeltoConnectedError::scopeChanged().description());
    EXPECT_TRUE(desk.claimBodies.empty());

    ZeltoConnectedKioskReservation cancelled = reservation(desk, journal);
    cancelled.cancel.cancel();
    EXPECT_EQ(reserve(cancelled, desk.current()).failure, QString());
}

TEST_F(ReservationTest, AProcessKilledBeforeItsClaimLeftLeavesItsClaimIdToTheNext)
{
    QProcess child;
    TestChild::start(child, "reserveUntilTheClaim", {journal});
    // The child prints its id from inside the claim call, so a line here means that it already
    // holds the lease and is waiting.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    const QUuid recorded = QUuid::fromString(QString::fromUtf8(child.readLine().trimmed()));
    ASSERT_FALSE(recorded.isNull());
    // While it lives, its lease keeps this process out.
    EXPECT_EQ(reserve(reservation(desk, journal), desk.current()).failure, sentence(Case::inFlight));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // The signal does not wait for the child to end. Its lease goes with the process, so the next
    // attempt must come after this.
    child.waitForFinished(30000);

    const Result result = reserve(reservation(desk, journal), desk.current());
    ASSERT_TRUE(result.checkout) << result.failure->toStdString();
    EXPECT_EQ(result.checkout->handoff.claimId, recorded);
    ASSERT_EQ(desk.claimBodies.size(), 1u);
    EXPECT_EQ(QUuid::fromString(parseJson(desk.claimBodies.front()).find("claimId")->toQString()), recorded);
    EXPECT_EQ(desk.claimsApplied, 1);
}

TEST(ZeltoConnectedKioskReservationNote, HandOverAndNote)
{
    auto order = ZeltoConnectedJson::fromJson<Order>(KioskOrderSamples::order(R"({"fulfillment":"takeaway","note":"  sin hielo \n"})"));
    EXPECT_EQ(ZeltoConnectedKioskReservation::note(order), QString::fromUtf8("Pedido K-000001\nZuzud · Para llevar\nsin hielo"));
    // With no hand-over the separator goes as well, and a note of blanks adds no third line.
    order.fulfillment = Order::Fulfillment::none;
    order.note = "   ";
    EXPECT_EQ(ZeltoConnectedKioskReservation::note(order), QString::fromUtf8("Pedido K-000001\nZuzud"));
}

}  // namespace
