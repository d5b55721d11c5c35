#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "connected/cash/ZeltoConnectedCashModel.h"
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
// opening sheet takes the fund, and the section shows the open shift with
// the fund as the expected cash; every state and the sheet fit the window.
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
}

// Only a visit of the section reads the shift: entering reads it, a payment
// event while it is shown reads it again, and leaving cancels.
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
    workspace->setSection(ZeltoSection::register_);
    open.receive(ZeltoConnectedRegisterEvent::paymentUpdate);
    ScreenTest::drain();
    EXPECT_EQ(reads(), before + 2) << "out of the section a payment reads no shift";
}

}  // namespace
