/*
 * Drives the sheet that closes a cash shift, from typing the count to the refusal or acceptance of
 * the close. A harness builds the sheet with three coroutines, for loading a saved count, saving
 * one and submitting the close, and records what the last two are given. The tests type through
 * the real widgets, go from the count to its review and on to the send, and compare what was
 * recorded with what was shown. Thresholds in the summary settle the note, the authorisation and
 * the deposit. The remaining tests check placement, scrolling and drawing against the register's
 * window.
 */
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include "connected/cash/ZeltoCashBankDepositFields.h"
#include "connected/cash/ZeltoConnectedCashClosePanel.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCashDenominationGrid.h"

using namespace ScreenTest;

namespace {

using Method = ZeltoConnectedCashClosePanel::CountMethod;
using Count = std::vector<ZeltoCashDenomination>;

// All that one submit received, compared as a whole, so a stray field such as a deposit that
// should have been left out fails the test too.
struct Sent {
    int64_t counted = 0;
    QString note;
    std::optional<Count> denominations;
    std::optional<ZeltoConnectedCashBankDeposit> deposit;
    bool operator==(const Sent&) const = default;
};

// Expected cash of 100.00 with the thresholds the case gives.
ZeltoConnectedCashSummary summaryOf(std::optional<int64_t> note, std::optional<int64_t> approval,
                                    bool approvalRequired = false, bool canAuthorize = false)
{
    ZeltoConnectedCashSummary summary;
    // Opening and expected cash are both 10'000 cents, so the difference is the typed count less
    // 100.00: 105 is 500 cents over, 95 is 500 short.
    summary.openingCents = 10'000;
    summary.expectedCents = 10'000;
    summary.noteRequiredDifferenceCents = note;
    summary.approvalRequiredDifferenceCents = approval;
    summary.approvalRequired = approvalRequired;
    summary.canAuthorize = canAuthorize;
    return summary;
}

// A close panel whose three actions record what they were given; each fails
// with its `…Failure`, when set, and each waits for `gate` while `hold`.
struct Closing {
    // The callbacks capture this, so the object must stay where it was built for as long as the
    // sheet can call them.
    explicit Closing(ZeltoConnectedCashSummary summary, QWidget* parent = nullptr)
    {
        // One timeout for each start; a repeating timer of 0 ms would keep firing.
        gate.setSingleShot(true);
        // 18:00 UTC is noon on 2 March in Mexico City, hence the 2026-03-02 that a deposit carries
        // unless its day is changed.
        const QDateTime evening(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc());
        panel = std::make_unique<ZeltoConnectedCashClosePanel>(
            std::move(summary),
            [this]() -> QCoro::Task<Count> {
                ++loads;
                if (!loadFailure.isEmpty())
                    throw ZeltoError::invalid(loadFailure);
                co_return saved;
            },
            [this](Count count) -> QCoro::Task<> {
                // Recorded before any refusal, so the list counts attempts, not successes; the
                // submit below does the same.
                stored.push_back(count);
                if (!saveFailure.isEmpty())
                    throw ZeltoError::invalid(saveFailure);
                co_return;
            },
            [this](int64_t counted, QString note, std::optional<Count> denominations,
                   std::optional<ZeltoConnectedCashBankDeposit> deposit) -> QCoro::Task<> {
                sent.push_back({counted, note, denominations, deposit});
                if (hold) {
                    // The wait begins here, inside the submit, so the gate may be started only
                    // once the close is on its way; an earlier timeout would pass unheard and
                    // leave the sheet saving.
                    auto opened = qCoro(&gate, &QTimer::timeout);
                    co_await opened;
                }
                // Looked at after the wait, so it holds whatever the test set by the time the gate
                // opens.
                if (!submitFailure.isEmpty())
                    throw ZeltoError::invalid(submitFailure);
            },
            ZeltoCashBankDepositInput::starting(evening, QTimeZone("America/Mexico_City")), parent);
        panel->show();
    }

    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return panel->findChild<T*>(name);
    }
    // The main button goes by one name in the count and another in the review, so it is looked up
    // at every use; a kept name could miss the step the sheet is in.
    QPushButton* primary() const
    {
        auto* review = find<QPushButton>(QStringLiteral("zelto-connected-cash-close-review"));
        return review ? review : find<QPushButton>(QStringLiteral("zelto-connected-cash-close-submit"));
    }
    // The raw value doubles as the text by which button() finds the choice.
    void choose(Method method) const { button(*panel, ZeltoConnectedCashClosePanel::rawValue(method))->click(); }
    void count(const QString& amount) const { type(find(QStringLiteral("zelto-connected-cash-counted")), amount); }
    // Rows are named by their value in cents: 500 is the row for 5.00.
    QLineEdit* row(int64_t denomination) const
    {
        return find<QLineEdit>(QStringLiteral("zelto-connected-denomination-") + QString::number(denomination));
    }
    void note(const QString& text) const { find<QPlainTextEdit>(QStringLiteral("zelto-connected-cash-close-note"))->setPlainText(text); }
    // Switches the bank deposit on with this amount.
    void deposit(const QString& amount) const
    {
        // A click toggles the box, so a second call on the same sheet would switch the deposit
        // off.
        find<QCheckBox>(QStringLiteral("zelto-connected-cash-bank-deposit"))->click();
        type(accessible<QLineEdit>(*panel, QStringLiteral("Importe del depósito")), amount);
    }
    bool depositShown() const { return shown(panel->findChild<ZeltoCashBankDepositFields*>(), *panel); }
    bool approvalShown() const { return shown(find(QStringLiteral("zelto-connected-cash-close-approval")), *panel); }
    QString noteHint() const
    {
        // Empty stands for a hidden hint, so a test can compare the text alone and cover
        // visibility with it; label() follows the same rule.
        auto* hint = find<QLabel>(QStringLiteral("zelto-connected-cash-close-note-hint"));
        return shown(hint, *panel) ? hint->text() : QString();
    }
    QString label(const char* name) const
    {
        auto* shownLabel = find<QLabel>(QString::fromLatin1(name));
        return shown(shownLabel, *panel) ? shownLabel->text() : QString();
    }
    // Reviews the close and confirms it.
    void confirm() const
    {
        // The first click opens the review and the second sends. With the button disabled both
        // clicks do nothing, as Qt ignores click() on a disabled button, and nothing is sent.
        primary()->click();
        primary()->click();
        drain();
    }

