/*
 * Drives the register's own windows through days on which a card charge meets trouble, and tells
 * what the screens said as lines of words. The steps share one pattern: act, wait until the screen
 * or the sale journal shows the state the next step needs, then read the labels before anything
 * moves them on. The journal says when a charge has got its provider's name, which is the moment
 * the clock may be skipped or the service stopped. Two of the steps end by handing over to the
 * receipt that the shared shop-day steps read.
 */
#include "e2e/ShopDayCard.h"

#include <csignal>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "domain/ZeltoMoney.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopDaySteps.h"
#include "support/SkippingClock.h"

using namespace ProgramDriver;

namespace {

// A sentence as one told word.
QString word(const QString& sentence)
{
    // The copy is needed because replace works in place and `sentence` is const. "a b c" becomes
    // "a_b_c", so a told line can later be split at its blanks.
    return QString(sentence).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The register's unresolved card charge, once its provider named it.
ZeltoConnectedSaleJournal::Entry namedCharge(const ZeltoConnectedOwner& owner)
{
    // Declared outside the lambda because each poll reads the journal afresh and the last reading
    // is the one returned. The dereference at the end counts on the wait ending only with its
    // condition met.
    std::optional<ZeltoConnectedSaleJournal::Entry> entry;
    waitFor(
        [&] {
            entry = ZeltoConnectedSaleJournal::inApplicationSupport().pending(owner);
            // With no pending entry there is no terminal to ask, so the poll goes on instead of
            // reading an empty optional.
            const auto terminal = entry ? entry->terminal() : std::nullopt;
            return terminal && terminal->providerIntentID.has_value();
        },
        QStringLiteral("the card charge named by its provider"));
    return *entry;
}

// The buttons the visible sentences of `window` name («…»).
QStringList namedButtons(const QWidget& window)
{
    QStringList named;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        // For "«A» o «B»" the first quote is at 0 and its closing one at 2, so one character is
        // taken, "A"; the search then goes on from 1 and finds the next at 6, giving "B".
        for (qsizetype at = label->text().indexOf(u'«'); at >= 0; at = label->text().indexOf(u'«', at + 1))
            named << word(label->text().mid(at + 1, label->text().indexOf(u'»', at) - at - 1));
    }
    return named;
}

}  // namespace

namespace ShopDayCard {

void skipTheTerminalsWait(SkippingClock& clock, const ZeltoConnectedOwner& owner)
{
    // Times are counted from the last sending of the charge, so the told seconds do not depend on
    // how long the provider took to name it.
    const QDateTime sent = namedCharge(owner).lastSentAt();
    QStringList ends;
    // Rounded, not cut: a wait ending 119600 ms after the charge is told as 120.
    for (const QDateTime& end : clock.waitsEndingAt())
        ends << QString::number(qRound64(double(sent.msecsTo(end)) / 1000.0));
    tell(QStringLiteral("waits-from-charge"), ends);
    // Skipped last, so that the waits above are read as they stood while the charge was still out.
    clock.skip(std::chrono::minutes(2));
}

void saleOfAChargeSentBeforeTheRestart()
{
    QStringList said;
    waitFor(
        [&] {
            // The sentence may change between polls; each different one is kept once, in the order
            // first seen.
            if (auto* wait = shown<QLabel>("zelto-connected-sale-pending-wait"); wait && !said.contains(word(wait->text())))
                said << word(wait->text());
            // Looked at after the label in the same poll, so a sentence still visible when the
            // sale shows is not lost.
            return shown("zelto-connected-sale-recorded") != nullptr;
        },
        QStringLiteral("the sale of the charge sent before the restart"));
    tell(QStringLiteral("charge-asked"), said.isEmpty() ? QStringList{QStringLiteral("-")} : said);
    ShopDaySteps::tellReceipt(QStringLiteral("card"));
}

void chargeWhileTheServiceStops(const ZeltoConnectedOwner& owner, qint64 service)
{
    ShopDaySteps::charge(QString());
    // Called for its wait alone. Stopping the service sooner could leave a charge that its
    // provider has not named.
    namedCharge(owner);
    ::kill(pid_t(service), SIGSTOP);
    // A request to a stopped service is given up after its time-out.
    auto* silent = shown<QLabel>("zelto-connected-sale-terminal-unanswered");
    waitFor(
        [&] {
            // Looked up again at each poll, so the pointer used after the wait is the label
            // visible at the last one.
            silent = shown<QLabel>("zelto-connected-sale-terminal-unanswered");
            return silent && !silent->text().isEmpty();
        },
        QStringLiteral("the terminal's sheet saying that Quembino is silent"), 60000);
    tellLayoutFaults(QStringLiteral("the silent service"));
    // Read while the service is still stopped, since the sheet may change once it goes on.
    const QStringList named = namedButtons(*silent->window());
    tell(QStringLiteral("service-silent"),
         {word(silent->text()),
          shown("zelto-connected-sale-terminal-wait") ? QStringLiteral("wait-shown") : QStringLiteral("no-wait"),
          named.isEmpty() ? QStringLiteral("-") : named.join(QLatin1Char(','))});
    ::kill(pid_t(service), SIGCONT);
    ShopDaySteps::tellReceipt(QStringLiteral("card"));
}

void payTheOrderLeftOwing(const QString& folio, int64_t cents)
{
    click("zelto-pos-sales");
    QWidget* search = waitShown("zelto-connected-sales-search");
    type(search, QStringLiteral("#") + folio);
    QTest::keyClick(search, Qt::Key_Return);
    // Filled by the wait but not required by it: a sheet without this label is told as "-" and
    // does not hold up the day.
    QLabel* onSheet = nullptr;
    waitFor(
        [&] {
            auto* title = shown<QLabel>("zelto-connected-order-folio");
            onSheet = shown<QLabel>("zelto-connected-order-unconfirmed-charge");
            return title && title->text() == folio && shown("zelto-connected-order-payment-open");
        },
        QStringLiteral("the order left owing, opened"));
    tellLayoutFaults(QStringLiteral("the order left owing"));
    // Turned into text before the click that leaves for the payment form, so no later line needs
    // the sheet's label.
    const QString sheetSaid = onSheet ? word(onSheet->text()) : QStringLiteral("-");
    click("zelto-connected-order-payment-open");
    waitShown("zelto-connected-order-payment-amount");
    auto* onForm = shown<QLabel>("zelto-connected-order-payment-unconfirmed-charge");
    tell(QStringLiteral("unconfirmed-charge"), {folio, sheetSaid, onForm ? word(onForm->text()) : QStringLiteral("-")});
    type("zelto-connected-order-payment-amount", ZeltoMoney::input(cents));
    // The same amount is received as is paid, so no change is due.
    type("zelto-connected-order-payment-received", ZeltoMoney::input(cents));
    waitShown<QCheckBox>("zelto-connected-order-payment-confirmed")->setChecked(true);
    tellLayoutFaults(QStringLiteral("the payment on account of the order left owing"));
    click("zelto-connected-order-payment-submit");
    waitFor(
        [] {
            auto* message = shown<QLabel>("zelto-connected-order-message");
            return message && message->text() == QStringLiteral("Abono confirmado en Quembino.");
        },
        QStringLiteral("the payment on account confirmed"));
    tell(QStringLiteral("order-payment"), {folio, ZeltoMoney::formatted(cents)});
}

}  // namespace ShopDayCard
