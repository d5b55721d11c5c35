/*
 * Drives the delivery sheet through its named widgets, while its requests travel through the real
 * account to the fake service. A send runs from the review button to a confirmation box and then
 * to one post per ticked channel, with a read of the order ahead of the post. The tests judge the
 * label text of each channel, the posts in the service's log and whether the sheet may be closed.
 * The account has to be signed in through `GatewayTest::open()` before a sheet sends, because the
 * sheet's callback uses the account and its scope.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/sale/ZeltoConnectedDeliverySheet.h"
#include "support/WaitFor.h"

namespace {

using Reply = FakeService::Reply;

// The sheet of order ord-1 as the receipt panel hosts it: every request goes
// through the account's order delivery to the fake service.
class DeliverySheetTest : public GatewayTest {
protected:
    // Hides the fixture's `open()` without arguments, which is why the tests write
    // `GatewayTest::open()` to sign in.
    std::unique_ptr<ZeltoConnectedDeliverySheet> open(std::optional<QString> email, std::optional<QString> whatsapp,
                                                      std::optional<QString> name = QStringLiteral("Ana López"))
    {
        auto sheet = std::make_unique<ZeltoConnectedDeliverySheet>(
            "F-000123", std::move(name), std::move(email), std::move(whatsapp),
            [this](ZeltoConnectedDeliveryRequest request) {
                // The scope is read when the sheet sends, not when it is built. The callback holds
                // `this`, so a sheet must not outlive the fixture.
                return ZeltoConnectedOrderRequests::deliverOrder(*account, std::move(request), "ord-1", scope());
            });
        sheet->show();
        return sheet;
    }
    template <typename T>
    static T* find(ZeltoConnectedDeliverySheet& sheet, const char* name)
    {
        return sheet.findChild<T*>(QString::fromLatin1(name));
    }
    // "Revisar envío", then "Enviar comprobante"; waits for the outcomes.
    static void send(ZeltoConnectedDeliverySheet& sheet)
    {
        find<QPushButton>(sheet, "zelto-connected-send-review")->click();
        // A failed ASSERT here leaves only this helper; the calling test goes on and fails at its
        // own checks.
        ASSERT_NE(sheet.confirmation(), nullptr);
        find<QPushButton>(sheet, "zelto-connected-send-confirm")->click();
        // Relies on `sending()` being true once the click returns, as the wait would otherwise end
        // before the send began.
        ASSERT_TRUE(waitFor([&] { return !sheet.sending(); }));
    }
    static QString outcome(ZeltoConnectedDeliverySheet& sheet, ZeltoConnectedDeliveryChannel channel)
    {
        auto* row = sheet.findChild<QLabel*>("zelto-connected-send-outcome-" + rawValue(channel));
        // A channel with no outcome label reads as "", which is what the tables expect for a
        // channel that was not ticked.
        return row ? row->text() : QString();
    }
    // The delivery posts that reached the service.
    QList<JsonValue> posts() const
    {
        QList<JsonValue> bodies;
        for (const auto& request : service.requests()) {
            // The order read that goes ahead of a post is in the same log, so the method and path
            // are both needed to count sends alone.
            if (request.method == "POST" && request.path == "/api/pos/orders/ord-1/send")
                bodies.append(request.json());
        }
        return bodies;
    }
};

}  // namespace

TEST_F(DeliverySheetTest, EachChannelShowsWhatTheServiceProved)
{
    // Both channels post to the same path, so the fake has to look into the body to fail one of
    // them and confirm the other.
    const auto whatsappFails = [](int status) {
        return [status](const FakeService::Request& request) {
            if (request.json().find("channel")->string() == "whatsapp")
                return Reply::empty(status);
            return Reply::json(200, parseJson(std::string_view(R"({"success":true,"channels":["email"]})")));
        };
    };
    struct Case {
        const char* name;
        bool email;
        bool whatsapp;
        std::function<void(FakeServiceOperations&)> service;
        QString emailOutcome;
        QString whatsappOutcome;
        int posts;
    };
    // The outcome depends on how far the request got. A 500 to the post leaves open whether the
    // message went out, so it reads "por verificar". A 404 to the order read stops the send before
    // any post, so it reads "sin enviar" with 0 posts. With both channels ticked, the failing one
    // does not change the outcome of the other.
    const Case cases[] = {
        {"confirmed", true, false, [](FakeServiceOperations&) {}, "Envío confirmado", "", 1},
        {"a 500", true, false,
         [](FakeServiceOperations& o) { o.answer("POST", "/api/pos/orders/ord-1/send", Reply::empty(500)); },
         "Envío por verificar", "", 1},
        {"the order read failed before the post", true, false,
         [](FakeServiceOperations& o) { o.answer("GET", "/api/mobile/pos/orders/ord-1", Reply::empty(404)); },
         "La solicitud quedó sin enviar", "", 0},
        {"both, the WhatsApp post failing", true, true,
         [&](FakeServiceOperations& o) { o.answer("POST", "/api/pos/orders/ord-1/send", whatsappFails(500)); },
         "Envío confirmado", "Envío por verificar", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GatewayTest::open();
        // Has to follow `SetUp()`, which resets the operations and would drop the row's answer.
        c.service(operations);
        auto sheet = this->open(QStringLiteral("  ana@tienda.mx "), QStringLiteral("+525512345678"));
        // Both recipients are filled in for each row, so the two toggles alone decide which
        // channels are used.
        find<QCheckBox>(*sheet, "zelto-connected-send-email-toggle")->setChecked(c.email);
        find<QCheckBox>(*sheet, "zelto-connected-send-whatsapp-toggle")->setChecked(c.whatsapp);
        send(*sheet);
        EXPECT_EQ(outcome(*sheet, ZeltoConnectedDeliveryChannel::email), c.emailOutcome);
        EXPECT_EQ(outcome(*sheet, ZeltoConnectedDeliveryChannel::whatsapp), c.whatsappOutcome);
        EXPECT_EQ(posts().size(), c.posts);
        // Sent once: the form is closed and "Revisar envío" gone.
        EXPECT_FALSE(find<QLineEdit>(*sheet, "zelto-connected-send-email")->isEnabled());
        EXPECT_FALSE(find<QPushButton>(*sheet, "zelto-connected-send-review")->isVisible());
        operations.reset();
    }
}

TEST_F(DeliverySheetTest, TheTrimmedAddressAndTheCutNameReachTheService)
{
    GatewayTest::open();
    auto sheet = open(QStringLiteral("  ana@tienda.mx "), std::nullopt, QString(200, QLatin1Char('n')));
    send(*sheet);
    ASSERT_EQ(posts().size(), 1);
    // Comparing the bytes also fixes the order of the members and shows that no phone member is
    // sent. The blanks around the address are gone, and the name of 200 letters is cut to 160.
    EXPECT_EQ(writeJsonBytes(posts().front()),
              R"({"channel":"email","toEmail":"ana@tienda.mx","contactName":")" + QByteArray(160, 'n') + R"("})");
}

TEST_F(DeliverySheetTest, NothingCanBeSentToAnInvalidRecipient)
{
    struct Case {
        const char* name;
        QString email;
        bool usesEmail;
        QString phone;
        bool usesWhatsApp;
        bool sendable;
    };
    // Only ticked channels are judged: an empty address does no harm while its toggle is off, but
    // one bad ticked recipient blocks the good one too. An address of 240 letters plus the 14
    // bytes of "@tienda.com.mx" makes 254 and passes. A number passes with 8 to 15 digits and at
    // most one leading plus; 7 and 16 digits fail, as do dashes and spaces.
    const Case cases[] = {
        {"stored address", "ana@tienda.mx", true, "", false, true},
        {"no address", "", true, "", false, false},
        {"a single-label domain", "ana@tienda", true, "", false, false},
        {"two at signs", "ana@@tienda.mx", true, "", false, false},
        {"a space inside", "ana maria@tienda.mx", true, "", false, false},
        {"255 bytes", QString(243, 'a') + "@tienda.com.mx", true, "", false, false},
        {"254 bytes", QString(240, 'a') + "@tienda.com.mx", true, "", false, true},
        {"no channel", "ana@tienda.mx", false, "5512345678", false, false},
        {"10 digits", "", false, "5512345678", true, true},
        {"15 digits and a plus", "", false, "+123456789012345", true, true},
        {"8 digits", "", false, "12345678", true, true},
        {"7 digits", "", false, "1234567", true, false},
        {"16 digits", "", false, "1234567890123456", true, false},
        {"dashes", "", false, "55-1234-5678", true, false},
        {"two plus signs", "", false, "++5512345678", true, false},
        {"a good address and a bad number", "ana@tienda.mx", true, "55 1234 5678", true, false},
    };
    GatewayTest::open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = open(c.email, c.phone);
        find<QCheckBox>(*sheet, "zelto-connected-send-email-toggle")->setChecked(c.usesEmail);
        find<QCheckBox>(*sheet, "zelto-connected-send-whatsapp-toggle")->setChecked(c.usesWhatsApp);
        auto* review = find<QPushButton>(*sheet, "zelto-connected-send-review");
        EXPECT_EQ(review->isEnabled(), c.sendable);
        EXPECT_EQ(sheet->requests().empty(), !c.sendable);
        // Called directly, past the disabled button, so `review()` has to refuse an invalid form
        // by itself.
        sheet->review();
        EXPECT_EQ(sheet->confirmation() != nullptr, c.sendable);
    }
    EXPECT_EQ(traffic(), 0);
}

TEST_F(DeliverySheetTest, TheConfirmationListsBothRecipientsAndVolverChangesNothing)
{
    GatewayTest::open();
    auto sheet = open(QStringLiteral("ana@tienda.mx"), QStringLiteral("55 1234 5678"));
    // Only the WhatsApp toggle is set here; the e-mail channel is already on because the sheet was
    // opened with a stored address.
    find<QCheckBox>(*sheet, "zelto-connected-send-whatsapp-toggle")->setChecked(true);
    EXPECT_FALSE(find<QPushButton>(*sheet, "zelto-connected-send-review")->isEnabled());
    find<QLineEdit>(*sheet, "zelto-connected-send-whatsapp")->setText("5512345678");
    sheet->review();
    ASSERT_NE(sheet->confirmation(), nullptr);
    EXPECT_EQ(sheet->confirmation()->text(), QString::fromUtf8("¿Enviar el comprobante F-000123?"));
    EXPECT_EQ(sheet->confirmation()->informativeText(), QString::fromUtf8("ana@tienda.mx · 5512345678"));
    for (QAbstractButton* button : sheet->confirmation()->buttons()) {
        if (button->text() == "Volver")
            button->click();
    }
    // The box may be deleted or merely hidden when it closes, so the pointer is fetched again on
    // each turn and null counts as closed.
    EXPECT_TRUE(waitFor([&] { return !sheet->confirmation() || !sheet->confirmation()->isVisible(); }));
    EXPECT_TRUE(sheet->outcomes().empty());
    EXPECT_EQ(traffic(), 0);
}

TEST_F(DeliverySheetTest, NoDismissalWhileSending)
{
    GatewayTest::open();
    // A held reply keeps the send unfinished for as long as the test needs. The helper `send()`
    // cannot be used here, since it waits for the end.
    operations.answer("POST", "/api/pos/orders/ord-1/send", Reply::hold());
    auto sheet = open(QStringLiteral("ana@tienda.mx"), std::nullopt);
    find<QPushButton>(*sheet, "zelto-connected-send-review")->click();
    find<QPushButton>(*sheet, "zelto-connected-send-confirm")->click();
    ASSERT_TRUE(waitFor([&] { return !posts().isEmpty(); }));
    EXPECT_TRUE(sheet->sending());
    // Ignored while sending; the same call closes the sheet once the held post has been answered.
    sheet->reject();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(find<QPushButton>(*sheet, "zelto-connected-send-close")->isEnabled());
    service.answerHeld(service.heldIndex("/api/pos/orders/ord-1/send"),
                       Reply::json(200, parseJson(std::string_view(R"({"success":true,"channels":["email"]})"))));
    ASSERT_TRUE(waitFor([&] { return !sheet->sending(); }));
    EXPECT_EQ(outcome(*sheet, ZeltoConnectedDeliveryChannel::email), "Envío confirmado");
    sheet->reject();
    EXPECT_FALSE(sheet->isVisible());
}
