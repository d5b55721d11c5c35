/*
 * Drives the discount approval panel of a table pre-check against a fake approval service. A
 * request posted by the panel is stored there as pending, approve() changes the stored copy, and
 * the panel learns of it at its next check, which the tests bring on by advancing the fake clock 5
 * seconds. The replies themselves arrive through the real event loop, so each advance is followed
 * by a settle() that waits for the effect. The grant lives in the fixture, and the panel reads and
 * writes it through two callbacks.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeDiscountPanel.h"
#include "support/FakeClock.h"
#include "support/FakeServiceApprovals.h"

using namespace std::chrono_literals;

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;
using Status = Approval::Status;
using Panel = ZeltoConnectedServeDiscountPanel;

const QString kPath = QStringLiteral("/api/mobile/pos/discount-approvals");

// $5.00 off $50.00 of a table pre-check of register reg-1.
ZeltoConnectedServePrepared prepared()
{
    ZeltoConnectedServePrepared made;
    made.handoff.registerDocumentId = "reg-1";
    made.handoff.accountId = "acc-4";
    made.handoff.revision = QString(64, u'b');
    made.handoff.tableDiscountCents = 500;
    // The figures agree with each other: 2 at 2500 make 5000 gross, and 500 of that is 10%, or
    // 1000 basis points. The 500 is also the tableDiscountCents of the handoff, and the approval
    // made in SetUp repeats all three.
    made.quoteResponse =
        R"({"discountApprovalLines":[{"id":7,"sku":"CAF","name":"Café","price":2500,"qty":2,"taxCategory":"standard","discountCents":500}],)"
        R"("discountEvaluation":{"outcome":"approval_required","grossCents":5000,"discountCents":500,"discountBasisPoints":1000}})";
    made.precheck.discountRequiresApproval = true;
    return made;
}

// Ties one signed-in user, 42, and one register, reg-1, to the client, the fake service and the
// pre-check, so that a grant can apply to all of them.
class DiscountPanelTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        openAs("42");
        approvals = std::make_unique<FakeServiceApprovals>(operations, 42);
        client = discountClient({destination("reg-1", "42"), "device-1"}, clock);
        // A request becomes a pending approval of what it asked for.
        operations.answer("POST", kPath, [this](const FakeService::Request& request) {
            ++requests;
            // The expiry is read when the request arrives, so a test can still change expiresAt
            // after SetUp, as long as it does so before request().
            Approval made{"apr-1", Status::pending, request.json().find("reason")->toQString(), std::nullopt, 5000, 500,
                          1000, QString(64, u'c'), expiresAt, std::nullopt, {42, "Ana"}, {"branch-1"}};
            approvals->put(toJson(made));
            return FakeService::Reply::json(201, JsonValue(JsonValue::Object{{"approval", toJson(made)}}));
        });
    }
    void TearDown() override
    {
        // The panel goes first, before the base class takes down what its client works with.
        panel.reset();
        GatewayTest::TearDown();
    }

    Panel& show(const ZeltoConnectedServePrepared& precheck = prepared())
    {
        panel = std::make_unique<Panel>(
            precheck, client, clock, [this] { return grant; },
            [this](std::optional<Panel::Grant> given) { grant = std::move(given); });
        panel->show();
        return *panel;
    }
    // Null for a hidden widget as well as a missing one, so a false result means that the user
    // does not see it.
    template <class T = QWidget>
    T* named(const QString& name) const
    {
        T* found = panel->findChild<T*>(name);
        return found && found->isVisible() ? found : nullptr;
    }
    QString status() const
    {
        auto* label = named<QLabel>("zelto-connected-serve-discount-status");
        return label ? label->text() : QString();
    }
    // Needs an earlier request(), which stores apr-1. Nothing is pushed to the panel; it still
    // shows the old status until it checks again.
    void approve()
    {
        JsonValue approved = approvals->approval("apr-1");
        approved.set("status", "approved");
        approvals->put(approved);
    }
    void request(const QString& reason = QStringLiteral("Cliente frecuente"))
    {
        panel->setReason(reason);
        named<QPushButton>("zelto-connected-serve-discount-request")->click();
        // Waits for the submission to end, whether it succeeded or failed, so callers check the
        // outcome themselves.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->state().submission; }, 20000));
    }
    // Runs the event loop for up to 20 seconds of real time until the condition holds. The fake
    // clock stands still meanwhile.
    bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

    FakeClock clock;
    std::unique_ptr<FakeServiceApprovals> approvals;
    std::shared_ptr<ZeltoConnectedServeDiscountClient> client;
    std::optional<Panel::Grant> grant;
    QString expiresAt = QStringLiteral("2026-03-14T19:00:00Z");
    int requests = 0;
    std::unique_ptr<Panel> panel;
};

TEST_F(DiscountPanelTest, AReasonOf3To500Characters)
{
    show();
    struct Case {
        const char* name;
        QString reason;
        bool enabled;
    };
    // Blanks at the ends do not count, so "  ab \n" has 2 characters. The 500 case ends in ñ,
    // which is one UTF-16 unit but two bytes in UTF-8; counting bytes would give 501 and refuse
    // it.
    const Case cases[] = {
        {"2 characters among blanks", QStringLiteral("  ab \n"), false},
        {"3 characters", QStringLiteral("abc"), true},
        {"500 UTF-16 units", QString(499, u'a') + QStringLiteral("ñ"), true},
        {"501 UTF-16 units", QString(501, u'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->setReason(c.reason);
        EXPECT_EQ(named<QPushButton>("zelto-connected-serve-discount-request")->isEnabled(), c.enabled);
    }
    panel->setReason(QString(501, u'a'));
    // Called directly, past the disabled button, to show that submit() checks the reason on its
    // own.
    panel->submit();
    EXPECT_EQ(requests, 0) << "nothing sent for a refused reason";
}

TEST_F(DiscountPanelTest, ARequestApprovedAtTheServiceBecomesTheGrant)
{
    show();
    ASSERT_FALSE(grant);
    request();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(status(), "Autorización pendiente");
    // A pending approval is not yet a grant, even though the service accepted the request.
    EXPECT_FALSE(grant);
    approve();
    clock.advance(5s);
    ASSERT_TRUE(settle([&] { return grant.has_value(); }));
    EXPECT_EQ(status(), "Descuento autorizado para esta mesa");
    EXPECT_TRUE(grant->applies(prepared().quoteResponse, prepared().handoff, client->owner(), clock.now()));

    // A failed check drops the grant; the next one brings it back.
    approvals->failNextRead(FakeService::Reply::json(500, JsonValue::emptyObject()));
    clock.advance(5s);
    ASSERT_TRUE(settle([&] { return !grant.has_value(); }));
    EXPECT_TRUE(named<QLabel>("zelto-connected-serve-discount-error"));
    clock.advance(5s);
    ASSERT_TRUE(settle([&] { return grant.has_value(); }));
    EXPECT_FALSE(named<QLabel>("zelto-connected-serve-discount-error"));

    // Shown again for the same pre-check, the request is taken up again.
    panel.reset();
    show();
    EXPECT_FALSE(grant) << "nothing is trusted before a check";
    EXPECT_EQ(panel->state().approval->documentId, "apr-1");
    // No clock advance is needed this time: a panel that takes up an earlier request checks it at
    // once instead of after 5 seconds.
    ASSERT_TRUE(settle([&] { return grant.has_value(); }));
}

TEST_F(DiscountPanelTest, AnExpiredApprovalLosesItsGrantWithin5Seconds)
{
    // The expiry falls between the two checks below: the one at 5 seconds still finds a valid
    // approval and sets the grant, and the one at 10 seconds withdraws it.
    expiresAt = QStringLiteral("2026-03-14T18:00:07Z");
    show();
    request();
    approve();
    clock.advance(5s);
    ASSERT_TRUE(settle([&] { return grant.has_value(); }));
    clock.advance(5s);
    ASSERT_TRUE(settle([&] { return !grant.has_value(); }));
    EXPECT_EQ(panel->status(), Status::expired);
    EXPECT_TRUE(named<QPushButton>("zelto-connected-serve-discount-request")) << "the form comes back";
}

TEST_F(DiscountPanelTest, APreCheckWhoseQuoteCannotBeRebuiltAsksToRecalculate)
{
    ZeltoConnectedServePrepared other = prepared();
    // The quote still carries a discount of 500, so a handoff of 400 no longer matches it. The
    // panel then offers no request button, only the notice.
    other.handoff.tableDiscountCents = 400;
    grant.reset();
    show(other);
    EXPECT_TRUE(named<QLabel>("zelto-connected-serve-discount-unavailable"));
    EXPECT_FALSE(named<QPushButton>("zelto-connected-serve-discount-request"));
}

}  // namespace
