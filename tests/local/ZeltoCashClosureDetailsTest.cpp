/*
 * Checks the sheet that shows a closed shift and the static helpers that prepare its report and
 * ticket heading. closedShift() builds a shift by hand with fixed figures, and the sheet is made
 * from that shift, a register, a report name and a function that creates the report dialog. Values
 * are looked up by the title of their row, and group boxes by object name, so an optional part can
 * be shown to be absent. The last test calls the helpers alone, with no sheet.
 */
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashClosureDetails.h"
#include "local/engine/LocalTestSupport.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "ui/ScreenTestSupport.h"

using namespace LocalTest;
using namespace ScreenTest;

namespace {

class ZeltoCashClosureDetailsTest : public Fixture {
protected:
    // Expected 80'000 and counted 77'500 give the difference of -2'500 that the tests look for.
    // The figures are fixed and do not depend on the denominations passed in.
    ZeltoShift closedShift(std::optional<std::vector<ZeltoCashDenomination>> denominations, QString notes)
    {
        ZeltoShift shift;
        shift.id = QUuid::createUuid();
        shift.openedAt = ZeltoDate::now(clock);
        shift.openingCents = 50'000;
        // The closing time carries 400 ms, which the report's timestamp is expected to drop.
        shift.closure = ZeltoShift::Closure{
            ZeltoDate::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(23, 5, 9, 400), QTimeZone::utc())), 80'000,
            77'500, std::move(notes), std::move(denominations)};
        return shift;
    }

    // A missing row gives a placeholder text, so a comparison fails with a message instead of
    // dereferencing null.
    static QString value(const QWidget& sheet, const char* title)
    {
        const QLabel* label = described<QLabel>(sheet, QString::fromUtf8(title));
        return label ? label->text() : QStringLiteral("(sin fila)");
    }
};