    // Read when a load runs, so a test may change it between loads; empty means that no count has
    // been saved.
    Count saved;
    QString loadFailure;
    QString saveFailure;
    QString submitFailure;
    // Must be set before the send is clicked; the submit checks it once, on its way in.
    bool hold = false;
    QTimer gate;
    int loads = 0;
    std::vector<Count> stored;
    std::vector<Sent> sent;
    // Being declared last, the sheet is destroyed first, while the fields its callbacks use still
    // exist.
    std::unique_ptr<ZeltoConnectedCashClosePanel> panel;
};

// Eleven rows as sent, from the quantities given (the others 0).
Count rows(std::map<int64_t, int64_t> quantities)
{
    // The order, from 1000.00 down to 0.50, matters, since counts are compared as vectors. Reading
    // a missing key from the map adds it with 0, which gives the rows not named; the map is a
    // copy, so the caller's is untouched.
    Count count;
    for (int64_t denomination : {100'000, 50'000, 20'000, 10'000, 5'000, 2'000, 1'000, 500, 200, 100, 50})
        count.push_back({denomination, quantities[denomination]});
    return count;
}

const QString kExplain = QStringLiteral("Explica la diferencia en la nota.");

}  // namespace

// The count, the note and the deposit against the branch's thresholds (as
// the shift's figures carry them) decide the button, the note's hint, the
// authorisation notice and whether a deposit may be declared.
TEST(ZeltoConnectedCashClosePanel, TheThresholdsDecideTheNoteTheAuthorisationAndTheDeposit)
{
    struct Case {
        const char* name;
        ZeltoConnectedCashSummary summary;
        QString amount;
        QString note;
        QString deposit;  // empty: left off
        bool enabled;
        QString hint;
        bool approval;
    };
    // Differences are taken by size and a threshold is reached at equality: 104.99 is 499 cents
    // over and stays under a threshold of 500, while 95 is 500 short and meets it. A threshold of
    // 0 is met even by an exact count, but a negative or absent one turns its rule off. The
    // required flag works apart from them: it asks for authorisation from one cent of difference
    // on. An operator who can authorise gets no notice, even with a threshold of 0 and the flag
    // set.
    const Case cases[] = {
        {"nothing typed", summaryOf(std::nullopt, std::nullopt), QString(), QString(), QString(), false, QString(),
         false},
        {"an exact count without thresholds", summaryOf(std::nullopt, std::nullopt), QStringLiteral("100"), QString(),
         QString(), true, QString(), false},
        {"a note threshold of 0 asks a note of an exact count", summaryOf(0, std::nullopt), QStringLiteral("100"),
         QString(), QString(), false, kExplain, false},
        {"three characters after trimming satisfy it", summaryOf(0, std::nullopt), QStringLiteral("100"),
         QStringLiteral("  abc \n"), QString(), true, QString(), false},
        {"two do not", summaryOf(0, std::nullopt), QStringLiteral("100"), QStringLiteral(" ab "), QString(), false,
         kExplain, false},
        {"a negative note threshold never asks", summaryOf(-1, std::nullopt), QStringLiteral("0"), QString(), QString(),
         true, QString(), false},
        {"a difference at the note threshold asks", summaryOf(500, std::nullopt), QStringLiteral("105"), QString(),
         QString(), false, kExplain, false},
        {"a cent less does not", summaryOf(500, std::nullopt), QStringLiteral("104.99"), QString(), QString(), true,
         QString(), false},
        {"a shortfall counts by its size", summaryOf(500, std::nullopt), QStringLiteral("95"), QString(), QString(),
         false, kExplain, false},
        {"a difference at the approval threshold needs authorisation", summaryOf(std::nullopt, 1'000),
         QStringLiteral("110"), QString(), QString(), true, QString(), true},
        {"a cent less does not", summaryOf(std::nullopt, 1'000), QStringLiteral("109.99"), QString(), QString(), true,
         QString(), false},
        {"an approval threshold of 0 is reached by an exact count", summaryOf(std::nullopt, 0), QStringLiteral("100"),
         QString(), QString(), true, QString(), true},
        {"a negative approval threshold never is", summaryOf(std::nullopt, -5), QStringLiteral("900"), QString(),
         QString(), true, QString(), false},
        {"approval required: a cent of difference", summaryOf(std::nullopt, std::nullopt, true),
         QStringLiteral("100.01"), QString(), QString(), true, QString(), true},
        {"approval required: not an exact count", summaryOf(std::nullopt, std::nullopt, true), QStringLiteral("100"),
         QString(), QString(), true, QString(), false},
        {"an operator who authorises never needs it", summaryOf(std::nullopt, 0, true, true), QStringLiteral("999"),
         QString(), QString(), true, QString(), false},
        {"a note of 501", summaryOf(std::nullopt, std::nullopt), QStringLiteral("100"), QString(501, u'a'), QString(),
         false, QStringLiteral("La nota admite hasta 500 caracteres."), false},
        {"a deposit whose amount does not read", summaryOf(std::nullopt, std::nullopt), QStringLiteral("100"),
         QString(), QStringLiteral("x"), false, QString(), false},
        {"a deposit of nothing", summaryOf(std::nullopt, std::nullopt), QStringLiteral("100"), QString(),
         QStringLiteral("0.00"), false, QString(), false},
        {"a complete deposit", summaryOf(std::nullopt, std::nullopt), QStringLiteral("100"), QString(),
         QStringLiteral("80"), true, QString(), false},
        {"a close for authorisation leaves its deposit aside", summaryOf(std::nullopt, 1'000), QStringLiteral("150"),
         QString(), QStringLiteral("x"), true, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Closing closing(c.summary);
        // The deposit goes in before the count, while no authorisation is asked and its fields are
        // on view; the count typed next may then hide them, as in the last case.
        if (!c.deposit.isEmpty())
            closing.deposit(c.deposit);
        closing.count(c.amount);
        closing.note(c.note);
        EXPECT_EQ(closing.primary()->isEnabled(), c.enabled);
        EXPECT_EQ(closing.noteHint().toStdString(), c.hint.toStdString());
        EXPECT_EQ(closing.approvalShown(), c.approval);
        // The deposit fields and the authorisation notice exclude each other in every case.
        EXPECT_EQ(closing.depositShown(), !c.approval);
        closing.confirm();
        EXPECT_EQ(closing.sent.size(), c.enabled ? 1u : 0u);
    }
}

// A count by denominations takes whole quantities up to a million in every
// row; one row that does not read leaves no count, no subtotal for that
// row, the hint in the box and nothing to save or close.
TEST(ZeltoConnectedCashClosePanel, EveryRowMustReadForACountByDenominations)
{
    const QString hint = QStringLiteral("Usa cantidades enteras de 0 a 1,000,000 por denominación.");
    struct Case {
        const char* name;
        int64_t denomination;
        QString text;
        std::optional<int64_t> counted;
        QString subtotal;
    };
    // Only one row is typed in each case; the other ten are left as the sheet opened them and must
    // read 0 for the totals to hold. A million coins of 50 cents make 50'000'000 cents. The eight
    // digits would read as 1 by value, so it is their length that is refused.
    const Case cases[] = {
        {"eleven zeros count nothing", 50, QStringLiteral("0"), 0, ZeltoMoney::formatted(0)},
        {"a note of 100", 10'000, QStringLiteral("1"), 10'000, ZeltoMoney::formatted(10'000)},
        {"a million coins", 50, QStringLiteral("1000000"), 50'000'000, ZeltoMoney::formatted(50'000'000)},
        {"an emptied row", 500, QString(), std::nullopt, QStringLiteral("—")},
        {"a sign", 500, QStringLiteral("-1"), std::nullopt, QStringLiteral("—")},
        {"a decimal separator", 500, QStringLiteral("1.5"), std::nullopt, QStringLiteral("—")},
        {"a space", 500, QStringLiteral("1 "), std::nullopt, QStringLiteral("—")},
        {"over a million", 500, QStringLiteral("1000001"), std::nullopt, QStringLiteral("—")},
        {"eight digits", 500, QStringLiteral("00000001"), std::nullopt, QStringLiteral("—")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Closing closing(summaryOf(std::nullopt, std::nullopt));
        closing.choose(Method::denominations);
        type(closing.row(c.denomination), c.text);
        EXPECT_EQ(closing.panel->countedCents(), c.counted);
        EXPECT_EQ(closing.find<QLabel>(QStringLiteral("zelto-connected-denomination-subtotal-")
                                       + QString::number(c.denomination))->text(),
                  c.subtotal);
        // A count of 0 is still a count: with eleven zeros there is no hint, and saving and
        // closing stay enabled.
        EXPECT_EQ(closing.label("zelto-connected-cash-count-hint"), c.counted ? QString() : hint);
        EXPECT_EQ(closing.label("zelto-connected-cash-close-counted"),
                  c.counted ? ZeltoMoney::formatted(*c.counted) : QString());
        EXPECT_EQ(closing.find<QPushButton>(QStringLiteral("zelto-connected-cash-count-save"))->isEnabled(),
                  c.counted.has_value());
        EXPECT_EQ(closing.primary()->isEnabled(), c.counted.has_value());
    }
}

// What is reviewed is what is sent: the count of the chosen method (the
// eleven rows only when counted by denominations), the note trimmed, and the
// deposit only when no authorisation is asked.
TEST(ZeltoConnectedCashClosePanel, TheReviewedCloseIsSentAsShown)
{
    // 80 typed becomes 8'000 cents, on the day the harness starts from, with both texts empty.
    const ZeltoConnectedCashBankDeposit deposit{8'000, QStringLiteral("2026-03-02"), QString(), QString()};
    struct Case {
        const char* name;
        ZeltoConnectedCashSummary summary;
        bool byDenominations;
        QString depositAmount;
        QString title;
        Sent sent;
    };
    // 105 against 100 expected is 500 cents over: it meets the note threshold of 500 and stays
    // under the approval one of 1'000, so the close goes straight through. With the approval
    // threshold at 100 the same count becomes a request. One 100.00 and one 5.00 make the same
    // 10'500, so only the rows sent tell the two methods apart.
    const Case cases[] = {
        {"a total with its note", summaryOf(500, 1'000), false, QString(), QStringLiteral("Confirmar cierre"),
         Sent{10'500, QStringLiteral("falta"), std::nullopt, std::nullopt}},
        {"by denominations, the total typed before left out", summaryOf(500, 1'000), true, QString(),
         QStringLiteral("Confirmar cierre"), Sent{10'500, QStringLiteral("falta"), rows({{10'000, 1}, {500, 1}}), std::nullopt}},
        {"with a deposit", summaryOf(500, 1'000), false, QStringLiteral("80"), QStringLiteral("Confirmar cierre"),
         Sent{10'500, QStringLiteral("falta"), std::nullopt, deposit}},
        {"for authorisation, without the deposit", summaryOf(500, 100), false, QStringLiteral("80"),
         QStringLiteral("Solicitar autorización"), Sent{10'500, QStringLiteral("falta"), std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Closing closing(c.summary);
        closing.count(QStringLiteral("105"));
        if (c.byDenominations) {
            closing.choose(Method::denominations);
            type(closing.row(10'000), QStringLiteral("1"));
            type(closing.row(500), QStringLiteral("1"));
        }
        // Here the deposit comes after the count, so in the last case its fields are already
        // hidden when it is filled in; it still must not be sent.
        if (!c.depositAmount.isEmpty())
            closing.deposit(c.depositAmount);
        closing.note(QStringLiteral("  falta \n"));
        closing.primary()->click();
        EXPECT_TRUE(closing.panel->reviewing());
        EXPECT_EQ(closing.primary()->text(), c.title);
        EXPECT_EQ(closing.primary()->objectName(), QStringLiteral("zelto-connected-cash-close-submit"));
        EXPECT_EQ(described<QLabel>(*closing.panel, QStringLiteral("Nota de cierre"))->text(), QStringLiteral("falta"));
        // The review has a deposit line exactly when a deposit will be sent.
        EXPECT_EQ(described<QLabel>(*closing.panel, QStringLiteral("Depósito informado")) != nullptr,
                  c.sent.deposit.has_value());
        EXPECT_FALSE(shown(closing.find(QStringLiteral("zelto-connected-cash-count-method")), *closing.panel));
        EXPECT_EQ(LayoutCheck::faults(*closing.panel).join(u'\n').toStdString(), "");
        // The button's name has changed to the submit one, so this same call now sends what was
        // reviewed.
        closing.primary()->click();
        drain();
        ASSERT_EQ(closing.sent.size(), 1u);
        EXPECT_EQ(closing.sent[0], c.sent);
        EXPECT_FALSE(closing.panel->isVisible());
    }
}

// A saved count comes back as it was saved, replacing what was typed; none
// saved leaves the rows alone. Saving sends the eleven rows. Failures are
// shown in red and the last notice stays.
TEST(ZeltoConnectedCashClosePanel, ASavedCountIsLoadedAndSavedFromTheSheet)
{
    Closing closing(summaryOf(std::nullopt, std::nullopt));
    closing.choose(Method::denominations);
    QPushButton* load = closing.find<QPushButton>(QStringLiteral("zelto-connected-cash-count-load"));
    QPushButton* save = closing.find<QPushButton>(QStringLiteral("zelto-connected-cash-count-save"));
    // A mark to tell the two loads apart: an empty one must leave the 3, a saved count must turn
    // it to 0.
    type(closing.row(500), QStringLiteral("3"));

    load->click();
    drain();
    EXPECT_EQ(closing.label("zelto-connected-cash-count-notice"), QStringLiteral("Todavía no hay un conteo guardado."));
    EXPECT_EQ(closing.row(500)->text(), QStringLiteral("3"));

    // Two rows are enough: 2 of 200.00 and 7 of 1.00 make 40'700 cents, and rows the saved count
    // doesn't name go to 0.
    closing.saved = {{20'000, 2}, {100, 7}};
    load->click();
    drain();
    EXPECT_EQ(closing.label("zelto-connected-cash-count-notice"), QStringLiteral("Conteo cargado."));
    EXPECT_EQ(closing.row(20'000)->text(), QStringLiteral("2"));
    EXPECT_EQ(closing.row(100)->text(), QStringLiteral("7"));
    EXPECT_EQ(closing.row(500)->text(), QStringLiteral("0"));
    EXPECT_EQ(closing.panel->countedCents(), 40'700);

    save->click();
    drain();
    ASSERT_EQ(closing.stored.size(), 1u);
    EXPECT_EQ(closing.stored[0], rows({{20'000, 2}, {100, 7}}));
    EXPECT_EQ(closing.label("zelto-connected-cash-count-notice"), QStringLiteral("Conteo guardado."));

    closing.saveFailure = QStringLiteral("El turno cambió. Revisa su estado antes de continuar.");
    save->click();
    drain();
    EXPECT_EQ(failureText(*closing.panel), closing.saveFailure);
    // The failure is shown beside the last success instead of replacing it, so the notice still
    // speaks of the earlier save.
    EXPECT_EQ(closing.label("zelto-connected-cash-count-notice"), QStringLiteral("Conteo guardado."));
    closing.loadFailure = QStringLiteral("Hay otra consulta de caja en curso.");
    load->click();
    drain();
    EXPECT_EQ(failureText(*closing.panel), closing.loadFailure);
    EXPECT_EQ(closing.row(20'000)->text(), QStringLiteral("2"));
}

// While the close is on its way the sheet cannot be dismissed and nothing in
// it can be changed; a refusal then stays in red in the review, and going
// back to the count clears it with everything as typed.
TEST(ZeltoConnectedCashClosePanel, WhileSavingTheSheetStaysAndARefusalKeepsTheCount)
{
    Closing closing(summaryOf(std::nullopt, std::nullopt));
    closing.count(QStringLiteral("98.50"));
    closing.note(QStringLiteral("Faltó cambio"));
    closing.hold = true;
    closing.submitFailure = QStringLiteral("Hay otra consulta de caja en curso.");
    // The first click reviews, the second sends. No drain() follows, and the submit is held at the
    // gate, so the checks below run while the close is on its way.
    closing.primary()->click();
    closing.primary()->click();
    ASSERT_TRUE(closing.panel->saving());
    // Ignored during the send; the same call at the end of the test, with nothing on its way,
    // closes the sheet.
    closing.panel->reject();
    EXPECT_TRUE(closing.panel->isVisible());
    EXPECT_FALSE(button(*closing.panel, QStringLiteral("Cancelar"))->isEnabled());
    EXPECT_FALSE(button(*closing.panel, QStringLiteral("Volver al conteo"))->isEnabled());
    EXPECT_FALSE(closing.primary()->isEnabled());

    // Fires once the event loop runs, which the wait below does for up to five seconds.
    closing.gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closing.panel->saving(); }, 5000));
    EXPECT_TRUE(closing.panel->isVisible());
    EXPECT_TRUE(closing.panel->reviewing());
    EXPECT_EQ(failureText(*closing.panel), closing.submitFailure);
    button(*closing.panel, QStringLiteral("Volver al conteo"))->click();
    EXPECT_FALSE(closing.panel->reviewing());
    EXPECT_EQ(failureText(*closing.panel), QString());
    EXPECT_EQ(closing.find<QLineEdit>(QStringLiteral("zelto-connected-cash-counted"))->text(), QStringLiteral("98.50"));
    EXPECT_EQ(closing.find<QPlainTextEdit>(QStringLiteral("zelto-connected-cash-close-note"))->toPlainText(),
              QStringLiteral("Faltó cambio"));
    closing.panel->reject();
    EXPECT_FALSE(closing.panel->isVisible());
}

// Like every other sheet, "Cerrar turno" opens centred over the register's
// window, never in a corner of the screen.
TEST(ZeltoConnectedCashClosePanel, OpensCentredOverTheRegister)
{
    QWidget window;
    // Away from the corner, so a sheet left at the screen's origin fails: the middle is at (651,
    // 439).
    window.setGeometry(140, 90, 1024, 700);
    window.show();
    drain();
    Closing closing(summaryOf(std::nullopt, std::nullopt), &window);
    drain();
    const QPoint middle = window.geometry().center();
    const QPoint placed = closing.panel->geometry().center();
    EXPECT_LE(std::abs(placed.x() - middle.x()), 2) << placed.x() << " for " << middle.x();
    EXPECT_LE(std::abs(placed.y() - middle.y()), 2) << placed.y() << " for " << middle.y();
}

// Counted by denominations with a deposit, the sheet is taller than the
// register's window: it stays inside it, its inputs scroll and its buttons
// are whole in view.
TEST(ZeltoConnectedCashClosePanel, ATallCountScrollsItsInputsAndKeepsItsButtonsInView)
{
    QWidget window;
    window.resize(1024, 700);
    window.show();
    Closing closing(summaryOf(std::nullopt, std::nullopt), &window);
    closing.choose(Method::denominations);
    closing.deposit(QStringLiteral("80"));
    closing.note(QStringLiteral("Cierre del día\ncon depósito\ny su nota\nen cuatro líneas"));
    drain();
    EXPECT_LE(closing.panel->height(), window.height());
    // Both are top-level windows, so their geometries share the screen's coordinates and can be
    // compared directly.
    EXPECT_TRUE(window.geometry().contains(closing.panel->geometry()));
    auto* inputs = closing.panel->findChild<QScrollArea*>();
    ASSERT_NE(inputs, nullptr);
    EXPECT_TRUE(inputs->verticalScrollBar()->isVisible()) << "the inputs scroll";
    for (QWidget* control : {static_cast<QWidget*>(button(*closing.panel, QStringLiteral("Cancelar"))),
                             static_cast<QWidget*>(closing.primary())})
        EXPECT_TRUE(closing.panel->rect().contains(QRect(control->mapTo(closing.panel.get(), QPoint()), control->size())));
    EXPECT_EQ(LayoutCheck::faults(*closing.panel).join(u'\n').toStdString(), "");
}

// Over a register's window that fills the screen (a maximised one), the
// sheet counted by denominations with a deposit leaves room for its own
// title bar and borders: a window manager's frame pushed its bottom, and
// "Revisar cierre", past the screen's edge.
TEST(ZeltoConnectedCashClosePanel, OverAWindowAsTallAsTheScreenItsFrameStaysOnTheScreen)
{
    QWidget window;
    // The available area leaves out taskbars and docks, so this stands in for a maximised window.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    Closing closing(summaryOf(std::nullopt, std::nullopt), &window);
    closing.choose(Method::denominations);
    closing.deposit(QStringLiteral("80"));
    drain();
    EXPECT_EQ(LayoutCheck::frameFaults(*closing.panel).join(u'\n').toStdString(), "");
    EXPECT_TRUE(closing.panel->rect().contains(
        QRect(closing.primary()->mapTo(closing.panel.get(), QPoint()), closing.primary()->size())));
}

// Counted by denominations, the list opens at its first row with its bar at
// the right of the rows, and the bar shows it: its thumb, drawn at the top,
// is darker than the rest of its track. Fusion drew the thumb lighter than
// its track, so that the list looked scrolled to its end.
TEST(ZeltoConnectedCashClosePanel, TheDenominationListOpensAtItsTopAndItsBarShowsIt)
{
    // The palette belongs to the whole application. The guard copies it now and puts it back when
    // the test leaves, even through a failed ASSERT, so later tests don't inherit the light one.
    const auto restore = qScopeGuard([kept = QApplication::palette()] { QApplication::setPalette(kept); });
    ZeltoAppearances::apply(ZeltoAppearance::light);
    QWidget window;
    window.resize(1024, 744);
    window.show();
    Closing closing(summaryOf(std::nullopt, std::nullopt), &window);
    closing.choose(Method::denominations);
    drain();
    // Climbs from the grid to the nearest scroll area around it, as a plain search for a
    // QScrollArea could return another one in the sheet.
    QScrollArea* list = nullptr;
    for (QWidget* up = closing.panel->findChild<ZeltoCashDenominationGrid*>(); up && !list; up = up->parentWidget())
        list = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "more denominations than rows in view";
    EXPECT_EQ(bar->value(), 0);
    const QRect rows(list->viewport()->mapTo(list, QPoint()), list->viewport()->size());
    const QRect barAt(bar->mapTo(list, QPoint()), bar->size());
    // QRect::right() is the last column inside the rectangle, so the bar's first column is one
    // further.
    EXPECT_EQ(barAt.left(), rows.right() + 1) << "the bar right of the rows";
    EXPECT_EQ(barAt.top(), rows.top());

    const QImage picture = bar->grab().toImage();
    const int x = bar->width() / 2;
    // Samples lie on the bar's middle column, 6 pixels inside each end of the track, taking each
    // end button to be as tall as the bar is wide. For a bar 16 wide and 300 tall they are at 22
    // and 277.
    const int top = picture.pixelColor(x, bar->width() + 6).lightness();
    const int end = picture.pixelColor(x, bar->height() - bar->width() - 7).lightness();
    // Lightness runs from 0 to 255; the thumb at the top must be at least 40 darker than the empty
    // track.
    EXPECT_GE(end - top, 40) << "top " << top << ", end " << end;
}
