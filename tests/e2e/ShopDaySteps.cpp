#include "e2e/ShopDaySteps.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "domain/ZeltoMoney.h"
#include "migration/ZeltoMacMigrationView.h"

using namespace ProgramDriver;

namespace {

// The sale's functions fold away when the column is short: `name` shown,
// unfolding them when it is not.
void function(const char* name)
{
    if (!shown(name))
        click("zelto-connected-sale-functions");
    click(name);
}

// The approvals inbox, on its list `scope` when given, until `found`
// holds, read again every second.
void inboxUntil(const std::function<bool()>& found, const QString& what, const char* scope = nullptr)
{
    function("zelto-connected-sale-approvals");
    if (scope)
        click(scope);
    QElapsedTimer read;
    read.start();
    waitFor(
        [&] {
            if (found())
                return true;
            auto* again = shown<QAbstractButton>("zelto-connected-discount-refresh");
            if (again && again->isEnabled() && read.elapsed() > 1000) {
                again->click();
                read.restart();
            }
            return false;
        },
        what, 120000);
}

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

void chooseCustomer(const QString& name, const char* id)
{
    click("zelto-connected-sale-customer");
    type("zelto-connected-sale-customer-search", name);
    click(id);
    waitFor([] { return !shown("zelto-connected-sale-customer-popover"); }, QStringLiteral("the customer chosen"));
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

namespace ShopDaySteps {

QWidget& settingsSection(const char* raw)
{
    if (!shown("zelto-settings-sidebar"))
        click("zelto-pos-settings");
    click(QByteArray(QByteArrayLiteral("zelto-settings-section-") + raw).constData());
    return *waitShown("zelto-settings-sidebar")->window();
}

// The panel runs its own event loop, so it is answered from a timer of that
// loop: on the tick after the one that found it shown, once its loop surely
// runs.
void answerFilePanelWith(const QString& path)
{
    auto* poll = new QTimer(qApp);
    auto seen = std::make_shared<QPointer<QFileDialog>>();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, seen] {
        if (*seen && (*seen)->isVisible()) {
            // The whole path typed as the file's name, then "Abrir".
            auto* name = (*seen)->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name)
                throw Fault("the file panel has no name to type");
            name->setText(path);
            QMetaObject::invokeMethod(seen->data(), "accept");
            poll->deleteLater();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<QFileDialog*>(window); panel && panel->isVisible())
                *seen = panel;
    });
    poll->start(50);
}

ZeltoMacMigrationView& migrationSheet()
{
    settingsSection("data");
    click("zelto-settings-migrate");
    ZeltoMacMigrationView* sheet = nullptr;
    waitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<ZeltoMacMigrationView*>(window); found && found->isVisible())
                    sheet = found;
            return sheet && sheet->coordinator();
        },
        QStringLiteral("the migration's sheet"));
    return *sheet;
}

void confirmMigrationStep(const char* action, const char* confirm)
{
    click(action);
    click(confirm);
}

QWidget& cashSection()
{
    return *waitShown("zelto-connected-cash");
}

QString productNamed(const QString& name)
{
    QString id;
    waitFor(
        [&] {
            // A tile draws its name; its button says it.
            for (QWidget* tile : allNamed(QStringLiteral("catalog-tile")))
                if (auto* add = tile->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
                    add && add->accessibleName() == QStringLiteral("Agregar ") + name)
                    id = tile->property("productID").toString();
            if (auto* catalog = shown<QAbstractScrollArea>("zelto-connected-catalog"); id.isEmpty() && catalog) {
                QScrollBar* bar = catalog->verticalScrollBar();
                bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
            }
            return !id.isEmpty();
        },
        QStringLiteral("the tile of ") + name);
    return id;
}

QString openShift(const QString& fund)
{
    click("zelto-pos-cash");
    click("zelto-connected-cash-open");
    type("zelto-connected-opening-fund", fund);
    click("zelto-connected-opening-submit");
    waitFor([] { return showsText(cashSection(), QStringLiteral("Turno abierto")); }, QStringLiteral("the shift opened"));
    const QString expected = labelNamed(cashSection(), QStringLiteral("Efectivo esperado"));
    tell(QStringLiteral("shift-opened"), {expected});
    return expected;
}

