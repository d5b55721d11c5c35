#include "e2e/ShopDaySteps.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "domain/ZeltoMoney.h"

using namespace ProgramDriver;

namespace {

QPushButton* addButton(const QString& productID)
{
    for (QWidget* tile : allNamed(QStringLiteral("catalog-tile")))
        if (tile->property("productID").toString() == productID)
            return tile->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
    return nullptr;
}

}  // namespace

namespace ShopDaySteps {

int64_t centsOf(QString shown)
{
    shown.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    const QStringList parts = shown.split(QLatin1Char('.'));
    if (parts.size() != 2 || parts[1].size() != 2)
        throw Fault("not an amount: " + shown.toStdString());
    return parts[0].toLongLong() * 100 + parts[1].toLongLong();
}

void sellingReady()
{
    click("zelto-pos-register");
    waitFor([] { return shown("zelto-connected-selling") && shown("catalog-tile"); },
            QStringLiteral("the register's catalog"));
}

void add(const QString& productID, int times)
{
    for (int time = 0; time < times; ++time) {
        QPushButton* button = nullptr;
        try {
            // The catalog holds the tiles its screen shows: it is scrolled a
            // page at a time, round again from the top, until the tile shows.
            waitFor(
                [&] {
                    if ((button = addButton(productID)) && button->isEnabled())
                        return true;
                    if (auto* catalog = shown<QAbstractScrollArea>("zelto-connected-catalog")) {
                        QScrollBar* bar = catalog->verticalScrollBar();
                        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
                    }
                    return false;
                },
                QStringLiteral("the tile of ") + productID);
        } catch (const Fault&) {
            QStringList tiles;
            for (QWidget* tile : allNamed(QStringLiteral("catalog-tile"))) {
                auto* add = tile->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
                tiles << tile->property("productID").toString() + (add && add->isEnabled() ? "+" : "-");
            }
            throw Fault(QStringLiteral("the tile of %1 among %2").arg(productID, tiles.join(u' ')).toStdString());
        }
        button->click();
    }
}

QString receiptFolio()
{
    QString folio;
    waitFor(
        [&] {
            QWidget* recorded = shown("zelto-connected-sale-recorded");
            folio = recorded ? rowValue(recorded->parentWidget()->findChild<QWidget*>(
                                   QStringLiteral("zelto-connected-sale-folio")))
                             : QString();
            return !folio.isEmpty();
        },
        QStringLiteral("the recorded sale's folio"));
    return folio;
}

void charge(const QString& received)
{
    click("zelto-connected-sale-checkout");
    if (received.isEmpty()) {
        click("zelto-connected-sale-method-card");
        click("zelto-connected-sale-terminal-start");
    } else {
        type("zelto-connected-sale-cash-received", received);
        click("zelto-connected-sale-submit");
    }
}

void tellReceipt(const QString& method)
{
    const QString folio = receiptFolio();
    const QString total = valueBeside(*waitShown("zelto-connected-sale-receipt-amounts"), QStringLiteral("Total"));
    QWidget* change = shown("zelto-connected-sale-receipt-change");
    const QString owed = valueBeside(*shown("zelto-connected-sale-receipt-amounts"), QStringLiteral("Saldo por cobrar"));
    tell(QStringLiteral("sale"), {folio, method, total, change ? rowValue(change) : QStringLiteral("-"),
                                  owed.isEmpty() ? ZeltoMoney::formatted(0) : owed});
    click("zelto-connected-sale-done");
    waitFor([] { return !shown("zelto-connected-sale-recorded"); }, QStringLiteral("the sheet closed"));
}

}  // namespace ShopDaySteps
