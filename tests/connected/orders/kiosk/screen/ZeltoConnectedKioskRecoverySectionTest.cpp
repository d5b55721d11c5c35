/*
 * Checks the section that brings an unfinished kiosk charge back to the operator by comparing the
 * local sale journal with the service's reading of the order. A test writes journal entries and
 * sets the order the service will answer with. Then open() builds the section over callbacks into
 * the fixture and waits until its state is no longer Loading. The outcome is read from that state,
 * which holds Empty, Review or Issue, and from the labels.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "connected/orders/kiosk/KioskSaleSamples.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRecoverySection.h"
#include "connected/orders/wire/KioskOrderSamples.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/LayoutCheck.h"
#include "support/WaitFor.h"

namespace {

using namespace KioskSaleSamples;
using Section = ZeltoConnectedKioskRecoverySection;

// The section comes last and so is destroyed first, before the fields its callbacks reach through
// this.
class KioskRecoverySectionTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Must follow folder, whose path this initializer reads.
    Journal journal{folder.path() + "/ventas.sqlite3"};
    // Answers isCurrent. Setting it to false plays a session that has changed.
    bool current = true;
    int reads = 0;
    int opened = 0;
    // What the service answers for the kiosk order.
    std::optional<JsonValue> order = KioskOrderSamples::order(
        R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"}})");
    // Runs inside the next read of the service, to change something between the section's two
    // looks at it.
    std::function<void()> duringRead;
    std::unique_ptr<Section> section;

    void open()
    {
        Section::Source source;
        source.isCurrent = [this] { return current; };
        source.owner = [] { return kOwner; };
        source.readKiosk = [this](ZeltoConnectedKioskWire::Selection) -> QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> {
            ++reads;
            // The hook is emptied before it is called, so it acts in one read only and a repeated
            // read finds things settled.
            if (duringRead)
                std::exchange(duringRead, {})();
            // No order stands for a service that cannot be read.
            if (!order)
                throw ZeltoConnectedError::unavailable();
            co_return ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(*order);
        };
        source.openRegister = [this] { ++opened; };
        // Evaluated at the call, so the section gets the journal in place at that moment,
        // including one that a test has assigned since.
        source.journal = [this] { return journal; };
        section = std::make_unique<Section>(std::move(source));
        section->resize(600, 400);
        section->show();
        waitFor([&] { return !std::holds_alternative<Section::Loading>(section->state()); });
    }
    QString text(const char* name) const
    {
        auto* label = section->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
};

TEST_F(KioskRecoverySectionTest, AnOpenKioskChargeIsShownWithItsFolioAndAWayBack)
{
    // The steps go in this order because linking and the terminal send both need the claim
    // returned here. The second argument of preparation is true only in this test, the one that
    // goes on to a terminal send.
    auto claim = journal.claim(journal.prepare(preparation(kHandoff, true)), false);
    journal.link(claim, "ord-1");
    journal.claimTerminalSend(claim, "A-17");
    // The service names the same sale as the journal, "ord-1", so the two agree and the title can
    // carry the folio.
    order->set("orderDocumentId", "ord-1");
    open();
    ASSERT_TRUE(std::holds_alternative<Section::Review>(section->state()));
    EXPECT_EQ(text("zelto-kiosk-recovery-title"), "Pedido K-000001");
    EXPECT_EQ(text("zelto-kiosk-recovery-guidance"),
              QString::fromUtf8("Consulta el intento original en Terminal Clip y verifica el pago antes de cobrar."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(LayoutCheck::faults(*section).isEmpty()) << LayoutCheck::faults(*section).join('\n').toStdString();
    section->findChild<QPushButton*>("zelto-kiosk-recovery-review")->click();
    EXPECT_EQ(opened, 1);
    // The button asks isCurrent when it is clicked, not when it is built, so the second click
    // leaves the count at 1.
    current = false;
    section->findChild<QPushButton*>("zelto-kiosk-recovery-review")->click();
    EXPECT_EQ(opened, 1) << "not for a session that moved on";
}

TEST_F(KioskRecoverySectionTest, WhatEachJournalShows)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* title;  // nullptr: no review
        bool empty;
    };
    // An entry without a kiosk hand-off is an ordinary sale and shows nothing. With a hand-off the
    // review stays even if the service fails or names actor 43, but under a general title instead
    // of "Pedido K-000001".
    const Case cases[] = {
        {"no entry", [] {}, nullptr, true},
        {"an ordinary sale", [this] { journal.claim(journal.prepare(preparation(std::nullopt, false)), false); }, nullptr, true},
        {"the service cannot be read", [this] {
             journal.claim(journal.prepare(preparation(kHandoff, false)), false);
             order.reset();
         }, "Pedido de Zuzud", false},
        {"claimed by another operator", [this] {
             journal.claim(journal.prepare(preparation(kHandoff, false)), false);
             order = KioskOrderSamples::order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":43,"registerDocumentId":"reg-1"}})");
         }, "Pedido de Zuzud", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        journal = Journal(own.path() + "/ventas.sqlite3");
        order = KioskOrderSamples::order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"}})");
        // Runs after the fresh journal and order are in place, because a case writes to the first
        // and may replace the second.
        c.arrange();
        open();
        EXPECT_EQ(std::holds_alternative<Section::Empty>(section->state()), c.empty);
        if (c.title) {
            EXPECT_EQ(text("zelto-kiosk-recovery-title"), QString::fromUtf8(c.title));
        }
    }
}

TEST_F(KioskRecoverySectionTest, AnEntryThatMovesDuringTheReadIsReadAgain)
{
    auto claim = journal.claim(journal.prepare(preparation(kHandoff, false)), false);
    // The first look at the journal finds no sale, and this link adds "ord-1" during the read. The
    // second look differs, so the section starts over; the hook is spent by then, the looks agree,
    // and reads ends at 2.
    duringRead = [&] { journal.link(claim, "ord-1"); };
    order->set("orderDocumentId", "ord-1");
    open();
    EXPECT_EQ(reads, 2) << "the two readings disagreed once";
    ASSERT_TRUE(std::holds_alternative<Section::Review>(section->state()));
    EXPECT_EQ(std::get<Section::Review>(section->state()).review.orderID, QString("ord-1"));
    EXPECT_EQ(text("zelto-kiosk-recovery-title"), "Pedido K-000001");

    // Another session while the service is read.
    duringRead = [&] { current = false; };
    section->findChild<QPushButton*>("zelto-kiosk-recovery-refresh")->click();
    // Passes at once unless the click has already put the section back into Loading.
    waitFor([&] { return !std::holds_alternative<Section::Loading>(section->state()); });
    // The order itself was read without error, yet the review gives way to the issue because the
    // session changed before the answer was used.
    EXPECT_EQ(section->state(), Section::State(Section::Issue{ZeltoConnectedError::scopeChanged().description()}));
}

}  // namespace
