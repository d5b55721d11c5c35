#include <cinttypes>
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "SaleModelChild.h"
#include "SaleModelFixture.h"
#include "platform/JsonStreamWriter.h"
#include "support/TestChild.h"
#include "support/TestOption.h"

// The fault run: random sales through the sale model as the screen drives
// it, against the loopback service over TLS. Each sale meets faults drawn
// from the run's seed (lost, silent, refused or malformed answers on the
// create, failed read-backs, lost charge answers, a declined card, a shift
// closing, the selling program killed at a named step), then the cashier's
// recovery as a person takes it. The service's own record is the judge:
// every order it applied, keyed by what was bought, and the money its
// terminal took; never the register's journal.
//
// A new seed each time, printed; `--seed N` replays one, `--runs N` sets how
// many sales (20 by default).

namespace {

using namespace std::chrono_literals;
using Method = ZeltoConnectedCheckoutMethod;
using Tender = ZeltoConnectedCheckoutTender;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using Action = ZeltoConnectedSaleModel::TerminalAction;
using Reply = FakeService::Reply;

constexpr int kDefaultRuns = 20;
// The cashier's presses of "Recuperar venta", the terminal's buttons or
// the search before the register counts as blocked.
constexpr int kMostSteps = 10;

enum class Payment { cash, card, mixed };

const char* name(Payment payment)
{
    switch (payment) {
    case Payment::cash:
        return "cash";
    case Payment::card:
        return "card on the terminal";
    case Payment::mixed:
        return "cash and card on the terminal";
    }
    return "";
}

// The cash handed over: the total rounded up to the next 50 pesos.
int64_t handedOver(int64_t cents)
{
    return (cents / 5000 + 1) * 5000;
}

// The checkout's payment of the quoted order, as the cashier enters it.
QCoro::Task<> pay(ZeltoConnectedSaleModel& model, Payment payment)
{
    const QString id = model.review()->id;
    const int64_t total = model.review()->quote.totalCents;
    const int64_t cash = total / 4;
    switch (payment) {
    case Payment::cash:
        break;
    case Payment::card:
        return model.submit(id, {Method::card, {{Tender::card, total, {}, {}, {}}}, {}}, kClip);
    case Payment::mixed:
        return model.submit(
            id, {Method::mixed, {{Tender::cash, cash, handedOver(cash), {}, {}}, {Tender::card, total - cash, {}, {}, {}}}, {}},
            kClip);
    }
    return model.charge(id, handedOver(total));
}

}  // namespace

// The program that sells one run's working order, killed by the test at a
// named step. Arguments: the session's folder, the run's folder, the
// service's origin, the certificate it trusts, the moment (milliseconds
// since 1970) and the payment (its number in Payment).
ZELTO_TEST_CHILD(sellTheRunsOrder)
{
    const SaleModelChild child(arguments.at(0), arguments.at(1), QUrl(arguments.at(2)), arguments.at(3).toLatin1(),
                               QDateTime::fromMSecsSinceEpoch(arguments.at(4).toLongLong(), QTimeZone::utc()));
    ZeltoConnectedSaleModel* model = child.model();
    if (!model)
        return 2;
    const QString failure = describe([&] {
        ConnectedTest::await(model->quote());
        ConnectedTest::await(pay(*model, Payment(arguments.at(5).toInt())));
    });
    return failure.isEmpty() ? 0 : 1;
}

