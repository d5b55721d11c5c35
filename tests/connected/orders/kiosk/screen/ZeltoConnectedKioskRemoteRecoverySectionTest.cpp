/*
 * Checks the section that lists kiosk orders to review as the service reports them, finds one by
 * folio, and opens one after reading it again. A test queues Answer values, and the fixture's load
 * callback notes the folio asked for, waits if a gate is set, then returns or throws the next
 * answer. Opening an order makes a second load, so such tests queue two answers. The current flag
 * is changed before or during a load to play a session that has moved on.
 */
#include <gtest/gtest.h>

#include <deque>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>

#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRemoteRecoverySection.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoOperationWidgets.h"
#include "support/WaitFor.h"

namespace {

using KioskRemoteRecoverySection = ZeltoConnectedKioskRemoteRecoverySection;
using Review = ZeltoConnectedKioskRemoteReview;

Review review(const QString& id, std::optional<QString> kioskFolio = std::nullopt)
{
    Review row;
    // A kiosk folio makes this a counter row and its absence a device row, so the two fields have
    // to change together to stay consistent.
    row.source = kioskFolio ? Review::Source::counterQueue : Review::Source::kioskDevice;
    row.orderDocumentId = id;
    row.folio = QStringLiteral("V-") + id;
    row.kioskFolio = std::move(kioskFolio);
    row.branchDocumentId = QStringLiteral("branch-1");
    row.registerDocumentId = QStringLiteral("reg-1");
    row.ownedByCurrentOperator = true;
    // In cents, and the parts add up: 40'000 paid and 60'000 remaining make 100'000.
    row.totalCents = 100'000;
    row.paidCents = 40'000;
    row.remainingCents = 60'000;
    row.createdAt = QStringLiteral("2026-03-14T18:00:00Z");
    return row;
}

// One answer of the service: rows, or an error to throw.
struct Answer {
    std::vector<Review> rows;
    // The default lets a test write an answer with rows alone. When an error is set it is thrown
    // and the rows are ignored.
    std::optional<ZeltoConnectedError> error = std::nullopt;
};

class KioskRemoteRecoveryTest : public ::testing::Test {
protected:
    bool current = true;
    // What each load asked for, in order.
    std::vector<std::optional<QString>> asked;
    // Used from the front, one per load. Once it runs out, a load answers with an empty list.
    std::deque<Answer> answers;
    // While set, a load waits until it opens.
    std::shared_ptr<ZeltoCancelGate> hold;
    // The ids for which the section asked for a detail widget, so an empty list shows that no
    // sheet was filled.
    std::vector<QString> detailed;
    std::unique_ptr<KioskRemoteRecoverySection> section;

    void open(std::optional<QString> timeZone = std::nullopt)
    {
        KioskRemoteRecoverySection::Source source;
        source.isCurrent = [this] { return current; };
        source.load = [this](std::optional<QString> folio, ZeltoCancelToken cancel) -> QCoro::Task<std::vector<Review>> {
            // Noted before any wait, so a test can see that a load has been asked for while it is
            // still held.
            asked.push_back(folio);
            // The load keeps its own reference to the gate, so a test may clear hold while this
            // load is waiting.
            if (auto gate = hold) {
                auto waiting = cancel.waitOpen(gate);
                co_await waiting;
            }
            // Taken after the wait, so a held load gets whatever is at the front when it resumes.
            // It is copied before the pop removes it.
            Answer answer = answers.empty() ? Answer{} : answers.front();
            if (!answers.empty())
                answers.pop_front();
            if (answer.error)
                throw *answer.error;
            co_return answer.rows;
        };
        source.orderDetail = [this](const Review& row) {
            detailed.push_back(row.orderDocumentId);
            auto* label = new QLabel(QStringLiteral("Pedido ") + row.folio);
            label->setObjectName(QStringLiteral("detail"));
            return label;
        };
        source.timeZone = std::move(timeZone);
        section = std::make_unique<KioskRemoteRecoverySection>(std::move(source));
        section->resize(640, 520);
        section->show();
        // With a gate set the load cannot end here, so the test does its own waiting. A failed
        // assertion leaves this helper but not the test that called it.
        if (!hold) {
            ASSERT_TRUE(waitFor([&] { return !section->state().loading; }));
        }
    }
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return section->findChild<T*>(name);
    }
    QString text(const QString& name) const
    {
        auto* label = find<QLabel>(name);
        // A hidden label counts as empty, so comparing with QString() checks that nothing is
        // shown.
        return label && label->isVisibleTo(section.get()) ? label->text() : QString();
    }
    void consult(const QString& id)
    {
        auto* button = find<QPushButton>(QStringLiteral("zelto-kiosk-remote-order-") + id);
        ASSERT_TRUE(button);
        button->click();
        // opening goes back to false whether the order opens or is refused. If the click starts
        // nothing, the wait passes at once.
        ASSERT_TRUE(waitFor([&] { return !section->state().opening; }));
    }
    void type(const QString& folio)
    {
        find<QLineEdit>(QStringLiteral("zelto-kiosk-remote-recovery-folio"))->setText(folio);
        find<QPushButton>(QStringLiteral("zelto-kiosk-remote-recovery-search"))->click();
        ASSERT_TRUE(waitFor([&] { return !section->state().loading; }));
    }
};

