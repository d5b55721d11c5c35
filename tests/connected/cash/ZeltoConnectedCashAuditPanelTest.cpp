/*
 * Exercises the audit trail of a cash shift: the list that draws one card per event, and the sheet
 * that loads the list and settles a pending operation against it. The sheet gets three callbacks,
 * one to load, one to confirm an event and one to release the pending operation, and the tests
 * supply coroutines that record or refuse. Loads are held at gates the test opens by index, which
 * lets answers arrive out of order or after the sheet is gone. A load's answer carries the events,
 * an optional pending id and a flag that offers the release.
 */
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <qcoro/qcorosignal.h>

#include "connected/cash/ZeltoConnectedCashAuditPanel.h"
#include "connected/cash/ZeltoConnectedCashEventsView.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"

using namespace ScreenTest;
using Event = ZeltoConnectedCashEvent;
using Metadata = ZeltoConnectedCashEvent::Metadata;

namespace {

const QTimeZone kMexicoCity("America/Mexico_City");

// The moment is fixed at 18:05 UTC, which the card test expects as 12:05 in Mexico City; the
// actor's id is set and the name left empty, so a card falls back to the id until a test gives a
// name.
Event event(const QString& id, const QString& type, Metadata metadata = {})
{
    Event made;
    made.id = id;
    made.eventType = type;
    made.actorId = QStringLiteral("user-1");
    made.date = QDateTime(QDate(2026, 3, 2), QTime(18, 5), QTimeZone::utc());
    made.metadata = std::move(metadata);
    return made;
}

// Ids run from ev-0 and amounts from 1'000 cents, one more for each event, so a test can tell
// which event came back: trail(2) gives ev-0 with 10.00 and ev-1 with 10.01.
std::vector<Event> trail(int count)
{
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
        Metadata metadata;
        metadata.movementType = QStringLiteral("withdraw");
        metadata.amountCents = 1'000 + i;
        Event made = event(QStringLiteral("ev-%1").arg(i), QStringLiteral("movement_created"), metadata);
        made.note = QStringLiteral("Pago a proveedor número %1").arg(i);
        events.push_back(made);
    }
    return events;
}

// Texts of the visible labels of `root`.
QStringList texts(const QWidget& root)
{
    QStringList shown;
    // isVisibleTo() leaves out labels hidden inside the root whether or not the root itself is on
    // the screen, so text kept in a hidden label doesn't count as shown.
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            shown << label->text();
    return shown;
}