void printTicket()
{
    const QString folio = receiptFolio();
    click("zelto-connected-sale-ticket-print");
    QLabel* status = nullptr;
    waitFor(
        [&] {
            status = shown<QLabel>("zelto-connected-sale-receipt-delivery-status");
            return status && !status->text().isEmpty() && shown<QWidget>("zelto-connected-sale-ticket-print")->isEnabled();
        },
        QStringLiteral("the ticket printed"));
    tell(QStringLiteral("ticket"), {folio});
    tell(QStringLiteral("ticket-status"), {status->text()});
}

// The order's discount sheet filled with `amount` off and its reason.
void fillDiscount(const QString& amount, const QString& reason)
{
    function("zelto-connected-sale-discount");
    auto* method = waitShown<QComboBox>("zelto-connected-discount-method");
    method->setCurrentIndex(1);
    type("zelto-connected-discount-value", amount);
    waitShown<QPlainTextEdit>("zelto-connected-discount-reason")->setPlainText(reason);
}

void applyDiscount(const QString& amount, const QString& reason)
{
    fillDiscount(amount, reason);
    click("zelto-connected-discount-apply");
    waitFor([] { return !shown("zelto-connected-discount-apply"); }, QStringLiteral("the discount applied"));
}

void requestDiscount(const QString& amount, const QString& reason)
{
    fillDiscount(amount, reason);
    click("zelto-connected-discount-request");
    waitFor(
        [] {
            auto* outcome = shown<QLabel>("zelto-connected-discount-outcome");
            auto* close = shown<QAbstractButton>("zelto-connected-discount-close");
            return outcome && !outcome->text().isEmpty() && close && close->isEnabled();
        },
        QStringLiteral("the discount asked for"));
    tell(QStringLiteral("discount-requested"), {ZeltoMoney::formatted(centsOf(amount + QStringLiteral(".00")))});
    tell(QStringLiteral("discount-outcome"), {shown<QLabel>("zelto-connected-discount-outcome")->text()});
    click("zelto-connected-discount-close");
}

void awaitApproval()
{
    inboxUntil(
        [] {
            for (QWidget* title : allNamed(QStringLiteral("zelto-connected-discount-row-title")))
                if (qobject_cast<QLabel*>(title)->text().endsWith(QStringLiteral(" · Autorizado")))
                    return true;
            return false;
        },
        QStringLiteral("the discount authorised"));
    tellLayoutFaults(QStringLiteral("the cashier's requests"), waitShown("zelto-connected-discount-inbox")->window());
    click("zelto-connected-discount-close");
}

void approveRequest(const QString& comment)
{
    QString id;
    inboxUntil(
        [&] {
            for (QWidget* review : allNamed(QStringLiteral("zelto-connected-discount-list"))) {
                for (QAbstractButton* button : review->findChildren<QAbstractButton*>())
                    if (button->isVisible() && button->objectName().startsWith(QStringLiteral("zelto-connected-discount-review-")))
                        id = button->objectName().mid(QStringLiteral("zelto-connected-discount-review-").size());
            }
            return !id.isEmpty();
        },
        QStringLiteral("a discount request waiting"), "zelto-connected-discount-scope-pending");
    tellLayoutFaults(QStringLiteral("the requests to authorise"), waitShown("zelto-connected-discount-inbox")->window());
    click(QStringLiteral("zelto-connected-discount-review-%1").arg(id).toLatin1().constData());
    waitShown<QPlainTextEdit>("zelto-connected-discount-comment")->setPlainText(comment);
    click("zelto-connected-discount-approve");
    waitFor([] { return !shown("zelto-connected-discount-approve"); }, QStringLiteral("the discount approved"));
    tell(QStringLiteral("discount-approved"), {id});
    click("zelto-connected-discount-close");
}

void tellOperator(const QString& name, const QString& role)
{
    tell(QStringLiteral("operator"), {QString(name).replace(u' ', u'_'), role});
}

}  // namespace ShopDaySteps