namespace {

// Runs the event loop until `holds` does; false when a minute of real time
// passed first (a hung test, not a timing assumption).
bool spinUntil(const std::function<bool()>& holds)
{
    if (holds())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (holds())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return holds();
}


// What the service's record shows of the sales.
struct Count {
    int doubleOrders = 0;
    int doubleCharges = 0;
    int lostSales = 0;
    int blockedRegisters = 0;
    int givenUpApplied = 0;
    int leftOwingCharged = 0;
    // How the runs ended: receipt, given up, left owing.
    int receipts = 0;
    int givenUp = 0;
    int leftOwing = 0;
};

class ZeltoConnectedSaleStressTest;

// One answer a fault gives in place of the service's own.
struct Shot {
    Reply reply;
    // The service applied the sale before answering.
    bool afterApplying = false;
};

// A fault of the create request. `shot` gives the answer of the `call`th
// create since it was armed (0 for the first), or nothing to let it through;
// `applied` is drawn for the faults that may come after the service applied
// the sale, and `attempts` is how many creates it lasts, -1 for good.
struct CreateFault {
    const char* name;
    // It may come after the service applied the sale.
    bool mayFollowApplying;
    // A real service gets over it once the cashier has waited: what is left
    // of it is cleared when the cashier's patience runs out, unless it lasts
    // for good.
    bool passes;
    // It may last for good.
    bool mayLastForGood;
    std::function<std::optional<Shot>(ZeltoConnectedSaleStressTest&, int call, bool applied, int attempts)> shot;
};

// A fault of the order's read-back, or of the charge's answer once the
// charge is made: the reply given in place of the service's own.
struct ReplyFault {
    const char* name;
    Reply reply;
};

// Where the selling program dies: `arm` makes the service hold that
// request, and the test kills the program once it is held.
struct KillStep {
    const char* name;
    bool cardOnly;
    std::function<void(ZeltoConnectedSaleStressTest&)> arm;
};

// Everything one sale draws from the seed.
struct Draw {
    int index = 0;
    Payment payment = Payment::cash;
    int64_t priceCents = 0;
    int64_t quantity = 1;
    // Makes the purchase unique, so the service's record is keyed by it.
    QString note;

    const CreateFault* create = nullptr;
    bool applied = false;
    int createAttempts = 0;
    const ReplyFault* readBack = nullptr;
    int readBackAttempts = 0;
    const ReplyFault* charge = nullptr;
    int chargeAttempts = 0;
    bool declined = false;
    const KillStep* kill = nullptr;
    // Another register of the branch sells the same amount, paid the same
    // way, a moment before: another cart, so another quote.
    bool elsewhere = false;
    // A create the service held is applied after its client gave up, yet
    // while a request may still be on its way: before the search that
    // could prove the sale absent.
    bool late = false;

    // The cashier's presses of "Recuperar venta" or the terminal's buttons
    // before looking the sale up in Quembino.
    int patience = 1;
    // After the faults that pass have passed, the cashier recovers once
    // more before searching.
    bool triesAgain = false;
    // The cashier cancels a charge that still waits at the terminal.
    bool cancels = false;
    // Cashier's steps before the customer taps the card.
    int customerWaits = 0;

