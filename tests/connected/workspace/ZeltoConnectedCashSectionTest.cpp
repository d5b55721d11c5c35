#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/cash/ZeltoConnectedCashMovementPanel.h"
#include "connected/cash/ZeltoConnectedCashOpenPanel.h"
#include "connected/cash/ZeltoConnectedCashView.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "domain/ZeltoMoney.h"
#include "support/FakeServiceCash.h"
#include "support/LayoutCheck.h"

// The register's cash section in the real window of 1,024 × 700, over the
// loopback service's cash shifts, on the test's clock.

namespace {

std::string faultsOf(const QWidget& root)
{
    ScreenTest::drain();
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return LayoutCheck::faults(root).isEmpty(); }, 2000);
    return LayoutCheck::faults(root).join(QLatin1Char('\n')).toStdString();
}

class CashSectionTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The cash journal lives in the data folder.
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
        workspaceClock.setNow(QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()));
        cash.emplace(operations, fake, workspaceClock);
        // A cashier, who may not authorise.
        JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
        const_cast<JsonValue*>(context.find("user"))->set("role", "cajero");
        fake.context = context;
        cash->role = QStringLiteral("cajero");
        // The register's shift, for its badge and for the cash section
        // alike, is the cash service's.
        service.on("GET", QStringLiteral("/api/mobile/pos/sessions/current"), [this](const FakeService::Request& request) {
            if (!fake.authorised(request))
                return FakeService::Reply::empty(401);
            return cash->currentReply();
        });
    }
    void TearDown() override
    {
        WorkspaceTest::TearDown();
        qputenv("XDG_DATA_HOME", oldData);
    }

    ZeltoConnectedRegisterWorkspace& registerOpen()
    {
        ready();
        open(true);
        workspace->resize(1024, 700);
        ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
        EXPECT_NE(open, nullptr);
        return *open;
    }
    // The text of the state content's title or status on screen.
    bool showsText(const QString& text) const
    {
        for (QLabel* label : named("zelto-connected-cash")->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }
    ZeltoConnectedCashOpenPanel* openPanel() const
    {
        auto* panel = workspace->findChild<ZeltoConnectedCashOpenPanel*>();
        return panel && panel->isVisible() ? panel : nullptr;
    }

    FakeServiceOperations operations{service, fake};
    std::optional<FakeServiceCash> cash;
    QByteArray oldData;
};

