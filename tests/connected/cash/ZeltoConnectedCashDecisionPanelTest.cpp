/*
 * Drives the sheet that approves or rejects a cash close through its own widgets and checks what
 * reaches the action it was given. A Deciding owns one panel and hands it a coroutine that stores
 * the reason and deposit, can wait on a timer and can throw. The first test walks a table of
 * inputs with a fresh panel for each row; the second holds the action open to look at the sheet
 * while it saves and again after it fails. The hold and failure settings go in before the submit
 * click, since the action reads them as it runs.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include "connected/cash/ZeltoCashBankDepositFields.h"
#include "connected/cash/ZeltoConnectedCashDecisionPanel.h"
#include "domain/ZeltoError.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"

using namespace ScreenTest;

namespace {

// The defaulted comparison covers the reason and the deposit together, so a single EXPECT_EQ shows
// whether either was altered or dropped on the way to the action.
struct DecisionPanelSent {
    QString reason;
    std::optional<ZeltoConnectedCashBankDeposit> deposit;
    bool operator==(const DecisionPanelSent&) const = default;
};

// A decision panel whose action records what it was sent, then waits for
// `gate` while `hold` and fails with `failure` when set.
struct Deciding {
    explicit Deciding(bool approve)
    {
        gate.setSingleShot(true);
        panel = std::make_unique<ZeltoConnectedCashDecisionPanel>(
            approve,
            [this](QString reason, std::optional<ZeltoConnectedCashBankDeposit> deposit) -> QCoro::Task<> {
                // Recorded before the wait and the throw, so an attempt that ends in a refusal
                // still counts as sent.
                sent.push_back({reason, deposit});
                if (hold) {
                    // The coroutine resumes on a timeout that comes after it began waiting, so a
                    // test starts the gate after the click, not before.
                    auto opened = qCoro(&gate, &QTimer::timeout);
                    co_await opened;
                }
                if (!failure.isEmpty())
                    throw ZeltoError::invalid(failure);
            },
            ZeltoCashBankDepositInput::starting(QDateTime(QDate(2026, 3, 3), QTime(5, 30), QTimeZone::utc()),
                                                QTimeZone("America/Mexico_City")));
        panel->show();
    }
    QPushButton* submit() const
    {
        return panel->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-decision-submit"));
    }
    void reason(const QString& text) const
    {
        panel->findChild<QPlainTextEdit*>(QStringLiteral("zelto-connected-cash-decision-reason"))->setPlainText(text);
    }
    bool hintShown() const
    {
        return shown(panel->findChild<QLabel*>(QStringLiteral("zelto-connected-cash-decision-hint")), *panel);
    }
    void deposit(const QString& amount) const
    {
        // A click toggles the box, so this is meant to run once per panel: a second call would
        // untick the deposit again.
        panel->findChild<QCheckBox*>(QStringLiteral("zelto-connected-cash-bank-deposit"))->click();
        type(accessible<QLineEdit>(*panel, QStringLiteral("Importe del depósito")), amount);
    }

    bool hold = false;
    QTimer gate;
    QString failure;
    std::vector<DecisionPanelSent> sent;
    // Declared last so that it is destroyed first: the panel's action captures this and uses the
    // members above, which have to outlive it.
    std::unique_ptr<ZeltoConnectedCashDecisionPanel> panel;
};

}  // namespace

// The reason of 3 to 500 units after trimming and, when authorising, a
// declared deposit that is complete decide the button; a rejection has no
// deposit to declare.
TEST(ZeltoConnectedCashDecisionPanel, TheReasonAndTheDepositDecideTheButtonAndWhatIsSent)
{
    // Half past eleven at night in Mexico City: the deposit's day is the
    // branch's, not the computer's.
    const ZeltoConnectedCashBankDeposit deposit{25'000, QStringLiteral("2026-03-02"), QString(), QString()};
    struct Case {
        const char* name;
        bool approve;
        QString reason;
        QString depositAmount;  // empty: left off
        // Follows the reason alone: with "Cuadra" and the amount "1,00" the hint stays hidden
        // although the button is off.
        bool hint;
        std::optional<DecisionPanelSent> sent;  // nothing: the button stays off
    };
    // The reasons sit on both sides of each limit: 2 and 3 units after trimming, 500 and 501. An
    // amount typed as "250" is expected as 25'000, dated 2026-03-02 because 05:30 UTC on 3 March
    // is 23:30 of the day before at UTC-6.
    const Case cases[] = {
        {"no reason", true, QString(), QString(), true, std::nullopt},
        {"blanks only", true, QStringLiteral("   \n "), QString(), true, std::nullopt},
        {"two units after trimming", true, QStringLiteral(" ok "), QString(), true, std::nullopt},
        {"three units, trimmed", true, QStringLiteral(" bien \n"), QString(), false, DecisionPanelSent{QStringLiteral("bien"), {}}},
        {"500 units", true, QString(500, u'a'), QString(), false, DecisionPanelSent{QString(500, u'a'), {}}},
        {"501 units", true, QString(501, u'a'), QString(), true, std::nullopt},
        {"a deposit whose amount does not read", true, QStringLiteral("Cuadra"), QStringLiteral("1,00"), false,
         std::nullopt},
        {"a deposit of nothing", true, QStringLiteral("Cuadra"), QStringLiteral("0"), false, std::nullopt},
        {"a complete deposit", true, QStringLiteral("Cuadra"), QStringLiteral("250"), false,
         DecisionPanelSent{QStringLiteral("Cuadra"), deposit}},
        {"a rejection", false, QStringLiteral("Recontar"), QString(), false, DecisionPanelSent{QStringLiteral("Recontar"), {}}},
        {"a rejection needs its reason too", false, QStringLiteral("no"), QString(), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deciding deciding(c.approve);
        EXPECT_EQ(deciding.panel->findChild<ZeltoCashBankDepositFields*>() != nullptr, c.approve);
        bool reopens = false;
        // Text and visibility must both match, so a label that exists but is hidden on an
        // approving panel does not count.
        for (QLabel* line : deciding.panel->findChildren<QLabel*>())
            reopens = reopens || (line->text() == QStringLiteral("El turno volverá a quedar abierto.") && shown(line, *deciding.panel));
        EXPECT_EQ(reopens, !c.approve);
        if (!c.depositAmount.isEmpty())
            deciding.deposit(c.depositAmount);
        deciding.reason(c.reason);
        EXPECT_EQ(deciding.hintShown(), c.hint);
        EXPECT_EQ(deciding.submit()->isEnabled(), c.sent.has_value());
        EXPECT_EQ(deciding.submit()->text(), c.approve ? QStringLiteral("Autorizar cierre")
                                                       : QStringLiteral("Rechazar solicitud"));
        EXPECT_EQ(LayoutCheck::faults(*deciding.panel).join(u'\n').toStdString(), "");
        // Clicking a disabled button does nothing in Qt, so the same step serves the rows that
        // must send nothing and those that must send once.
        deciding.submit()->click();
        drain();
        if (!c.sent) {
            EXPECT_TRUE(deciding.sent.empty());
            continue;
        }
        // Stops the test before the index below could read from an empty vector.
        ASSERT_EQ(deciding.sent.size(), 1u);
        EXPECT_EQ(deciding.sent[0], *c.sent);
        EXPECT_FALSE(deciding.panel->isVisible());
    }
}

// While the decision is on its way the sheet stays and takes no edit; a
// refusal stays in red with the reason and deposit as typed.
TEST(ZeltoConnectedCashDecisionPanel, ARefusalStaysInTheSheetWithWhatWasTyped)
{
    Deciding deciding(true);
    deciding.deposit(QStringLiteral("250"));
    deciding.reason(QStringLiteral("Cuadra"));
    deciding.hold = true;
    deciding.failure = QStringLiteral("El operador de esta sesión no puede resolver esta solicitud.");
    deciding.submit()->click();
    // The checks that follow describe a decision in flight, so there is no point in going on
    // unless the action is waiting at the gate.
    ASSERT_TRUE(deciding.panel->saving());
    // A request to close the sheet must be ignored while saving, or the refusal would have nowhere
    // to appear.
    deciding.panel->reject();
    EXPECT_TRUE(deciding.panel->isVisible());
    EXPECT_FALSE(button(*deciding.panel, QStringLiteral("Cancelar"))->isEnabled());
    EXPECT_FALSE(deciding.panel->findChild<QPlainTextEdit*>()->isEnabled());
    EXPECT_FALSE(deciding.submit()->isEnabled());

    // A zero interval fires on the next turn of the event loop, which qWaitFor runs; the coroutine
    // then resumes and throws the failure text.
    deciding.gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deciding.panel->saving(); }, 5000));
    EXPECT_TRUE(deciding.panel->isVisible());
    EXPECT_EQ(failureText(*deciding.panel), deciding.failure);
    EXPECT_EQ(deciding.panel->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Cuadra"));
    EXPECT_EQ(accessible<QLineEdit>(*deciding.panel, QStringLiteral("Importe del depósito"))->text(),
              QStringLiteral("250"));
    // The kept reason and deposit are still complete, so the decision can be sent again without
    // retyping.
    EXPECT_TRUE(deciding.submit()->isEnabled());
}