    std::string text() const
    {
        const auto lasting = [](int attempts) {
            return attempts < 0 ? QStringLiteral("for good") : QStringLiteral("%1 time(s)").arg(attempts);
        };
        QStringList parts{QString::fromLatin1(name(payment))};
        if (create)
            parts << QStringLiteral("create %1%2, %3")
                         .arg(QString::fromLatin1(create->name), applied ? QStringLiteral(" after applying") : QString(),
                              lasting(createAttempts));
        if (readBack)
            parts << QStringLiteral("read-back %1, %2").arg(QString::fromLatin1(readBack->name), lasting(readBackAttempts));
        if (charge)
            parts << QStringLiteral("charge %1, %2").arg(QString::fromLatin1(charge->name), lasting(chargeAttempts));
        if (declined)
            parts << QStringLiteral("the first card declined");
        if (kill)
            parts << QStringLiteral("killed at %1").arg(QString::fromLatin1(kill->name));
        if (late)
            parts << QStringLiteral("a held create applied late");
        if (elsewhere)
            parts << QStringLiteral("the same amount sold at another register");
        parts << QStringLiteral("patience %1%2%3")
                     .arg(QString::number(patience), triesAgain ? QStringLiteral(", tries again") : QString(),
                          cancels ? QStringLiteral(", cancels a waiting charge") : QString());
        if (payment != Payment::cash)
            parts << QStringLiteral("the customer waits %1 step(s)").arg(customerWaits);
        return QStringLiteral("run %1 (%2)").arg(QString::number(index), parts.join(QStringLiteral("; "))).toStdString();
    }
};

// How the sale ended on the screen.
struct Ending {
    enum class Kind { receipt, givenUp, leftOwing, unresolved };
    Kind kind = Kind::unresolved;
    // The receipt's order, or the order left owing its card part.
    std::optional<QString> documentID;
};

class ZeltoConnectedSaleStressTest : public SaleModelTest {
public:
    void SetUp() override
    {
        SaleModelTest::SetUp();
        // The killed program refreshes the same saved session.
        fake.rotateRefreshToken = false;
        operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), [this](const FakeService::Request& request) {
            ++quoteReads;
            if (holdQuote > 0 && --holdQuote == 0)
                return Reply::hold();
            return Reply::json(200, quoteReply(request.json(), quoteTaxPercent(quoteReads)));
        });
    }

    // What a cashier's operation ended with, "" when it succeeded. A request
    // the service holds ends at the transport's own time-out, reached on the
    // transport's clock: it is the last request to have started, so its
    // time-out is the newest sleep there.
    template <typename T>
    QString act(QCoro::Task<T> task)
    {
        ConnectedTest::Started<T> started(std::move(task));
        int held = service.heldCount();
        while (!started.done()) {
            if (!spinUntil([&] { return started.done() || service.heldCount() > held; }))
                break;
            held = service.heldCount();
            if (!started.done())
                if (const auto left = transportClock.newestDeadline()) {
                    transportClock.advance(std::max(*left, 0ms) + 1ms);
                    QCoreApplication::processEvents();
                }
        }
        return describe([&] { started.result(); });
    }

    // The faults of this run lasting past the cashier's patience, the ones
    // a real service gets over, are gone.
    bool passed = false;
    // A fault closed the sale's shift.
    bool shiftClosed = false;
    // The order this run's card sale was left owing its card part.
    std::optional<QString> leftOwing;
    // The quote request that is held, counting from 1; 0 for none.
    int holdQuote = 0;
    // The orders the service made before this run.
    size_t before = 0;

    // The body of the sale another register makes of the same amount as
    // `run`, paid the same way.
    static QByteArray soldElsewhere(const Draw& run)
    {
        const ZeltoConnectedSaleItem line{900'000 + run.index, "OTRA", "Venta de otra caja", run.priceCents, run.quantity,
                                          "standard", std::nullopt, std::nullopt};
        JsonValue reply = quoteReply(JsonValue(JsonValue::Object{{"lines", JsonValue(JsonValue::Array{toJson(line)})}}), 16);
        reply.set("context", JsonValue(JsonValue::Object{{"quoteHash", QString(64, u'd')}}));
        JsonStreamWriter writer;
        writer.value(reply);
        const ZeltoConnectedSaleQuote quote =
            ZeltoConnectedSaleWire::quote(writer.takeBytes(), {line}, std::nullopt, std::nullopt);
        using Part = ZeltoConnectedSalePaymentPart;
        using Paid = ZeltoConnectedSalePaymentMethod;
        const int64_t total = quote.totalCents;
        const int64_t cash = total / 4;
        ZeltoConnectedSalePaymentInput payment;
        int64_t card = 0;
        switch (run.payment) {
        case Payment::cash:
            payment.parts = {Part{Paid::cash, total, handedOver(total), {}, {}}};
            break;
        case Payment::card:
            card = total;
            payment.parts = {Part{Paid::card, total, {}, {}, {}}};
            break;
        case Payment::mixed:
            card = total - cash;
            payment.parts = {Part{Paid::cash, cash, handedOver(cash), {}, {}}, Part{Paid::card, card, {}, {}, {}}};
            break;
        }
        return ZeltoConnectedSaleWire::createRequest({.items = {line},
                                                      .quote = quote,
                                                      .payment = payment,
                                                      .terminalCardCents = card,
                                                      .notes = QStringLiteral("Venta de otra caja"),
                                                      .idempotencyKey = QStringLiteral("otra-caja-%1").arg(run.index)});
    }

    // The order made just before this run: another register's sale of the
    // same amount, or this register's previous sale; one the service never
    // made before the first.
    Reply otherOrder() const
    {
        if (before == 0)
            return created("ord-0", "F-0");
        const auto& order = sales->applied()[before - 1];
        return created(order.documentID, order.folio);
    }

    // The order another register made of this run's very cart, paid the
    // same way, under its own key and note; made the first time it is named.
    std::optional<FakeServiceSales::Order> sameCart;
    Reply sameCartElsewhere()
    {
        if (!sameCart) {
            const auto pending = journal().registerPending(owner());
            EXPECT_TRUE(pending) << "named while no sale of this register was sent";
            if (!pending)
                return Reply::drop();
            ZeltoConnectedSaleCreateRequest other =
                ZeltoConnectedSaleWire::intent(pending->entry.body(), pending->entry.stockException());
            other.idempotencyKey = QStringLiteral("otra-caja-") + other.idempotencyKey;
            other.notes = QStringLiteral("Venta de otra caja");
            sales->makeElsewhere(ZeltoConnectedSaleWire::encode(other));
            sameCart = sales->applied().back();
        }
        return created(sameCart->documentID, sameCart->folio);
    }

    static const std::vector<CreateFault>& createFaults();
    static const std::vector<ReplyFault>& readBackFaults();
    static const std::vector<ReplyFault>& chargeFaults();
    static const std::vector<KillStep>& killSteps();

    Draw draw(uint64_t seed, int index);
    // Sells `runs` sales drawn from `seed`, each draw changed by `shape`
    // when given, and counts what the service applied.
    Count sell(uint64_t seed, int runs, const std::function<void(Draw&)>& shape);
    void arm(const Draw& run);
    void killAt(const Draw& run);
    std::unique_ptr<Model> cashierSells(const Draw& run);
    void recover(Model& model, const Draw& run);
    void cashierStep(Model& model, const Draw& run, bool& cancelled);
    void customerTurn(const Draw& run, int& steps);
    Ending ending(Model& model);
};

