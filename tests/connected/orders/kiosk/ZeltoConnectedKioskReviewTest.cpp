/*
 * Checks what is rebuilt from the local sale journal about a kiosk charge still open on this
 * register. Each test writes journal steps in the order a charge takes them (prepare, claim, link,
 * then the terminal's send, identification and cancel) and asks for the review in between. The
 * review gives the payment sentence and the sale's folio, and reveals the kiosk folio only for a
 * kiosk order that matches it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "connected/orders/kiosk/KioskSaleSamples.h"
#include "connected/orders/kiosk/ZeltoConnectedKioskReview.h"
#include "connected/orders/wire/KioskOrderSamples.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using Kind = ZeltoConnectedKioskReview::Payment::Kind;

using namespace KioskSaleSamples;

TEST(ZeltoConnectedKioskReview, OnlyThisRegistersOpenKioskChargeIsReviewed)
{
    struct Case {
        const char* name;
        std::optional<ZeltoConnectedKioskHandoff> handoff;
        // Whether the prepared entry is also claimed. A kiosk entry that was prepared but not
        // claimed yields no review.
        bool claimed;
        std::function<void(ZeltoConnectedSaleCreateRequest&)> change;
        // nullopt: no review; otherwise the payment kind, or invalidResponse.
        std::optional<std::variant<Kind, ZeltoConnectedError>> expected;
    };
    const Case cases[] = {
        {"nothing sent yet", kHandoff, false, {}, std::nullopt},
        {"an ordinary sale", std::nullopt, true, {}, std::nullopt},
        {"a kiosk charge awaiting its order", kHandoff, true, {}, Kind::awaitingVerification},
        {"another register's hand-off", ZeltoConnectedKioskHandoff{"kiosk-1", kClaim, "reg-2"}, true, {},
         ZeltoConnectedError::invalidResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // A new journal for each case, so that the review cannot pick up the entry of an earlier
        // one.
        Journal journal(folder.path() + "/ventas.sqlite3");
        const auto entry = journal.prepare(preparation(c.handoff, false, c.change));
        // Declared outside the if so that the claim is still alive while the review is read.
        std::optional<Journal::Claim> claim;
        if (c.claimed)
            claim.emplace(journal.claim(entry, false));
        try {
            const auto review = ZeltoConnectedKioskReview::local(kOwner, journal);
            if (!c.expected) {
                EXPECT_FALSE(review);
                continue;
            }
            ASSERT_TRUE(review);
            // std::get throws when the row holds the other alternative, so a review that arrives
            // where an error was expected fails the test, and the same holds in the catch below.
            EXPECT_EQ(review->payment.kind, std::get<Kind>(*c.expected));
            EXPECT_EQ(review->handoff, kHandoff);
            EXPECT_EQ(review->totalCents, 1160);
            EXPECT_EQ(review->payment.label(),
                      QString::fromUtf8("Recupera la venta original para comprobar el pedido y su pago en Quembino."));
        } catch (const ZeltoConnectedError& error) {
            ASSERT_TRUE(c.expected);
            EXPECT_EQ(error, std::get<ZeltoConnectedError>(*c.expected));
        }
    }
}

TEST(ZeltoConnectedKioskReview, TheTerminalsWordAndTheKioskFolio)
{
    QTemporaryDir folder;
    Journal journal(folder.path() + "/ventas.sqlite3");
    auto claim = journal.claim(journal.prepare(preparation(kHandoff, true)), false);
    journal.link(claim, "ord-1");
    // The send is claimed but no terminal id or result is recorded yet, so the sentence asks to
    // verify the payment before charging. The folio given here comes back as orderFolio.
    journal.claimTerminalSend(claim, "A-17");
    auto review = ZeltoConnectedKioskReview::local(kOwner, journal);
    ASSERT_TRUE(review);
    EXPECT_EQ(review->payment.label(),
              QString::fromUtf8("Consulta el intento original en Terminal Clip y verifica el pago antes de cobrar."));
    EXPECT_EQ(review->orderFolio, QString("A-17"));
    journal.identifyTerminalSend(claim, "pinpad-12345678");
    journal.claimTerminalCancel(claim);
    journal.confirmTerminalNotCharged(claim, "pinpad-12345678");
    // The review is asked for again because the one above was built before the cancel was
    // confirmed.
    review = ZeltoConnectedKioskReview::local(kOwner, journal);
    EXPECT_EQ(review->payment.label(),
              QString::fromUtf8("El intento consultado en Terminal Clip terminó sin cargo. Recupera el pedido original para continuar."));

    const auto order = [](const char* changes) {
        return ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(KioskOrderSamples::order(changes));
    };
    // The matching order: claimed by actor 42 on reg-1 and linked to ord-1, the id that link() put
    // in the journal. The last check below drops only the link from it and gets no folio.
    const auto mine = order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"},"orderDocumentId":"ord-1"})");
    EXPECT_EQ(review->verifiedKioskFolio(mine, kOwner), QString("K-000001"));
    EXPECT_EQ(review->verifiedKioskFolio(order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":43,"registerDocumentId":"reg-1"}})"), kOwner),
              std::nullopt) << "another operator's claim";
    EXPECT_EQ(review->verifiedKioskFolio(order("{}"), kOwner), std::nullopt) << "no claim";
    EXPECT_EQ(review->orderID, QString("ord-1"));
    EXPECT_EQ(review->verifiedKioskFolio(order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"}})"), kOwner),
              std::nullopt) << "the kiosk order names no sale order";
}

}  // namespace