TEST(ZeltoConnectedCashEventsView, TitlesAndAmountsByKind)
{
    // Lets each row of the table fill only the metadata it needs; what it leaves alone keeps its
    // default, which the rows without an amount rely on.
    const auto with = [](auto set) {
        Metadata metadata;
        set(metadata);
        return metadata;
    };
    struct Case {
        const char* type;
        Metadata metadata;
        QString title;
        std::optional<int64_t> amount;
    };
    // The stray values of 1 are decoys that fix which field wins: a closed shift shows the counted
    // cash over the total by denominations, and a recorded count shows that total over the opening
    // cash. An adjusted close shows amountCents when it is set, here 3, and otherwise the first
    // figure of the new adjustment, 47'000, before the counted cash. Kinds match by exact case, so
    // Deposit and Session_Opened fall to the general titles.
    const Case cases[] = {
        {"movement_created", with([](Metadata& m) { m.movementType = "deposit"; m.amountCents = 500; }),
         QStringLiteral("Depósito"), 500},
        {"movement_created", with([](Metadata& m) { m.movementType = "withdraw"; m.amountCents = 700; }),
         QStringLiteral("Retiro"), 700},
        {"movement_created", with([](Metadata& m) { m.movementType = "adjust"; }), QStringLiteral("Ajuste"),
         std::nullopt},
        {"movement_created", with([](Metadata& m) { m.movementType = "Deposit"; }),
         QStringLiteral("Movimiento registrado"), std::nullopt},
        {"movement_created", {}, QStringLiteral("Movimiento registrado"), std::nullopt},
        {"movement_blocked", {}, QStringLiteral("Movimiento bloqueado"), std::nullopt},
        {"session_opened", with([](Metadata& m) { m.openingCashCents = 50'000; }), QStringLiteral("Apertura"), 50'000},
        {"close_requested", with([](Metadata& m) { m.countedCashCents = 48'000; }),
         QStringLiteral("Cierre solicitado"), 48'000},
        {"session_closed", with([](Metadata& m) { m.countedCashCents = 48'000; m.totalCountedCents = 1; }),
         QStringLiteral("Turno cerrado"), 48'000},
        {"denominations_recorded", with([](Metadata& m) { m.totalCountedCents = 12'350; m.openingCashCents = 1; }),
         QStringLiteral("Conteo guardado"), 12'350},
        {"close_approved", {}, QStringLiteral("Cierre autorizado"), std::nullopt},
        {"close_request_rejected", {}, QStringLiteral("Cierre rechazado"), std::nullopt},
        {"session_reopened", {}, QStringLiteral("Turno reabierto"), std::nullopt},
        {"close_adjusted",
         with([](Metadata& m) { m.next = Metadata::Adjustment{47'000, 48'000}; m.countedCashCents = 1; }),
         QStringLiteral("Cierre ajustado"), 47'000},
        {"close_adjusted", with([](Metadata& m) { m.amountCents = 3; m.next = Metadata::Adjustment{47'000, 0}; }),
         QStringLiteral("Cierre ajustado"), 3},
        {"close_invalidated", {}, QStringLiteral("Cierre invalidado"), std::nullopt},
        {"Session_Opened", {}, QStringLiteral("Evento de caja"), std::nullopt},
        {"", {}, QStringLiteral("Evento de caja"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.title.toStdString());
        const Event made = event(QStringLiteral("ev"), QString::fromUtf8(c.type), c.metadata);
        EXPECT_EQ(ZeltoConnectedCashEventsView::title(made), c.title);
        EXPECT_EQ(ZeltoConnectedCashEventsView::amount(made), c.amount);
    }
}

// A card's lines: the operator by name or else by id, the role in Spanish,
// the amount, a reference only when there is one, the
// note; the audit reference and the choice only when the owner chooses.
TEST(ZeltoConnectedCashEventsView, ACardShowsWhatTheEventHolds)
{
    Metadata metadata;
    metadata.movementType = QStringLiteral("withdraw");
    metadata.amountCents = 20'000;
    // A reference that is set but empty must not bring its label either.
    metadata.reference = QString();
    Event withdrawal = event(QStringLiteral("ev-7"), QStringLiteral("movement_created"), metadata);
    withdrawal.actorRole = QStringLiteral("manager");
    withdrawal.note = QStringLiteral("Pago a proveedor");

    // An empty callback is what makes the view read-only: no choice button is built and the audit
    // reference is left out.
    ZeltoConnectedCashEventsView readOnly({withdrawal}, {}, kMexicoCity);
    readOnly.resize(500, 300);
    readOnly.show();
    QStringList shown = texts(readOnly);
    EXPECT_TRUE(shown.contains(QStringLiteral("Retiro")));
    // 18:05 UTC, in the branch's zone.
    EXPECT_TRUE(shown.contains(QStringLiteral("2 mar, 12:05"))) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("user-1")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Gerente")));
    EXPECT_TRUE(shown.contains(ZeltoMoney::formatted(20'000)));
    EXPECT_FALSE(shown.contains(QStringLiteral("Referencia")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Referencia de auditoría")));
    EXPECT_EQ(readOnly.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-event-choose")), nullptr);

    withdrawal.actorName = QStringLiteral("Ana");
    withdrawal.metadata.reference = QStringLiteral("F-100");
    std::vector<Event> chosen;
    // The callback keeps a reference to the list declared above it, so the list must outlive the
    // view.
    ZeltoConnectedCashEventsView choosing({withdrawal}, [&](const Event& picked) { chosen.push_back(picked); },
                                          kMexicoCity);
    choosing.resize(500, 300);
    choosing.show();
    shown = texts(choosing);
    EXPECT_TRUE(shown.contains(QStringLiteral("Ana")));
    EXPECT_FALSE(shown.contains(QStringLiteral("user-1")));
    EXPECT_TRUE(shown.contains(QStringLiteral("F-100")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ev-7")));
    choosing.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-event-choose"))->click();
    ASSERT_EQ(chosen.size(), 1u);
    // The whole event comes back, not just its id, since the sheet passes it on to the
    // confirmation.
    EXPECT_EQ(chosen[0], withdrawal);

    ZeltoConnectedCashEventsView empty({}, {}, kMexicoCity);
    empty.show();
    EXPECT_TRUE(texts(empty).contains(QStringLiteral("Sin eventos de auditoría")));
}

// In a scroll area only what comes near the visible part is built; scrolling
// down builds the rest, in order.
TEST(ZeltoConnectedCashEventsView, CardsAreBuiltAsTheyScrollIntoView)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    // The scroll area takes ownership of the view in setWidget() and deletes it with itself, so
    // the bare new needs no delete.
    auto* view = new ZeltoConnectedCashEventsView(trail(200), {}, kMexicoCity);
    area.setWidget(view);
    area.resize(600, 480);
    area.show();
    drain();
    const int first = view->builtCards();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40) << "a screenful and one more, not the 200";
    // The bar's maximum is read anew each round because the content can grow as cards are added.
    // The cap of 400 rounds ends the loop if building stalls, and the count below then fails
    // instead of the test hanging.
    for (int round = 0; round < 400 && view->builtCards() < 200; ++round) {
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        drain();
    }
    EXPECT_EQ(view->builtCards(), 200);
    const QList<QFrame*> cards = view->findChildren<QFrame*>(QStringLiteral("zelto-connected-cash-event"));
    ASSERT_EQ(cards.size(), 200);
    // Only the first and last cards are compared: a later event must stand lower in the list.
    EXPECT_LT(cards.front()->y(), cards.back()->y());
}

// A load the test finishes when it says.
struct Gate {
    // Serves only as something with a signal to wait for; trigger() emits it.
    QAction opened;
    std::optional<ZeltoConnectedCashAudit> answer;
    QString failure;
};

// The gate is taken by value, so the waiting coroutine keeps it alive on its own. QCoro tasks
// start at once, so the wait is already in place when the load returns; a trigger before that
// would be lost.
QCoro::Task<ZeltoConnectedCashAudit> through(std::shared_ptr<Gate> gate)
{
    co_await qCoro(&gate->opened, &QAction::triggered);
    // Read after the wait, so a test may set the failure once the load is under way; without one
    // the answer must be set, as it is dereferenced next.
    if (!gate->failure.isEmpty())
        throw ZeltoError::invalid(gate->failure);
    co_return *gate->answer;
}

// Each load waits for its own gate, in the order the sheet asks.
struct Loads {
    std::vector<std::shared_ptr<Gate>> gates;
    ZeltoConnectedCashAuditPanel::Load load()
    {
        // Captures this, so the Loads object has to outlive the panel that holds the callback; the
        // tests declare it first.
        return [this] {
            gates.push_back(std::make_shared<Gate>());
            return through(gates.back());
        };
    }
    void answer(size_t index, ZeltoConnectedCashAudit audit)
    {
        gates[index]->answer = std::move(audit);
        gates[index]->opened.trigger();
        drain();
    }
};

TEST(ZeltoConnectedCashAuditPanel, ARefreshDuringALoadShowsOnlyTheNewerAnswer)
{
    Loads loads;
    ZeltoConnectedCashAuditPanel panel(loads.load(), {}, {}, kMexicoCity);
    panel.show();
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("Consultando auditoría…")));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Auditoría del turno"));
    panel.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-refresh"))->click();
    ASSERT_EQ(loads.gates.size(), 2u);

    // The second request is answered first with 2 events, then the first with 5, so the sizes tell
    // which answer is on view.
    loads.answer(1, {trail(2), std::nullopt, false});
    loads.answer(0, {trail(5), std::nullopt, false});
    ASSERT_TRUE(panel.audit());
    EXPECT_EQ(panel.audit()->events.size(), 2u) << "the older answer came last and is dropped";
    EXPECT_EQ(panel.findChildren<QFrame*>(QStringLiteral("zelto-connected-cash-event")).size(), 2);
    EXPECT_FALSE(texts(panel).contains(QStringLiteral("Selecciona el evento de Quembino que corresponde a la operación pendiente.")));
    EXPECT_EQ(panel.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-event-choose")), nullptr);
    EXPECT_FALSE(panel.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-release"))->isVisible());
    EXPECT_EQ(LayoutCheck::faults(panel), QStringList());
}

TEST(ZeltoConnectedCashAuditPanel, AFailedLoadSaysWhyAndALoadEndingAfterTheSheetWentTouchesNothing)
{
    Loads loads;
    auto panel = std::make_unique<ZeltoConnectedCashAuditPanel>(loads.load(), nullptr, nullptr, kMexicoCity);
    panel->show();
    loads.gates[0]->failure = QStringLiteral("El turno cambió. Revisa su estado antes de continuar.");
    loads.gates[0]->opened.trigger();
    drain();
    EXPECT_TRUE(texts(*panel).contains(QStringLiteral("Auditoría no disponible")));
    EXPECT_TRUE(texts(*panel).contains(loads.gates[0]->failure));
    EXPECT_EQ(LayoutCheck::faults(*panel), QStringList());

    panel->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-refresh"))->click();
    // The second load is still waiting when the sheet is destroyed, so its coroutine resumes with
    // no sheet to write to. Getting past the next line without a crash is the check.
    panel.reset();
    loads.answer(1, {trail(3), std::nullopt, false});
    SUCCEED() << "the answer found its sheet gone";
}

// The reconciliation: choosing an event asks first; "Cancelar" sends
// nothing, "Conciliar operación" confirms with the pending id and that
// event; a refusal stays in red over the list until the next load.
TEST(ZeltoConnectedCashAuditPanel, AChosenEventIsConfirmedAfterAsking)
{
    const QUuid pending = QUuid::createUuid();
    Loads loads;
    std::vector<std::pair<QUuid, QString>> confirmed;
    QString refusal = QStringLiteral("La solicitud de caja ya cambió. Actualiza su estado.");
    ZeltoConnectedCashAuditPanel panel(
        loads.load(),
        [&](QUuid id, Event chosen) -> QCoro::Task<> {
            // Recorded before the refusal, so a refused attempt counts too: one entry after the
            // refusal, two after the success.
            confirmed.emplace_back(id, chosen.id);
            if (!refusal.isEmpty())
                throw ZeltoError::invalid(refusal);
            co_return;
        },
        [](QUuid) -> QCoro::Task<> { co_return; }, kMexicoCity);
    panel.show();
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Conciliar operación"));
    loads.answer(0, {trail(2), pending, false});
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("Selecciona el evento de Quembino que corresponde a la operación pendiente.")));
    EXPECT_EQ(LayoutCheck::faults(panel), QStringList());

    // Buttons come in the order of the events, so index 1 is ev-1. The box is found by name, so
    // one left over from an earlier question could be returned in place of the new one. Callers
    // check for null again because an expectation inside the lambda doesn't stop the test.
    const auto choose = [&](int index) {
        panel.findChildren<QPushButton*>(QStringLiteral("zelto-connected-cash-event-choose"))[index]->click();
        auto* question = panel.findChild<QMessageBox*>(QStringLiteral("zelto-connected-cash-audit-confirm"));
        EXPECT_NE(question, nullptr);
        return question;
    };
    QMessageBox* question = choose(1);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("¿Conciliar con este evento?"));
    EXPECT_EQ(LayoutCheck::faults(*question), QStringList());
    ScreenTest::button(*question, QStringLiteral("Cancelar"))->click();
    drain();
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FALSE(panel.saving());

    question = choose(1);
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-confirm-send"))->click();
    drain();
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0], std::make_pair(pending, QStringLiteral("ev-1")));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(failureText(panel), refusal);

    panel.refresh();
    EXPECT_EQ(failureText(panel), QString()) << "a new load clears it";
    // Index 1, because the constructor's own load took gate 0 and refresh() took the next.
    loads.answer(1, {trail(2), pending, false});
    refusal.clear();
    question = choose(0);
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-confirm-send"))->click();
    drain();
    ASSERT_EQ(confirmed.size(), 2u);
    EXPECT_EQ(confirmed[1].second, QStringLiteral("ev-0"));
    EXPECT_FALSE(panel.isVisible()) << "settled, it closes";
}

// "Liberar caja" only for an audit that leaves no room for the write, and
// only after its question.
TEST(ZeltoConnectedCashAuditPanel, AWriteThatNeverArrivedIsReleasedAfterAsking)
{
    const QUuid pending = QUuid::createUuid();
    Loads loads;
    std::vector<QUuid> released;
    ZeltoConnectedCashAuditPanel panel(
        loads.load(), [](QUuid, Event) -> QCoro::Task<> { co_return; },
        [&](QUuid id) -> QCoro::Task<> {
            released.push_back(id);
            co_return;
        },
        kMexicoCity);
    panel.show();
    // Looked up once and used across two loads, so the panel has to keep this same button and only
    // show or hide it.
    auto* release = panel.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-release"));
    // A pending operation with an empty trail: nothing to choose, so no prompt to select, and
    // without the flag no release either.
    loads.answer(0, {{}, pending, false});
    EXPECT_FALSE(release->isVisible());
    EXPECT_TRUE(texts(panel).contains(QStringLiteral("Sin eventos de auditoría")));
    EXPECT_FALSE(texts(panel).contains(QStringLiteral("Selecciona el evento de Quembino que corresponde a la operación pendiente.")));

    panel.refresh();
    loads.answer(1, {{}, pending, true});
    ASSERT_TRUE(release->isVisible());
    EXPECT_EQ(LayoutCheck::faults(panel), QStringList());
    release->click();
    auto* question = panel.findChild<QMessageBox*>(QStringLiteral("zelto-connected-cash-audit-release-question"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("La operación no quedó registrada en Quembino. Podrás registrarla de nuevo."));
    EXPECT_EQ(LayoutCheck::faults(*question), QStringList());
    question->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-release-send"))->click();
    drain();
    EXPECT_EQ(released, std::vector<QUuid>{pending});
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