// The lasting faults count their calls; "for good" never runs out.
bool lasts(int call, int attempts)
{
    return attempts < 0 || call < attempts;
}

const std::vector<CreateFault>& ZeltoConnectedSaleStressTest::createFaults()
{
    using T = ZeltoConnectedSaleStressTest;
    static const std::vector<CreateFault> list = {
        // The connection fails: it comes back.
        {"dropped", true, true, true,
         [](T&, int call, bool applied, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{Reply::drop(), applied}) : std::nullopt;
         }},
        {"silent until the time-out", true, true, true,
         [](T&, int call, bool applied, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{Reply::hold(), applied}) : std::nullopt;
         }},
        // The service fails, even after it applied the sale: it comes back.
        {"a 500", true, true, true,
         [](T&, int call, bool applied, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{Reply::json(500, JsonValue::emptyObject()), applied})
                                          : std::nullopt;
         }},
        {"a malformed answer", true, true, true,
         [](T&, int call, bool applied, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{Reply::text(201, "{\"data\":"), applied}) : std::nullopt;
         }},
        // A refusal no client knows: the service's own trouble, which passes.
        {"a 409 with an unknown code", true, true, true,
         [](T&, int call, bool applied, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{conflict("ORDER_ENGINE_PAUSED"), applied}) : std::nullopt;
         }},
        // A listed code proves nothing was applied; the stock stays short.
        {"a 409 STOCK_INSUFFICIENT", false, false, true,
         [](T&, int call, bool, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{conflict("STOCK_INSUFFICIENT"), false}) : std::nullopt;
         }},
        // The prices changed meanwhile: the stored request stays refused.
        {"answer lost, then resends refused with TAX_QUOTE_CHANGED", true, false, true,
         [](T&, int call, bool applied, int attempts) -> std::optional<Shot> {
             if (call == 0)
                 return Shot{Reply::drop(), applied};
             return lasts(call - 1, attempts) ? std::optional(Shot{conflict("TAX_QUOTE_CHANGED"), false}) : std::nullopt;
         }},
        // A reply sent to the wrong client, by a proxy say: it passes.
        {"an answer naming an order that is not this sale", true, true, true,
         [](T& t, int call, bool applied, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{t.otherOrder(), applied}) : std::nullopt;
         }},
        // Another register's order of this very cart, made a moment ago,
        // named in place of this sale, which the service never applied:
        // only the key it was made under tells it apart.
        {"an answer naming another register's order of the same cart, nothing applied", false, true, true,
         [](T& t, int call, bool, int attempts) {
             return lasts(call, attempts) ? std::optional(Shot{t.sameCartElsewhere(), false}) : std::nullopt;
         }},
        // The shift is closed once the answer is lost, and stays closed
        // until a supervisor reopens it at the cashier's request.
        {"answer lost, then the shift closed", true, false, false,
         [](T& t, int call, bool applied, int) -> std::optional<Shot> {
             if (call != 0)
                 return std::nullopt;
             t.shiftOpen = [](int) { return false; };
             t.shiftClosed = true;
             return Shot{Reply::drop(), applied};
         }},
    };
    return list;
}

