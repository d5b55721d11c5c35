/*
 * Drives the cash movement panel through its widgets, the way a cashier would: choose a kind, type
 * an amount, set a reason, press the button. The tests build a Recording, which owns the panel and
 * gives it a coroutine that logs each movement before it ends well or throws. The kind comes
 * first, because the reason field is looked up by a placeholder that changes with the kind. After
 * a click, drain() runs before the log, the panel's visibility or a refusal is checked. The tests
 * cover the rules for sending, a refused attempt, and the line of text beside the button.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "connected/cash/ZeltoConnectedCashMovementPanel.h"
#include "domain/ZeltoError.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoAmountValidator.h"

using namespace ScreenTest;

namespace {

using CashMovementKind = ZeltoConnectedCashMovement::Kind;

// A panel over a summary with a threshold of 500.00 (or none), whose action
// records what it was sent and then fails with `failure`, when given.
struct Recording {
    // The action captures `this`, so a Recording has to stay where it was built; moved elsewhere,
    // the panel would still write to the old object.
    explicit Recording(std::optional<int64_t> threshold, bool canAuthorize)
    {
        ZeltoConnectedCashSummary summary;
        summary.extraordinaryWithdrawCents = threshold;
        summary.canAuthorize = canAuthorize;
        panel = std::make_unique<ZeltoConnectedCashMovementPanel>(
            summary, [this](ZeltoConnectedCashMovement movement) -> QCoro::Task<> {
                // Logged before the failure check, so a refused attempt leaves its entry too.
                sent.push_back(movement);
                // Read when the action runs, not when the panel is built, so a test can set
                // `failure` at any point before the click.
                if (!failure.isEmpty())
                    throw ZeltoError::invalid(failure);
                // This keyword is also what makes the lambda a coroutine; the throw above then
                // travels inside the task to whoever awaits it.
                co_return;
            });
        // Shown from the start, since a widget that was never shown reports isVisible() as false
        // and the check that a sent movement closes the panel would pass without proving anything.
        panel->show();
    }
    // Finds the button by the title the movement type gives for the kind, so the choice passes
    // through the panel's own click handling.
    void choose(CashMovementKind kind) const { button(*panel, ZeltoConnectedCashMovement::title(kind))->click(); }
    QLineEdit* field(const QString& placeholder) const
    {
        // Matches the placeholder exactly and takes the first hit. A reason field asked for under
        // the wrong kind's placeholder comes back as nullptr.
        for (QLineEdit* line : panel->findChildren<QLineEdit*>())
            if (line->placeholderText() == placeholder)
                return line;
        return nullptr;
    }
    QPushButton* submit() const
    {
        return panel->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"));
    }
    // The line beside the button.
    QString missingLine() const
    {
        auto* line = panel->findChild<QLabel*>(QStringLiteral("zelto-connected-cash-movement-missing"));
        return line ? line->text() : QStringLiteral("(no line beside the button)");
    }
    bool noticeShown() const
    {
        // isVisibleTo() leaves the panel's own state out of the answer: it tells whether the
        // notice would show whenever the panel does.
        return panel->findChild<QWidget*>(QStringLiteral("zelto-connected-cash-movement-extraordinary"))->isVisibleTo(panel.get());
    }

    // One entry per run of the action, in the order of the attempts.
    std::vector<ZeltoConnectedCashMovement> sent;
    QString failure;
    // Declared last and so destroyed first: the action inside the panel refers to `sent` and
    // `failure`, which must outlive it.
    std::unique_ptr<ZeltoConnectedCashMovementPanel> panel;
};

// The kind, amount, reason and threshold decide whether the movement may be
// sent, and it is sent as typed with its texts trimmed.
TEST(ZeltoConnectedCashMovementPanel, TheTypedMovementAndTheThresholdDecideTheButtonAndWhatIsSent)
{
    const QString optional = QStringLiteral("Motivo (opcional)");
    const QString required = QStringLiteral("Motivo (obligatorio)");
    struct Case {
        const char* name;
        CashMovementKind kind;
        QString amount;
        QString reason;
        // In cents; nullopt stands for a summary without a threshold, where a withdrawal of any
        // size in the table is ordinary.
        std::optional<int64_t> threshold;
        bool canAuthorize;
        bool notice;
        std::optional<ZeltoConnectedCashMovement> sent;  // nothing: the button stays off
    };
    // Amounts are typed in whole units and sent in cents, so "499.99" becomes 49'999 and "500.00"
    // becomes 50'000. The threshold itself already counts as extraordinary: 49'999 passes for a
    // cashier, 50'000 raises the notice and needs canAuthorize. Reasons are measured after
    // trimming, so " ab " has two letters and is too short while " abc " passes and is sent as
    // "abc". The upper end, 99'999'999'999 cents, does not fit in 32 bits.
    const Case cases[] = {
        {"a deposit without a reason", CashMovementKind::deposit, QStringLiteral("100"), QString(), 50'000, false, false,
         ZeltoConnectedCashMovement{CashMovementKind::deposit, 10'000, QString(), QString()}},
        {"nothing typed", CashMovementKind::deposit, QString(), QString(), 50'000, false, false, std::nullopt},
        {"zero", CashMovementKind::deposit, QStringLiteral("0.00"), QString(), 50'000, false, false, std::nullopt},
        {"the largest amount", CashMovementKind::deposit, QStringLiteral("999999999.99"), QString(), std::nullopt, false, false,
         ZeltoConnectedCashMovement{CashMovementKind::deposit, 99'999'999'999, QString(), QString()}},
        {"a withdrawal with two letters", CashMovementKind::withdraw, QStringLiteral("10"), QStringLiteral(" ab "), 50'000, false,
         false, std::nullopt},
        {"a withdrawal with three letters, trimmed", CashMovementKind::withdraw, QStringLiteral("10"), QStringLiteral(" abc "),
         50'000, false, false, ZeltoConnectedCashMovement{CashMovementKind::withdraw, 1'000, QStringLiteral("abc"), QString()}},
        {"an adjustment needs a reason", CashMovementKind::adjust, QStringLiteral("10"), QString(), 50'000, false, false,
         std::nullopt},
        {"a reason of 501", CashMovementKind::deposit, QStringLiteral("10"), QString(501, u'a'), 50'000, false, false, std::nullopt},
        {"just under the threshold", CashMovementKind::withdraw, QStringLiteral("499.99"), QStringLiteral("Pago"), 50'000, false,
         false, ZeltoConnectedCashMovement{CashMovementKind::withdraw, 49'999, QStringLiteral("Pago"), QString()}},
        {"the threshold, for a cashier", CashMovementKind::withdraw, QStringLiteral("500.00"), QStringLiteral("Pago"), 50'000,
         false, true, std::nullopt},
        {"the threshold, for a supervisor", CashMovementKind::withdraw, QStringLiteral("500.00"), QStringLiteral("Pago"), 50'000,
         true, true, ZeltoConnectedCashMovement{CashMovementKind::withdraw, 50'000, QStringLiteral("Pago"), QString()}},
        {"a deposit over the threshold is ordinary", CashMovementKind::deposit, QStringLiteral("900"), QString(), 50'000, false,
         false, ZeltoConnectedCashMovement{CashMovementKind::deposit, 90'000, QString(), QString()}},
        {"no threshold", CashMovementKind::withdraw, QStringLiteral("900000"), QStringLiteral("Pago"), std::nullopt, false, false,
         ZeltoConnectedCashMovement{CashMovementKind::withdraw, 90'000'000, QStringLiteral("Pago"), QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel per row, so no text, notice or log entry carries over from the row before.
        Recording recording(c.threshold, c.canAuthorize);
        recording.choose(c.kind);
        type(recording.field(QStringLiteral("0.00")), c.amount);
        // The placeholder tells whether the reason is optional, and with the kind already chosen
        // only the matching one is expected to be found.
        QLineEdit* reason = recording.field(c.kind == CashMovementKind::deposit ? optional : required);
        // ASSERT leaves the whole test here, which keeps the next line from calling through a null
        // pointer.
        ASSERT_NE(reason, nullptr);
        reason->setText(c.reason);
        EXPECT_EQ(recording.noticeShown(), c.notice);
        EXPECT_EQ(recording.submit()->isEnabled(), c.sent.has_value());
        // Clicked in the rows with the button off as well: click() does nothing on a disabled
        // button, so the empty log below shows that nothing gets out.
        recording.submit()->click();
        drain();
        if (!c.sent) {
            EXPECT_TRUE(recording.sent.empty());
            continue;
        }
        // The size is asserted first because the next line indexes the log.
        ASSERT_EQ(recording.sent.size(), 1u);
        EXPECT_EQ(recording.sent[0], *c.sent);
        // A movement that went through closes the panel.
        EXPECT_FALSE(recording.panel->isVisible());
    }
}

// The notice follows the kind at once, and a refusal stays in red with
// everything typed until the next attempt.
TEST(ZeltoConnectedCashMovementPanel, TheNoticeFollowsTheKindAndARefusalKeepsWhatWasTyped)
{
    // canAuthorize is true, so 600.00 against a threshold of 500.00 raises the notice but leaves
    // the button usable; without it the refusal below could not be reached.
    Recording recording(50'000, true);
    recording.choose(CashMovementKind::withdraw);
    type(recording.field(QStringLiteral("0.00")), QStringLiteral("600"));
    recording.field(QStringLiteral("Motivo (obligatorio)"))->setText(QStringLiteral("Pago"));
    EXPECT_TRUE(recording.noticeShown());
    // The amount stays at 600 and only the kind changes, so the notice must go because a deposit
    // is never extraordinary here, not because of a new amount.
    recording.choose(CashMovementKind::deposit);
    EXPECT_FALSE(recording.noticeShown());
    recording.choose(CashMovementKind::withdraw);
    // Set only now, after the panel was built; the action picks it up at the click.
    recording.failure = QStringLiteral("Un supervisor o administrador debe registrar este retiro extraordinario.");
    recording.submit()->click();
    drain();
    EXPECT_TRUE(recording.panel->isVisible());
    EXPECT_EQ(failureText(*recording.panel), recording.failure);
    // The amount has survived two changes of kind as well as the refusal.
    EXPECT_EQ(recording.field(QStringLiteral("0.00"))->text(), QStringLiteral("600"));
    // The same movement can be sent again without touching a field.
    EXPECT_TRUE(recording.submit()->isEnabled());
}

// The amount takes only an amount, a refused key said beside the button;
// while the button is off, the line there says what the movement lacks.
TEST(ZeltoConnectedCashMovementPanel, TheAmountTakesOnlyAnAmountAndTheButtonSaysWhatIsMissing)
{
    const QString amountOnly = QString::fromUtf8(ZeltoAmountValidator::kAmountOnly);
    struct Case {
        const char* name;
        CashMovementKind kind;
        // Sent to the field key by key through type(); `amount` below is what remains once the
        // refused keys are dropped.
        QString keys;
        QString reason;
        QString amount;  // what the field holds
        QString line;    // beside the button
        bool enabled;
    };
    // Refused keys are skipped and the rest still lands, so "1,50" leaves "150", which is 150
    // whole units and not one and a half. The field stops at nine whole digits and two decimals:
    // ten digits lose the last one and "1.505" ends as "1.50". The message about a refused key
    // does not turn the button off when the amount left is valid, and it takes precedence over a
    // missing reason, as the row with letters after 300 shows.
    const Case cases[] = {
        {"nothing typed", CashMovementKind::deposit, QString(), QString(), QString(), QStringLiteral("Escribe el importe."),
         false},
        {"zero", CashMovementKind::deposit, QStringLiteral("0.00"), QString(), QStringLiteral("0.00"),
         QStringLiteral("Escribe un importe mayor que cero."), false},
        {"a reason typed into the amount", CashMovementKind::withdraw, QStringLiteral("300Pago a proveedor de pan"), QString(),
         QStringLiteral("300"), amountOnly, false},
        {"a comma", CashMovementKind::deposit, QStringLiteral("1,50"), QString(), QStringLiteral("150"), amountOnly, true},
        {"a minus sign", CashMovementKind::deposit, QStringLiteral("-5"), QString(), QStringLiteral("5"), amountOnly, true},
        {"a blank", CashMovementKind::deposit, QStringLiteral("5 0"), QString(), QStringLiteral("50"), amountOnly, true},
        {"a third decimal", CashMovementKind::deposit, QStringLiteral("1.505"), QString(), QStringLiteral("1.50"), amountOnly,
         true},
        {"ten whole digits", CashMovementKind::deposit, QStringLiteral("1000000000"), QString(), QStringLiteral("100000000"),
         amountOnly, true},
        {"a withdrawal without its reason", CashMovementKind::withdraw, QStringLiteral("300"), QString(),
         QStringLiteral("300"), QStringLiteral("Escribe el motivo, de al menos 3 caracteres."), false},
        {"a reason of 501", CashMovementKind::deposit, QStringLiteral("10"), QString(501, u'a'), QStringLiteral("10"),
         QStringLiteral("Acorta el motivo a 500 caracteres."), false},
        {"an extraordinary withdrawal for a cashier", CashMovementKind::withdraw, QStringLiteral("500"),
         QStringLiteral("Pago"), QStringLiteral("500"),
         QStringLiteral("Un supervisor o administrador debe registrar este retiro extraordinario."), false},
        {"a withdrawal with its reason", CashMovementKind::withdraw, QStringLiteral("300"), QStringLiteral("Pago"),
         QStringLiteral("300"), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A threshold of 500.00 and no right to authorize, so exactly 500 is blocked for a
        // withdrawal while 300 is not.
        Recording recording(50'000, false);
        recording.choose(c.kind);
        QLineEdit* amount = recording.field(QStringLiteral("0.00"));
        type(amount, c.keys);
        // Rows without a reason leave that field untouched, so the line checked below comes from
        // the kind and the amount alone.
        if (!c.reason.isEmpty())
            recording.field(c.kind == CashMovementKind::deposit ? QStringLiteral("Motivo (opcional)")
                                                                 : QStringLiteral("Motivo (obligatorio)"))
                ->setText(c.reason);
        EXPECT_EQ(amount->text(), c.amount);
        EXPECT_EQ(recording.missingLine(), c.line);
        EXPECT_EQ(recording.submit()->isEnabled(), c.enabled);
    }

    // The reason typed on where it belongs: nothing is missing any more,
    // and the movement goes as the fields show it.
    Recording recording(50'000, false);
    recording.choose(CashMovementKind::withdraw);
    // The letters are refused and the field keeps "300", which leaves the message about amounts
    // standing.
    type(recording.field(QStringLiteral("0.00")), QStringLiteral("300Pago a proveedor de pan"));
    type(recording.field(QStringLiteral("Motivo (obligatorio)")), QStringLiteral("Pago a proveedor de pan"));
    // Typing in the reason field has to clear that earlier message too, not just the one about a
    // missing reason.
    EXPECT_EQ(recording.missingLine(), QString());
    recording.submit()->click();
    drain();
    ASSERT_EQ(recording.sent.size(), 1u);
    // 30'000 cents is the 300 the field shows; none of the letters typed there reach the movement.
    EXPECT_EQ(recording.sent[0], (ZeltoConnectedCashMovement{CashMovementKind::withdraw, 30'000,
                                                             QStringLiteral("Pago a proveedor de pan"), QString()}));
}

}  // namespace