// A cashier's morning: the cash section says there is no shift, the
// opening sheet takes the fund, the section shows the open shift with the
// fund as the expected cash, a withdrawal is recorded and an extraordinary
// one is held back; every state and sheet fit the window.
TEST_F(CashSectionTest, ACashierOpensTheShiftFromTheCashSection)
{
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return shown("zelto-connected-cash") && showsText(QStringLiteral("Sin turno abierto")); }));
    EXPECT_TRUE(showsText(QStringLiteral("Registra el fondo inicial para abrir la caja.")));
    EXPECT_EQ(faultsOf(*workspace), "");

    named<QPushButton>("zelto-connected-cash-open")->click();
    ZeltoConnectedCashOpenPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(workspace->findChild<ZeltoConnectedCashView*>()->panel(), QStringLiteral("opening"));
    EXPECT_EQ(faultsOf(*panel), "");
    ScreenTest::type(panel->findChild<QLineEdit*>(QStringLiteral("zelto-connected-opening-fund")),
                     QStringLiteral("500.00"));
    panel->findChild<QPushButton*>(QStringLiteral("zelto-connected-opening-submit"))->click();
    ASSERT_TRUE(until([&] { return openPanel() == nullptr && showsText(QStringLiteral("Turno abierto")); }))
        << (openPanel() ? ScreenTest::failureText(*openPanel()).toStdString() : "") << " state "
        << int(open.cash().state().kind) << " " << open.cash().state().message.toStdString();

    ASSERT_NE(cash->current(), nullptr);
    EXPECT_EQ(cash->current()->opening, 50'000);
    EXPECT_EQ(cash->applied["open"], 1);
    bool expected = false;
    for (QLabel* label : named("zelto-connected-cash")->findChildren<QLabel*>())
        expected = expected || (label->isVisible() && label->accessibleName() == QStringLiteral("Efectivo esperado")
                                && label->text() == ZeltoMoney::formatted(50'000));
    EXPECT_TRUE(expected) << "the fund is the expected cash";
    EXPECT_EQ(faultsOf(*workspace), "");

    // A withdrawal; then one at the branch's extraordinary threshold, which a
    // cashier is not offered to send.
    const auto movementSheet = [&] {
        auto* sheet = workspace->findChild<ZeltoConnectedCashMovementPanel*>();
        return sheet && sheet->isVisible() ? sheet : nullptr;
    };
    const auto fill = [&](ZeltoConnectedCashMovementPanel& sheet, const QString& amount) {
        ScreenTest::button(sheet, QStringLiteral("Retiro"))->click();
        ScreenTest::type(sheet.findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-movement-amount")), amount);
        for (QLineEdit* line : sheet.findChildren<QLineEdit*>())
            if (line->placeholderText() == QStringLiteral("Motivo (obligatorio)"))
                ScreenTest::type(line, QStringLiteral("Pago a proveedor"));
    };
    named<QPushButton>("zelto-connected-cash-movement-open")->click();
    ZeltoConnectedCashMovementPanel* sheet = movementSheet();
    ASSERT_NE(sheet, nullptr);
    fill(*sheet, QStringLiteral("200.00"));
    EXPECT_EQ(faultsOf(*sheet), "");
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"))->click();
    ASSERT_TRUE(until([&] { return movementSheet() == nullptr && shown("zelto-connected-cash-notice"); }));
    EXPECT_EQ(named<QLabel>("zelto-connected-cash-notice")->text(), QStringLiteral("Movimiento registrado."));
    ASSERT_EQ(cash->current()->movements.size(), 1u);
    EXPECT_EQ(cash->current()->movements[0].cents, 20'000);

    ASSERT_TRUE(until([&] { return named<QPushButton>("zelto-connected-cash-movement-open") != nullptr; }));
    named<QPushButton>("zelto-connected-cash-movement-open")->click();
    sheet = movementSheet();
    ASSERT_NE(sheet, nullptr);
    fill(*sheet, ZeltoMoney::input(cash->extraordinaryCents));
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-cash-movement-extraordinary"))->isVisible());
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"))->isEnabled());
    EXPECT_EQ(faultsOf(*sheet), "");
    sheet->reject();
    ASSERT_TRUE(until([&] { return movementSheet() == nullptr; }));
    EXPECT_EQ(cash->applied["movements"], 1);
}

// Only a visit of the section reads the shift: entering reads it, a payment
// event while it is shown reads it again, "Actualizar" once however often it
// is pressed meanwhile, and out of the section nothing reads it.
TEST_F(CashSectionTest, TheShiftIsReadOnEachVisitAndOnEachPaymentWhileShown)
{
    // An open shift's figures are read with the branch's thresholds, which
    // nothing but the cash model asks for.
    cash->openShift(10'000);
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    const auto reads = [&] { return service.count(QStringLiteral("/api/mobile/pos/cash-control/settings")); };
    const int before = reads();
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return !open.cash().busy() && reads() == before + 1; }));
    open.receive(ZeltoConnectedRegisterEvent::paymentUpdate);
    ASSERT_TRUE(until([&] { return !open.cash().busy() && reads() == before + 2; }));

    // "Actualizar" pressed twice quickly reads once.
    auto* view = workspace->findChild<ZeltoConnectedCashView*>();
    named<QPushButton>("zelto-connected-cash-refresh")->click();
    EXPECT_TRUE(view->isWorking());
    EXPECT_FALSE(named<QPushButton>("zelto-connected-cash-refresh")->isEnabled());
    named<QPushButton>("zelto-connected-cash-refresh")->click();
    ASSERT_TRUE(until([&] { return !view->isWorking() && !open.cash().busy(); }));
    EXPECT_EQ(reads(), before + 3);
    EXPECT_TRUE(named<QPushButton>("zelto-connected-cash-refresh")->isEnabled());

    workspace->setSection(ZeltoSection::register_);
    open.receive(ZeltoConnectedRegisterEvent::paymentUpdate);
    ScreenTest::drain();
    EXPECT_EQ(reads(), before + 3) << "out of the section a payment reads no shift";
}

// A movement whose reply is lost after the service applied it: the banner
// takes the screen, the sheet closes, nothing may be written, and the
// verification settles it from the audit once.
TEST_F(CashSectionTest, ALostReplyIsVerifiedFromTheBannerAndBlocksWritesMeanwhile)
{
    cash->openShift(10'000);
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return showsText(QStringLiteral("Turno abierto")) && !open.cash().busy(); }));
    cash->faults["movements"] = FakeServiceCash::Script{FakeServiceCash::Fault::applyThenDrop, 500, QString()};

    named<QPushButton>("zelto-connected-cash-movement-open")->click();
    auto* sheet = workspace->findChild<ZeltoConnectedCashMovementPanel*>();
    ASSERT_NE(sheet, nullptr);
    ScreenTest::type(sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-movement-amount")),
                     QStringLiteral("50"));
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"))->click();
    ASSERT_TRUE(until([&] { return shown("zelto-connected-cash-recovery") && !open.cash().busy(); }));
    EXPECT_EQ(workspace->findChild<ZeltoConnectedCashView*>()->panel(), std::nullopt) << "the sheet closed";
    const auto offered = [&](const char* name) {
        auto* control = named<QPushButton>(name);
        return control && control->isVisible() && control->isEnabled();
    };
    EXPECT_FALSE(offered("zelto-connected-cash-movement-open"));
    EXPECT_FALSE(offered("zelto-connected-cash-close"));
    EXPECT_TRUE(offered("zelto-connected-cash-refresh"));
    EXPECT_TRUE(offered("zelto-connected-cash-reconcile")) << "the cashier's own write";
    EXPECT_EQ(faultsOf(*workspace), "");

    named<QPushButton>("zelto-connected-cash-reconcile")->click();
    ASSERT_TRUE(until([&] { return !shown("zelto-connected-cash-recovery") && !open.cash().busy(); }))
        << named<QLabel>("zelto-connected-cash-recovery-failure")->text().toStdString();
    EXPECT_EQ(cash->applied["movements"], 1);
    EXPECT_TRUE(until([&] { return offered("zelto-connected-cash-movement-open"); }));
}

}  // namespace