// Reads come back once the service does: what is left of these is cleared
// when the cashier's patience runs out, and none lasts for good, or no
// register could ever prove a sale.
const std::vector<ReplyFault>& ZeltoConnectedSaleStressTest::readBackFaults()
{
    static const std::vector<ReplyFault> list = {
        {"a 500", Reply::json(500, JsonValue::emptyObject())},
        {"a malformed answer", Reply::text(200, "{\"data\":")},
        {"dropped", Reply::drop()},
        {"silent until the time-out", Reply::hold()},
    };
    return list;
}

// The charge is made, then its answer proves nothing. The network comes
// back: what is left of these is cleared when the cashier's patience runs
// out, and none lasts for good.
const std::vector<ReplyFault>& ZeltoConnectedSaleStressTest::chargeFaults()
{
    static const std::vector<ReplyFault> list = {
        {"dropped", Reply::drop()},
        {"silent until the time-out", Reply::hold()},
        {"an answer without its intent id", Reply::json(200, parseJson(R"({"status":"pending"})"))},
    };
    return list;
}

const std::vector<KillStep>& ZeltoConnectedSaleStressTest::killSteps()
{
    using T = ZeltoConnectedSaleStressTest;
    static const std::vector<KillStep> list = {
        {"the quote", false, [](T& t) { t.holdQuote = 1; }},
        {"the checkout's fresh quote", false, [](T& t) { t.holdQuote = 2; }},
        {"the create, before it is applied", false, [](T& t) { t.sales->beforeCreate = Reply::hold(); }},
        {"the create, applied and not yet answered", false, [](T& t) { t.sales->afterCreate = Reply::hold(); }},
        {"the read-back", false, [](T& t) { t.sales->readBackFault = Reply::hold(); }},
        {"the charge, made and not yet answered", true, [](T& t) { t.sales->chargeFault = Reply::hold(); }},
    };
    return list;
}

Draw ZeltoConnectedSaleStressTest::draw(uint64_t seed, int index)
{
    // Each run has a generator of its own, so that fewer runs of a seed
    // replay the same first sales.
    std::seed_seq sequence{uint32_t(seed), uint32_t(seed >> 32), uint32_t(index)};
    std::mt19937_64 random(sequence);
    const auto below = [&](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(random)); };
    const auto percent = [&](int chance) { return below(100) < chance; };
    // 1 to 3 attempts, or for good one time in five.
    const auto attempts = [&](bool forGood) { return forGood && percent(20) ? -1 : 1 + below(3); };

    Draw run;
    run.index = index;
    run.payment = Payment(below(3));
    // A price of this run alone.
    run.priceCents = 1000 + 10 * index + below(10);
    run.quantity = 1 + below(3);
    run.note = QStringLiteral("Venta %1 de la semilla %2").arg(index).arg(seed);
    const bool card = run.payment != Payment::cash;
    if (percent(80)) {
        run.create = &createFaults()[size_t(below(int(createFaults().size())))];
        run.applied = run.create->mayFollowApplying && percent(50);
        run.createAttempts = attempts(run.create->mayLastForGood);
    }
    if (percent(30)) {
        run.readBack = &readBackFaults()[size_t(below(int(readBackFaults().size())))];
        run.readBackAttempts = attempts(false);
    }
    if (card && percent(40)) {
        run.charge = &chargeFaults()[size_t(below(int(chargeFaults().size())))];
        run.chargeAttempts = attempts(false);
    }
    run.declined = card && percent(25);
    if (percent(25)) {
        std::vector<const KillStep*> steps;
        for (const KillStep& step : killSteps())
            if (card || !step.cardOnly)
                steps.push_back(&step);
        run.kill = steps[size_t(below(int(steps.size())))];
    }
    run.late = percent(50);
    run.elsewhere = percent(40);
    run.patience = 1 + below(3);
    run.triesAgain = percent(50);
    run.cancels = card && percent(30);
    run.customerWaits = below(3);
    return run;
}