TEST_F(ZeltoCashClosureDetailsTest, ShowsTheBoxesTheShiftHas)
{
    auto store = openDemo(business());
    // 3 × 20'000 + 1'500 × 500 is 810'000, far from the counted 77'500: the sheet must show the
    // figure stored in the closure and not a sum of these rows.
    std::vector<ZeltoCashDenomination> count;
    for (int64_t denomination : ZeltoCashDenominationRules::kDenominations)
        count.push_back({denomination, denomination == 20'000 ? 3 : denomination == 500 ? 1'500 : 0});
    ZeltoShift shift = closedShift(count, QString());
    shift.movements = {ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::expense, 2'500,
                                         QStringLiteral("Pago de garrafones"), ZeltoDate::now(clock)},
                       ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::income, 1'000, QString(),
                                         ZeltoDate::now(clock)}};
    // The window's report opens for this shift under the history's name,
    // made anew at every opening.
    std::vector<std::pair<QUuid, QString>> opened;
    ZeltoCashClosureDetails sheet(shift, *store, QStringLiteral("Centro · Caja 01 · Demostración"),
                                  [&](const ZeltoShift& shown, const QString& name, QWidget* parent) {
                                      // Records each call, so the final check can tell that both
                                      // clicks asked for the report with the same shift and name.
                                      opened.emplace_back(shown.id, name);
                                      auto* dialog = new QDialog(parent);
                                      dialog->setObjectName(QStringLiteral("report"));
                                      return dialog;
                                  });

    EXPECT_EQ(value(sheet, "Fondo inicial"), ZeltoMoney::formatted(50'000));
    EXPECT_EQ(value(sheet, "Efectivo esperado"), ZeltoMoney::formatted(80'000));
    EXPECT_EQ(value(sheet, "Efectivo contado"), ZeltoMoney::formatted(77'500));
    EXPECT_EQ(value(sheet, "Diferencia"), ZeltoMoney::formatted(-2'500));
    EXPECT_EQ(described<QLabel>(sheet, QStringLiteral("Nota")), nullptr);

    auto* denominations = named<QGroupBox>(sheet, QStringLiteral("denominationSummary"));
    ASSERT_NE(denominations, nullptr);
    QStringList texts;
    for (QLabel* label : denominations->findChildren<QLabel*>())
        texts << label->text();
    // Header and eleven rows of three cells each, zero rows included.
    EXPECT_EQ(texts.size(), 3 + 11 * 3);
    // 1'500 is shown in the locale's number format, and its subtotal is 1'500 × 500 = 750'000.
    EXPECT_TRUE(texts.contains(QLocale().toString(1'500)));
    EXPECT_TRUE(texts.contains(ZeltoMoney::formatted(750'000)));

    auto* movements = named<QGroupBox>(sheet, QStringLiteral("movementSummary"));
    ASSERT_NE(movements, nullptr);
    QStringList movementTexts;
    for (QLabel* label : movements->findChildren<QLabel*>())
        movementTexts << label->text();
    // Five texts, not six: the income has no reason, and no empty label takes its place. The
    // expense amount is shown without a minus sign, as the kind already tells its direction.
    EXPECT_EQ(movementTexts, (QStringList{QStringLiteral("Salida"), QStringLiteral("Pago de garrafones"),
                                          ZeltoMoney::formatted(2'500), QStringLiteral("Entrada"),
                                          ZeltoMoney::formatted(1'000)}));

    auto* report = named<QPushButton>(sheet, QStringLiteral("zelto-local-cash-report"));
    ASSERT_NE(report, nullptr);
    sheet.show();
    ASSERT_TRUE(report->isEnabled());
    report->click();
    ASSERT_NE(sheet.report(), nullptr);
    EXPECT_TRUE(sheet.report()->isVisible());
    sheet.report()->reject();
    // Delivers the pending deleteLater() of the rejected dialog at once, without a running event
    // loop. report() has to be null before the second click, which then creates a new dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sheet.report(), nullptr);
    report->click();
    EXPECT_EQ(opened, (std::vector<std::pair<QUuid, QString>>{
                          {shift.id, QStringLiteral("Centro · Caja 01 · Demostración")},
                          {shift.id, QStringLiteral("Centro · Caja 01 · Demostración")}}));
}

TEST_F(ZeltoCashClosureDetailsTest, ACloseCountedAsATotalShowsNoCountAndItsNote)
{
    auto store = openDemo(business());
    ZeltoCashClosureDetails sheet(closedShift(std::nullopt, QStringLiteral("Faltó cambio")), *store, QString(),
                                  [](const ZeltoShift&, const QString&, QWidget* parent) { return new QDialog(parent); });
    // Without a stored count or movements the boxes are not created, rather than created and
    // hidden.
    EXPECT_EQ(named<QGroupBox>(sheet, QStringLiteral("denominationSummary")), nullptr);
    EXPECT_EQ(named<QGroupBox>(sheet, QStringLiteral("movementSummary")), nullptr);
    EXPECT_EQ(value(sheet, "Nota"), QStringLiteral("Faltó cambio"));
    sheet.show();
    button(sheet, QStringLiteral("Listo"))->click();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ZeltoCashClosureDetailsTest, ReportFiguresAndTicketHeading)
{
    const ZeltoShift shift = closedShift(std::nullopt, QStringLiteral("Nota"));
    // The difference is counted minus expected, 77'500 - 80'000, and the time is written in UTC to
    // whole seconds.
    EXPECT_EQ(ZeltoCashClosureDetails::reportClosure(shift),
              (ZeltoCashClosureDetails::ReportClosure{80'000, 77'500, -2'500, QStringLiteral("Nota"),
                                                      QStringLiteral("2026-03-14T23:05:09Z")}));
    ZeltoShift open = shift;
    open.closure.reset();
    EXPECT_EQ(ZeltoCashClosureDetails::reportClosure(open), std::nullopt);
    EXPECT_EQ(ZeltoCashClosureDetails::reportFileName(QStringLiteral("Centro · Caja 01 · Demostración")),
              QStringLiteral("Cierre de caja - Centro · Caja 01 · Demostración.pdf"));

    auto demo = openDemo(business());
    // The last two values are the live and demonstration flags.
    EXPECT_EQ(ZeltoCashClosureDetails::ticketIdentity(*demo),
              (ZeltoCashClosureDetails::TicketIdentity{QStringLiteral("Quembino Zelto"), QStringLiteral("Centro"),
                                                       QStringLiteral("Caja 01"), demo->cashOperatorName(),
                                                       QStringLiteral("Gracias por tu compra"), false, true}));

    auto free = openFree(business(true));
    EXPECT_EQ(ZeltoCashClosureDetails::ticketIdentity(*free).businessName, QStringLiteral("Papelería Robles"));
    EXPECT_EQ(ZeltoCashClosureDetails::ticketIdentity(*free).branchName, QStringLiteral("Papelería Robles"));
    // Starts from the saved settings, so saving again changes the two receipt fields and leaves
    // the others as they were.
    ZeltoLocalOperationPreferences preferences = free->localSettings();
    preferences.receiptBusinessName = QStringLiteral("Robles Papelería y Regalos");
    preferences.receiptFooter = QStringLiteral("Vuelve pronto");
    free->saveLocalSettings(preferences);
    const ZeltoCashClosureDetails::TicketIdentity identity = ZeltoCashClosureDetails::ticketIdentity(*free);
    EXPECT_EQ(identity.businessName, QStringLiteral("Robles Papelería y Regalos"));
    // The receipt name replaces the business name alone; the branch keeps the name it had.
    EXPECT_EQ(identity.branchName, QStringLiteral("Papelería Robles"));
    EXPECT_EQ(identity.operatorName, QStringLiteral("Lucía Robles"));
    EXPECT_EQ(identity.footer, QStringLiteral("Vuelve pronto"));
    EXPECT_FALSE(identity.live);
    EXPECT_FALSE(identity.demonstration);
}

}  // namespace
