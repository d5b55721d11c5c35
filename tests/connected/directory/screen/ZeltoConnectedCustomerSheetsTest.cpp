/*
 * Exercises the customer dossier and editor on two levels: static formatting rules called
 * directly, then whole sheets driven over a fake directory service. The sheet tests start from
 * admin(), and where a customer must already exist they seed it before opening the sheet. Loads
 * and saves finish asynchronously, so each result is read only after waiting on a busy flag, a
 * held request or a callback. The editor reports a confirmed save through the callback given to
 * its constructor, and the tests count or collect those calls.
 */
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "connected/directory/DirectoryTestFixture.h"
#include "domain/ZeltoMoney.h"
#include "connected/directory/screen/ZeltoConnectedCustomerDossier.h"
#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"

namespace {

using Dossier = ZeltoConnectedCustomerDossier;
using Quote = ZeltoDirectoryCustomerQuotes::Quote;

// Matching is case-sensitive: "accepted" is translated, while "Accepted" and the unlisted
// "en_ruta" come back unchanged. Only the empty status turns into a dash.
TEST(CustomerDossierRules, StatusesReadExactly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"paid", "Pagada"},   {"completed", "Pagada"}, {"canceled", "Cancelada"}, {"accepted", "Aceptada"},
        {"Accepted", "Accepted"}, {"", "—"},           {"converted", "Convertida"}, {"en_ruta", "en_ruta"},
    };
    for (const auto& [raw, shown] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(Dossier::status(QString::fromUtf8(raw)), QString::fromUtf8(shown));
    }
}

// An amount is shown when its text is a whole number of cents from the accepted range; anything
// else reads as a dash, never as a partial or rounded figure.
TEST(CustomerDossierRules, QuoteTotalsReadAsWholeCents)
{
    const auto total = [](std::optional<const char*> cents, std::optional<QString> currency = std::nullopt) {
        Quote quote;
        quote.documentId = "q-1";
        // Leaving the optional unset stands for a quote with no total at all, which differs from a
        // total whose text is empty. Both must end as a dash.
        if (cents)
            quote.total_cents = ZeltoDirectoryCustomerQuotes::QuoteNumber{QString::fromUtf8(*cents)};
        quote.currency_code = std::move(currency);
        return Dossier::quoteTotal(quote);
    };
    EXPECT_EQ(total("150000"), ZeltoMoney::formatted(150000));
    // The largest total accepted; one cent more is among the refused texts below.
    EXPECT_EQ(total("1000000000000"), ZeltoMoney::formatted(1'000'000'000'000));
    EXPECT_EQ(total("+5"), ZeltoMoney::formatted(5));
    // The last text is too big for a 64-bit integer, so it checks that an overflowing number is
    // refused instead of wrapping. " 5" shows that spaces are not trimmed, although a leading plus
    // is allowed.
    for (const char* refused : {"-5", "12.5", " 5", "1000000000001", "", "99999999999999999999"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(total(refused), QStringLiteral("—"));
    }
    EXPECT_EQ(total(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(total("100", QStringLiteral("USD")), ZeltoMoney::formatted(100, QStringLiteral("USD"), std::nullopt));
}

// The day an order was made is the branch's day, not the date in UTC.
TEST(CustomerDossierRules, OrderDaysAreTheBranchsDays)
{
    // Mexico City is six hours behind UTC on these dates: 23:30Z is 17:30 on the 5th, and 02:00Z
    // on the 6th is 20:00 on the 5th. In Tokyo, nine hours ahead, the same instant is 11:00 on the
    // 6th.
    const QTimeZone mexico("America/Mexico_City");
    EXPECT_EQ(Dossier::orderDay("2026-03-05T23:30:00.000Z", mexico), "2026-03-05");
    EXPECT_EQ(Dossier::orderDay("2026-03-06T02:00:00Z", mexico), "2026-03-05");
    EXPECT_EQ(Dossier::orderDay("2026-03-06T02:00:00+00:00", QTimeZone("Asia/Tokyo")), "2026-03-06");
    // With no readable time there is no instant to convert, so the written date stands.
    EXPECT_EQ(Dossier::orderDay("2026-03-06 sin hora", mexico), "2026-03-06");
    // The text's own offset counts: 02:00 at -06:00 is already Mexico's time, so the day stays the
    // 6th. Read as UTC it would fall back to the 5th.
    EXPECT_EQ(Dossier::orderDay("2026-03-06T02:00:00.5-06:00", mexico), "2026-03-06");
    EXPECT_EQ(Dossier::orderDay("2026-03-06T02:00:00", mexico), "2026-03-05") << "without an offset: UTC";
}

class CustomerSheetsTest : public DirectoryTest {};

TEST_F(CustomerSheetsTest, TheDossierShowsDashesForWhatIsMissing)
{
    const auto a = admin();
    // The seed mixes a blank email, a tax type in the wrong case and fields it does not set, so
    // each fallback can be told apart.
    directory->customers.push_back(FakeServiceDirectory::customer(
        "cus-1", "Ana", "Ruiz", {{"email", " "}, {"tax_customer_type", "Business"}}));
    Dossier dossier({"cus-1", "Ana Ruiz", false, 0, 0}, a, [] {}, std::nullopt);
    dossier.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dossier.state().busy; }, 20000));
    // Finds a value by the title in its label's accessible description. Hidden labels are skipped,
    // and "(none)" keeps a missing label from passing as a dash.
    const auto value = [&](const char* title) {
        for (QLabel* label : dossier.findChildren<QLabel*>())
            if (label->accessibleDescription() == QString::fromUtf8(title) && label->isVisible())
                return label->text();
        return QStringLiteral("(none)");
    };
    // A single space counts as a value and is shown as it is; the dash is for what is absent.
    EXPECT_EQ(value("Correo electrónico"), " ");
    EXPECT_EQ(value("Teléfono"), "—");
    EXPECT_EQ(value("Ciudad"), "—");
    // "Business" with a capital is not recognised, so the consumer type is shown.
    EXPECT_EQ(value("Tipo fiscal"), "Consumidor");
    EXPECT_EQ(value("Exención"), "No");
    // A limit that was not set reads as zero money, not as a dash.
    EXPECT_EQ(value("Límite"), ZeltoMoney::formatted(0));
    EXPECT_TRUE(dossier.editButton()->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(dossier), QStringList());

    // The tab has its own wait before its labels are read. No purchases were seeded, so its empty
    // text must appear.
    dossier.selectTab(Dossier::Tab::purchases);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dossier.state().busy; }, 20000));
    QStringList texts;
    for (QLabel* label : dossier.findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains("Sin compras"));
}