void ZeltoConnectedSaleStressTest::arm(const Draw& run)
{
    if (run.create) {
        // Every create meets eachBeforeCreate first: it counts the calls.
        auto calls = std::make_shared<int>(-1);
        const auto shot = [this, run, calls](bool afterApplying) -> std::optional<Reply> {
            if (passed && run.create->passes && run.createAttempts >= 0)
                return std::nullopt;
            const auto fault = run.create->shot(*this, *calls, run.applied, run.createAttempts);
            if (!fault || fault->afterApplying != afterApplying)
                return std::nullopt;
            return fault->reply;
        };
        sales->eachBeforeCreate = [calls, shot] {
            ++*calls;
            return shot(false);
        };
        sales->eachAfterCreate = [shot] { return shot(true); };
    }
    // Lets the first `spared` calls through.
    const auto lasting = [this](const ReplyFault* fault, int attempts,
                                int spared) -> std::function<std::optional<Reply>()> {
        if (!fault)
            return nullptr;
        auto calls = std::make_shared<int>(-spared);
        return [this, fault, attempts, calls]() -> std::optional<Reply> {
            const int call = (*calls)++;
            if (passed || call < 0 || !lasts(call, attempts))
                return std::nullopt;
            return fault->reply;
        };
    };
    sales->eachReadBack = lasting(run.readBack, run.readBackAttempts, 0);
    sales->eachCharge = lasting(run.charge, run.chargeAttempts, 0);
    sales->declineNextCharge = run.declined;
}

// The selling program runs the sale until the service holds the request of
// the run's step, and is killed there.
void ZeltoConnectedSaleStressTest::killAt(const Draw& run)
{
    run.kill->arm(*this);
    const int held = service.heldCount();
    QProcess child;
    TestChild::start(child, "sellTheRunsOrder",
                     {folder.path(), folder.filePath(row), service.origin().toString(),
                      QString::fromLatin1(service.certificate().certificate.toPem()),
                      QString::number(clock.now().toMSecsSinceEpoch()), QString::number(int(run.payment))});
    EXPECT_TRUE(spinUntil([&] { return service.heldCount() > held || child.state() == QProcess::NotRunning; }));
    EXPECT_GT(service.heldCount(), held) << run.text() << ": the program ended before " << run.kill->name;
    child.kill();
    child.waitForFinished();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    holdQuote = 0;
    sales->beforeCreate.reset();
    sales->afterCreate.reset();
    sales->readBackFault.reset();
    sales->chargeFault.reset();
}

// The cashier's sale: the run's order entered, quoted and paid, or, after
// the selling program was killed, the register opened again.
std::unique_ptr<ZeltoConnectedSaleModel> ZeltoConnectedSaleStressTest::cashierSells(const Draw& run)
{
    auto model = makeModel();
    EXPECT_EQ(attempt([&] {
                  // The lines of a sale given up stay on the register's order.
                  model->clearOrder();
                  model->add(product(QStringLiteral("cafe-%1").arg(run.index), 1 + run.index, run.priceCents),
                             run.quantity);
                  model->saveNote(run.note);
              }),
              "");
    if (run.kill) {
        model.reset();
        killAt(run);
        arm(run);
        model = makeModel();
        // Killed before the sale was recorded: the order is still there to sell.
        if (model->state().kind() != State::Case::editing)
            return model;
    } else {
        arm(run);
    }
    if (act(model->quote()).isEmpty())
        act(pay(*model, run.payment));
    return model;
}

// The customer taps the card once the cashier has waited long enough:
// every charge the terminal shows by then is paid, unless it was declined.
void ZeltoConnectedSaleStressTest::customerTurn(const Draw& run, int& steps)
{
    if (run.payment != Payment::cash && steps++ >= run.customerWaits)
        sales->settleCharges();
}

void ZeltoConnectedSaleStressTest::cashierStep(Model& model, const Draw& run, bool& cancelled)
{
    const auto& status = model.terminalStatus();
    if (!status) {
        act(model.reconcile());
        return;
    }
    if (status->canRetry) {
        act(model.performTerminal(Action::send));
    } else if (run.cancels && status->canCancel && !cancelled) {
        cancelled = true;
        act(model.performTerminal(Action::cancel));
    } else if (status->phase == Phase::pending) {
        // The panel polls the order on its own; the cashier asks as well.
        act(model.performTerminal(Action::poll));
        if (model.state().kind() == State::Case::recovery)
            act(model.performTerminal(Action::check));
    } else {
        act(model.performTerminal(Action::check));
    }
}