TEST_F(KioskRemoteRecoveryTest, TheWholeListFirstThenOneFolioAndWhatAnEmptyAnswerSays)
{
    // Set before open(), because building and showing the section already starts the first load.
    hold = std::make_shared<ZeltoCancelGate>();
    open();
    // Held: the section waits and says so, with its search row locked.
    ASSERT_TRUE(waitFor([&] { return section->state().loading; }));
    EXPECT_EQ(text("zelto-kiosk-remote-recovery-progress"), QString::fromUtf8("Consultando Quembino…"));
    EXPECT_FALSE(find(QStringLiteral("zelto-kiosk-remote-recovery-folio"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("zelto-kiosk-remote-recovery-search"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("zelto-kiosk-remote-recovery-refresh"))->isEnabled());
    // Called directly because disabled buttons take no clicks. Both methods have to refuse by
    // themselves while a list is being read.
    section->search();
    section->reload();
    EXPECT_EQ(asked.size(), 1u) << "nothing more starts while a list is read";
    // hold is emptied first and then its gate opened, so the waiting load goes on and later ones
    // run without a wait.
    std::exchange(hold, {})->open();
    ASSERT_TRUE(waitFor([&] { return !section->state().loading; }));
    EXPECT_EQ(asked, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(text("zelto-kiosk-remote-recovery-empty"), QString::fromUtf8("Sin pedidos de Zuzud para revisión en esta caja."));

    // Trimmed and raised to capitals before it is sent, so the service is asked for "K-000007".
    type(QStringLiteral("  k-000007 "));
    EXPECT_EQ(asked.back(), QString("K-000007"));
    EXPECT_EQ(text("zelto-kiosk-remote-recovery-empty"), "Folio no encontrado en esta caja.");
    // "Actualizar" asks again for the same folio; a blank search for the whole list.
    find<QPushButton>(QStringLiteral("zelto-kiosk-remote-recovery-refresh"))->click();
    ASSERT_TRUE(waitFor([&] { return !section->state().loading; }));
    EXPECT_EQ(asked.back(), QString("K-000007"));
    type(QStringLiteral("   "));
    EXPECT_EQ(asked.back(), std::nullopt);
    // Four loads: the first list, the folio, its refresh and the blank search.
    EXPECT_EQ(asked.size(), 4u);
}

TEST_F(KioskRemoteRecoveryTest, AFolioThatIsNoFolioLeavesTheListAsItWas)
{
    answers = {{{review("ord-1", QString("K-000001"))}}};
    open();
    ASSERT_EQ(section->state().records.size(), 1u);
    // Kept to show that a refused search leaves the request alone, so a later refresh would still
    // ask for what the list shows.
    const auto before = section->state().request;
    // The space inside makes this no folio. It is refused before a load, which is why asked stays
    // at 1.
    find<QLineEdit>(QStringLiteral("zelto-kiosk-remote-recovery-folio"))->setText(QStringLiteral("V 100"));
    find<QPushButton>(QStringLiteral("zelto-kiosk-remote-recovery-search"))->click();
    EXPECT_EQ(text("zelto-kiosk-remote-recovery-issue"), "Escribe el folio completo de Zuzud o de la venta.");
    EXPECT_EQ(section->state().request, before);
    EXPECT_EQ(section->state().records.size(), 1u);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(find(QStringLiteral("zelto-kiosk-remote-row-ord-1"))) << "the rows stay under the message";
}

TEST_F(KioskRemoteRecoveryTest, WhatAFailedListSays)
{
    struct Case {
        const char* name;
        std::optional<ZeltoConnectedError> error;
        bool current;
        QString message;
    };
    // A 404 on the list gets the section's own sentence, while another status keeps the error's
    // text. In the third case the session has moved on before the section opens, so no load is
    // made at all.
    const Case cases[] = {
        {"the service does not offer the list", ZeltoConnectedError::status(404), true,
         QString::fromUtf8(KioskRemoteRecoverySection::kUnavailable)},
        {"another status", ZeltoConnectedError::status(500), true,
         QString::fromUtf8(ZeltoConnectedError::status(500).what())},
        {"a session that moved on", std::nullopt, false, "Cambió el espacio de trabajo. Actualiza la consulta."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current = c.current;
        // A row is supplied even beside an error, so empty records show that the row was dropped
        // and not merely missing.
        answers = {Answer{{review("ord-1")}, c.error}};
        asked.clear();
        open();
        EXPECT_EQ(text("zelto-kiosk-remote-recovery-issue"), c.message);
        EXPECT_TRUE(section->state().records.empty());
        EXPECT_EQ(text("zelto-kiosk-remote-recovery-empty"), QString()) << "no empty-list text under a message";
        EXPECT_EQ(asked.size(), c.current ? 1u : 0u);
    }
}

TEST_F(KioskRemoteRecoveryTest, AListForASessionThatMovedOnIsDroppedWithoutAWord)
{
    hold = std::make_shared<ZeltoCancelGate>();
    answers = {{{review("ord-1")}}};
    open();
    ASSERT_TRUE(waitFor([&] { return section->state().loading; }));
    // Changed while the load is held and before the gate opens, so the answer arrives for a
    // session that is no longer current. The row is dropped and no failure is set, unlike a
    // section opened when the session had already gone.
    current = false;
    std::exchange(hold, {})->open();
    ASSERT_TRUE(waitFor([&] { return !section->state().loading; }));
    EXPECT_TRUE(section->state().records.empty());
    EXPECT_FALSE(section->state().failure);
}

TEST_F(KioskRemoteRecoveryTest, RowsShowTheirFolios)
{
    // Without a kiosk folio the row takes its sale folio, "V-ord-2", as title, so the separate
    // "Venta" line is left out.
    Review device = review("ord-2");
    device.terminal = Review::Terminal{Review::Terminal::Provider::mercadoPago, 1'000};
    device.paymentState = Review::PaymentState::terminalPending;
    answers = {{{review("ord-1", QString("K-000001")), device}}};
    // No such time zone exists, which makes the section fall back to the system's zone.
    open(QStringLiteral("Nowhere/Atlantis"));
    EXPECT_EQ(text("zelto-kiosk-remote-title-ord-1"), "K-000001");
    EXPECT_EQ(text("zelto-kiosk-remote-sale-ord-1"), "Venta V-ord-1");
    EXPECT_EQ(text("zelto-kiosk-remote-status-ord-1"), "Saldo pendiente");
    EXPECT_EQ(text("zelto-kiosk-remote-payment-ord-1"), "Sin pagos registrados");
    EXPECT_EQ(text("zelto-kiosk-remote-title-ord-2"), "V-ord-2");
    EXPECT_FALSE(find(QStringLiteral("zelto-kiosk-remote-sale-ord-2")));
    EXPECT_EQ(text("zelto-kiosk-remote-payment-ord-2"), "Cobro en terminal pendiente de verificar");
    QStringList shown;
    // The provider's name is looked for among all the labels of the row.
    for (auto* label : find(QStringLiteral("zelto-kiosk-remote-row-ord-2"))->findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains("Mercado Pago Point")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(section->money(100'000)));
    // No currency given: pesos; a zone that names none: this computer's.
    EXPECT_EQ(section->money(100'000), QString::fromUtf8("$1,000.00"));
    // The expected text is worked out with the system zone at run time, so the test holds on a
    // computer in any zone.
    EXPECT_EQ(section->formattedDate(*device.date()),
              ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(*device.date()), QTimeZone::systemTimeZone()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(LayoutCheck::faults(*section).isEmpty()) << LayoutCheck::faults(*section).join('\n').toStdString();
}

TEST_F(KioskRemoteRecoveryTest, AnOrderOpensOnlyUnderTheSameIdentity)
{
    const Review listed = review("ord-1", QString("K-000001"));
    struct Case {
        const char* name;
        std::function<void(Review&)> change;
        bool opens;
    };
    // Identity is the order id, both folios and the source. Amounts and states may move between
    // the two reads: 100'000 paid and 0 remaining is still the same order. A change to any part of
    // the identity refuses the opening.
    const Case cases[] = {
        {"amounts and states moved", [](Review& r) {
             r.paidCents = 100'000;
             r.remainingCents = 0;
             r.status = Review::Status::completed;
             r.paymentState = Review::PaymentState::verifiedPaid;
         }, true},
        {"gone from the list", [](Review& r) { r.orderDocumentId = "ord-9"; }, false},
        {"another sale folio", [](Review& r) { r.folio = "V-other"; }, false},
        {"another kiosk folio", [](Review& r) { r.kioskFolio = "K-000002"; }, false},
        {"another source", [](Review& r) {
             r.source = Review::Source::kioskDevice;
             r.kioskFolio.reset();
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Review fresh = listed;
        c.change(fresh);
        // The first answer fills the list in open(), and the second is what the new reading in
        // consult() finds.
        answers = {{{listed}}, {{fresh}}};
        // One fixture serves all the cases, so what the last one recorded is cleared before the
        // section is built again.
        asked.clear();
        detailed.clear();
        open();
        consult("ord-1");
        EXPECT_EQ(asked.back(), QString("K-000001")) << "read again by its kiosk folio";
        if (c.opens) {
            // Stops the test if there is no sheet, since its close button is looked up below.
            ASSERT_TRUE(section->sheet());
            EXPECT_EQ(detailed, std::vector<QString>{"ord-1"});
            EXPECT_EQ(section->state().records.front(), fresh) << "the row takes the fresh values";
            EXPECT_EQ(text("zelto-kiosk-remote-status-ord-1"), "Liquidado");
            section->sheet()->findChild<QPushButton*>("zelto-kiosk-remote-order-close")->click();
            // Closing is finished when the sheet is gone and the selection is cleared too, which
            // may come after the click returns.
            ASSERT_TRUE(waitFor([&] { return !section->sheet() && !section->state().selected; }));
        } else {
            EXPECT_FALSE(section->sheet());
            EXPECT_TRUE(detailed.empty());
            EXPECT_EQ(text("zelto-kiosk-remote-recovery-issue"),
                      "El pedido cambió. Vuelve a consultar su folio antes de continuar.");
            // A refused opening keeps the values first listed and does not take those of the
            // second reading.
            EXPECT_EQ(section->state().records.front(), listed);
        }
    }
}

TEST_F(KioskRemoteRecoveryTest, WhatAFailedOpeningSays)
{
    const Review listed = review("ord-1");
    // The list loads well and the second reading, made by the opening, fails with 404.
    answers = {{{listed}}, {{}, ZeltoConnectedError::status(404)}};
    open();
    consult("ord-1");
    // This row has no kiosk folio, so the sale folio is the one sent.
    EXPECT_EQ(asked.back(), QString("V-ord-1")) << "read again by its sale folio";
    EXPECT_EQ(text("zelto-kiosk-remote-recovery-issue"), QString::fromUtf8(ZeltoConnectedError::status(404).what()))
        << "the list's own 404 sentence is not for an opening";
    EXPECT_NE(text("zelto-kiosk-remote-recovery-issue"), QString::fromUtf8(KioskRemoteRecoverySection::kUnavailable));

    // A session that moved on: before the read nothing happens; after it, it is said.
    current = false;
    // The count to compare with: it must not move while the session is gone, and must grow by one
    // for the held reading further on.
    const auto reads = asked.size();
    consult("ord-1");
    EXPECT_EQ(asked.size(), reads);
    current = true;
    hold = std::make_shared<ZeltoCancelGate>();
    // The list is already loaded, so the one answer queued here is for the opening.
    answers = {{{listed}}};
    find<QPushButton>(QStringLiteral("zelto-kiosk-remote-order-ord-1"))->click();
    // asked grows before the load waits at the gate, so from here the opening is under way and the
    // refresh button has to be locked.
    ASSERT_TRUE(waitFor([&] { return asked.size() == reads + 1; }));
    EXPECT_FALSE(find(QStringLiteral("zelto-kiosk-remote-recovery-refresh"))->isEnabled());
    // The reading then succeeds with the same order, but the session has changed by its end.
    // Unlike a dropped list, an opening says so, since the operator asked for that order.
    current = false;
    std::exchange(hold, {})->open();
    ASSERT_TRUE(waitFor([&] { return !section->state().opening; }));
    EXPECT_EQ(text("zelto-kiosk-remote-recovery-issue"), "Cambió el espacio de trabajo. Actualiza la consulta.");
    EXPECT_FALSE(section->sheet());
}

}  // namespace
