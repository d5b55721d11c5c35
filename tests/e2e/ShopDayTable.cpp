/*
 * Pays one table guest by guest through the controls of the tables window. Each guest takes a full
 * round: the table is opened, that guest's part is priced and handed to the sale, then
 * ShopDaySteps charges it and tells its receipt. A last opening reads the account's paid and
 * pending amounts, told beside the sum of the parts.
 */
#include "e2e/ShopDayTable.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

#include "domain/ZeltoMoney.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopDaySteps.h"

using namespace ProgramDriver;

namespace ShopDayTable {

QWidget& openTable(const QString& table)
{
    ShopDaySteps::sellingReady();
    click("zelto-connected-serve-open");
    auto* list = waitShown<QListWidget>("zelto-connected-serve-list");
    QListWidgetItem* row = nullptr;
    waitFor(
        [&] {
            // The search stops at a non-null row, so without this reset an item found by an
            // earlier poll would be kept even if the list had been refilled since.
            row = nullptr;
            for (int at = 0; at < list->count() && !row; ++at)
                if (list->item(at)->text().section(QLatin1Char('\n'), 0, 0) == table)
                    row = list->item(at);
            return row && list->isEnabled();
        },
        table + QStringLiteral(" listed"));
    list->scrollToItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    waitFor(
        [&] {
            auto* name = shown<QLabel>("zelto-connected-serve-table-name");
            return name && name->text() == table;
        },
        table + QStringLiteral(" chosen"));
    return *list->window();
}

void payByGuests(const QString& table, const QStringList& received)
{
    int64_t paid = 0;
    for (qsizetype guest = 1; guest <= received.size(); ++guest) {
        openTable(table);
        click("zelto-connected-serve-mode-guest");
        pick("zelto-connected-serve-guest", QStringLiteral("Comensal ") + QString::number(guest));
        click("zelto-connected-serve-precheck");
        QLabel* total = waitShown<QLabel>("zelto-connected-serve-precheck-total");
        // Adds the part as priced, not the cash received: parts of 56.00 and 103.00 make 15900
        // cents, though the guests hand over 60 and 110.
        paid += ShopDaySteps::centsOf(total->text());
        if (guest == 1)
            tellLayoutFaults(QStringLiteral("the table's pre-check"));
        click("zelto-connected-serve-checkout");
        waitFor([] { return !shown("zelto-connected-serve"); }, QStringLiteral("the guest's part handed to the sale"));
        ShopDaySteps::charge(received[guest - 1]);
        ShopDaySteps::tellReceipt(QStringLiteral("cash"));
    }
    // The table as the screen shows it once its guests paid.
    QWidget& screen = openTable(table);
    const auto amount = [&](const QString& title) {
        const QString shown = valueBeside(screen, title);
        // An empty value is told as a zero amount, so the line keeps its four fields.
        return shown.isEmpty() ? ZeltoMoney::formatted(0) : shown;
    };
    tell(QStringLiteral("table"), {QString(table).replace(QLatin1Char(' '), QLatin1Char('_')), ZeltoMoney::formatted(paid),
                                   amount(QStringLiteral("Consumo pagado")), amount(QStringLiteral("Consumo pendiente"))});
    click("zelto-connected-serve-close");
    waitFor([] { return !shown("zelto-connected-serve"); }, QStringLiteral("the tables closed"));
}

}  // namespace ShopDayTable