// The cashier's recovery, as a person takes it: the register opened again,
// "Recuperar venta" or the terminal's buttons until patience runs out, then
// the sale looked up in Quembino, and given up when it is proved absent ten
// minutes after its last send.
void ZeltoConnectedSaleStressTest::recover(Model& model, const Draw& run)
{
    restore(model);
    int steps = 0;
    customerTurn(run, steps);
    bool cancelled = false;
    bool searched = false;
    bool leavesOwing = false;
    for (int step = 0; step < kMostSteps && model.state().kind() == State::Case::recovery; ++step) {
        if (step == run.patience) {
            passed = true;
            if (run.triesAgain) {
                cashierStep(model, run, cancelled);
                customerTurn(run, steps);
                continue;
            }
        }
        const bool searchable = model.pendingSale() && model.pendingSale()->canSearch;
        // A sale the search did not end that needs its closed shift: the
        // cashier asks a supervisor to reopen the shift, as the cash
        // module's revision of a closed shift can. A card charge is sent
        // only in the shift its sale was prepared in.
        if (step >= run.patience && shiftClosed && (searched || !searchable)) {
            shiftClosed = false;
            shiftOpen = [](int) { return true; };
        }
        // A card part the terminal did not charge: the order stays owing it.
        // A charge the provider never named needs ten minutes first, which
        // the register says it waits for, and in which a charge the
        // terminal did take reaches the order.
        if (step >= run.patience && !searchable && !leavesOwing && model.pendingSale()
            && (model.pendingSale()->canLeaveUnpaid || model.pendingSale()->leaveUnpaidFrom)) {
            leavesOwing = true;
            clock.advance(10min);
            sales->settleCharges();
            const QUuid id = journal().registerPending(owner())->entry.id;
            if (act(model.leaveUnpaid(QStringLiteral("La tarjeta no pasó"))).isEmpty())
                leftOwing = journal().record(id, owner())->abandonment()->linkedOrderID;
            continue;
        }
        if (step >= run.patience && searchable && !searched) {
            searched = true;
            act(model.searchPending());
            if (run.late)
                sales->applyHeldCreates();
            if (model.pendingSale() && !model.pendingSale()->canAbandon) {
                clock.advance(10min);
                act(model.searchPending());
            }
            if (model.pendingSale() && model.pendingSale()->canAbandon) {
                const QString reason = QStringLiteral("Se devolvió el dinero al cliente");
                EXPECT_EQ(attempt([&] { model.abandonPending(reason); }), "");
            }
            continue;
        }
        cashierStep(model, run, cancelled);
        customerTurn(run, steps);
    }
}

Ending ZeltoConnectedSaleStressTest::ending(Model& model)
{
    if (model.state().kind() == State::Case::receipt)
        return {Ending::Kind::receipt, model.state().receiptDisplay()->documentID};
    if (leftOwing)
        return {Ending::Kind::leftOwing, leftOwing};
    if (model.state().kind() == State::Case::recovery || model.pendingSale() || model.unavailableReason())
        return {Ending::Kind::unresolved, std::nullopt};
    return {Ending::Kind::givenUp, std::nullopt};
}