// Two presses send one request; the sheet closed while saving still tells
// its opener of the confirmed save.
TEST_F(CustomerSheetsTest, TheSaveOutlivesTheSheet)
{
    const auto a = admin();
    std::vector<ZeltoDirectoryCustomer> saved;
    // The sheet lives on the heap because WA_DeleteOnClose deletes it, and the QPointer turns null
    // at that moment, which is how the test sees it go.
    QPointer<ZeltoConnectedCustomerEditor> sheet = new ZeltoConnectedCustomerEditor(
        a, std::nullopt, [&](const ZeltoDirectoryCustomer& customer) { saved.push_back(customer); });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    ScreenTest::type(sheet->field("firstName"), "Zoe");
    ScreenTest::type(sheet->field("lastName"), "Luna");
    // Must be set before the first click, so that the save is still unanswered when the sheet
    // closes.
    directory->answerNextWrite(FakeService::Reply::hold());
    const int held = service.heldCount();
    sheet->saveButton()->click();
    sheet->saveButton()->click();
    // A disabled button ignores click(), so calling save() directly checks that the editor itself
    // refuses a second save while one is running.
    sheet->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held; }, 20000));
    EXPECT_EQ(service.count("/api/crm/customers"), 1);
    sheet->closeButton()->click();
    // The answer is released only once the sheet is really deleted; otherwise the callback could
    // still be served by a living widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 20000));

    // The service applies it now.
    directory->customers.push_back(FakeServiceDirectory::customer("cus-9", "Zoe", "Luna",
                                                                  {{"email", ""}, {"phone", ""}, {"whatsapp", ""},
                                                                   {"credit_limit", 0}, {"tax_customer_type", "consumer"},
                                                                   {"tax_exempt", false}}));
    // The reply carries just the id, so the full record has to be in the directory before it is
    // sent.
    service.answerHeld(service.heldIndex("/api/crm/customers"),
                       FakeService::Reply::json(200, JsonValue(JsonValue::Object{
                                                         {"data", JsonValue(JsonValue::Object{{"documentId", "cus-9"}})}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.empty(); }, 20000));
    EXPECT_EQ(saved.front().documentId, "cus-9");
}

// One sheet goes through two refusals and then a success, which shows that a refusal leaves it
// usable.
TEST_F(CustomerSheetsTest, AFailedSaveCanBeCorrectedAndSavedAgain)
{
    const auto a = admin();
    int saves = 0;
    ZeltoConnectedCustomerEditor sheet(a, std::nullopt, [&](const ZeltoDirectoryCustomer&) { ++saves; });
    sheet.show();
    ScreenTest::type(sheet.field("firstName"), "Zoe");
    ScreenTest::type(sheet.field("email"), "zoe@correo");
    sheet.saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.busy(); }, 20000));
    // Both the missing last name and the email are wrong here; the name is reported first, and the
    // email only once the name is complete.
    EXPECT_EQ(sheet.outcome()->text(),
              QStringLiteral("Captura el nombre y los apellidos. Cada campo admite hasta 255 caracteres."));
    EXPECT_FALSE(sheet.locked());
    // The refusal happens before anything is sent to the service.
    EXPECT_EQ(traffic(), 0);
    ScreenTest::type(sheet.field("lastName"), "Luna");
    sheet.saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.busy(); }, 20000));
    EXPECT_EQ(sheet.outcome()->text(), QStringLiteral("Revisa el correo electrónico."));
    // An empty email is accepted, so clearing the field is enough to let the save through.
    sheet.field("email")->clear();
    sheet.saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 20000));
    EXPECT_FALSE(sheet.isVisible());
}

}  // namespace