Count ZeltoConnectedSaleStressTest::sell(uint64_t seed, int runs, const std::function<void(Draw&)>& shape)
{
    Count count;
    // One register sells one run after the other, on its own files; a
    // register left blocked is replaced by a new one.
    int registers = 1;
    row = QStringLiteral("caja-1");
    for (int index = 0; index < runs; ++index) {
        Draw run = draw(seed, index);
        if (shape)
            shape(run);
        SCOPED_TRACE(run.text());
        // An hour apart: the sales list shows no earlier sale as this one.
        clock.advance(1h);
        if (run.elsewhere)
            sales->makeElsewhere(soldElsewhere(run));
        before = sales->applied().size();
        passed = false;

        Ending end;
        {
            auto model = cashierSells(run);
            recover(*model, run);
            end = ending(*model);
            if (end.kind == Ending::Kind::receipt) {
                model->done();
                EXPECT_EQ(model->state().kind(), State::Case::editing) << run.text();
            }
        }

        // The orders the service applied of this run's purchase.
        std::vector<const FakeServiceSales::Order*> orders;
        for (size_t i = before; i < sales->applied().size(); ++i)
            if (parseJson(sales->applied()[i].body).find("notes")->toQString() == run.note)
                orders.push_back(&sales->applied()[i]);
        std::vector<std::string> problems;
        switch (end.kind) {
        case Ending::Kind::receipt:
            ++count.receipts;
            if (orders.empty() || std::none_of(orders.begin(), orders.end(), [&](const auto* order) {
                    return order->documentID == end.documentID;
                })) {
                ++count.lostSales;
                problems.push_back("a receipt without this sale's order");
            }
            break;
        case Ending::Kind::givenUp:
            ++count.givenUp;
            if (!orders.empty()) {
                ++count.givenUpApplied;
                problems.push_back("given up, although the service applied it");
            }
            break;
        case Ending::Kind::leftOwing:
            ++count.leftOwing;
            // Its order stays at the service, owing a card part no terminal took.
            if (orders.size() != 1 || orders.front()->documentID != end.documentID) {
                ++count.lostSales;
                problems.push_back("left owing, but not this sale's order");
            } else if (sales->taken().count(orders.front()->folio) && sales->taken().at(orders.front()->folio) > 0) {
                ++count.leftOwingCharged;
                problems.push_back("left owing, although its card was charged");
            }
            break;
        case Ending::Kind::unresolved:
            ++count.blockedRegisters;
            problems.push_back("the register is left blocked");
            row = QStringLiteral("caja-%1").arg(++registers);
            break;
        }
        if (orders.size() > 1)
            problems.push_back(std::to_string(orders.size()) + " orders");
        for (const std::string& problem : problems)
            std::printf("%s: %s\n", run.text().c_str(), problem.c_str());

        // Nothing of this run is in flight any more: its held requests and
        // the time-outs still pending end here.
        while (service.heldCount() > 0)
            service.answerHeld(0, Reply::drop());
        sales->forgetHeldCreates();
        transportClock.advance(ZeltoConnectedHTTP::kResourceTimeout + 1s);
        sales->eachBeforeCreate = nullptr;
        sales->eachAfterCreate = nullptr;
        sales->eachReadBack = nullptr;
        sales->eachCharge = nullptr;
        sales->declineNextCharge = false;
        shiftOpen = [](int) { return true; };
        shiftClosed = false;
        leftOwing.reset();
        sameCart.reset();
        if (HasFatalFailure())
            break;
    }

    // Double orders: a purchase the service applied more than once.
    std::map<QByteArray, int> applied;
    for (const auto& order : sales->applied())
        if (++applied[FakeServiceSales::purchase(order.body)] == 2)
            ++count.doubleOrders;
    // Double charges: a folio whose money the terminal took twice.
    for (const auto& [folio, taken] : sales->taken())
        if (taken > 1)
            ++count.doubleCharges;

    return count;
}

TEST_F(ZeltoConnectedSaleStressTest, RandomSalesUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(kDefaultRuns);
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    std::fflush(stdout);

    const Count count = sell(seed, runs, nullptr);
    std::printf("%" PRIu64 " seed, %d runs: %d double orders, %d double charges, %d lost sales, %d blocked registers, %d "
                "given up although applied, %d left owing although charged (%d receipts, %d given up, %d left owing)\n",
                seed, runs, count.doubleOrders, count.doubleCharges, count.lostSales, count.blockedRegisters,
                count.givenUpApplied, count.leftOwingCharged, count.receipts, count.givenUp, count.leftOwing);
    std::fflush(stdout);
    EXPECT_EQ(count.doubleOrders, 0);
    EXPECT_EQ(count.doubleCharges, 0);
    EXPECT_EQ(count.lostSales, 0);
    EXPECT_EQ(count.blockedRegisters, 0);
    EXPECT_EQ(count.givenUpApplied, 0);
    EXPECT_EQ(count.leftOwingCharged, 0);
    EXPECT_EQ(sales->refusals, QStringList()) << "every create was in its one byte form";
}


// The run itself, shown able to fail: resends that carry a new key, as a
// client without the journal's stored bytes would send them, make a second
// order of a sale whose first answer was lost, and the run says so.
TEST_F(ZeltoConnectedSaleStressTest, ResendsUnderNewKeysAreReportedAsDoubleOrders)
{
    service.rewrite = FakeService::freshKeyOnResend(QStringLiteral("idempotencyKey"));
    const Count count = sell(1, 3, [](Draw& run) {
        run = Draw{run.index, Payment::cash, run.priceCents, run.quantity, run.note};
        run.create = &createFaults().front();
        run.applied = true;
        run.createAttempts = 1;
    });
    EXPECT_EQ(count.doubleOrders, 3);
    EXPECT_EQ(count.receipts, 3);
}

}  // namespace
