/*
 * Opens the revision sheet for an adjustment, a reopening or an invalidation, fills it in as a
 * user would and checks what its action receives. Revising holds the sheet with an action that
 * records each call and can be told to fail, so one helper serves both success and refusal. The
 * action is a coroutine, so every click is followed by drain before the results are read.
 */
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "connected/cash/ZeltoConnectedCashRevisionPanel.h"
#include "domain/ZeltoError.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"

using namespace ScreenTest;
using Revision = ZeltoConnectedCashRevision;

namespace {

struct RevisionPanelSent {
    Revision revision;
    QString reason;
};

// A sheet whose action records what it was sent and then fails with
// `failure`, when given.
struct Revising {
    // The action captures this, so a Revising must stay where it was built; copied or moved, the
    // sheet would still write to the old address.
    explicit Revising(Revision revision)
        : panel(revision, [this](Revision sentRevision, QString reason) -> QCoro::Task<> {
              // Recorded before the failure is thrown, so a refused attempt counts in sent as
              // well.
              sent.push_back({sentRevision, reason});
              if (!failure.isEmpty())
                  throw ZeltoError::invalid(failure);
              co_return;
          })
    {
        panel.show();
    }

    QLineEdit* counted() const { return panel.findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-revision-counted")); }
    QLineEdit* expected() const
    {
        return panel.findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-revision-expected"));
    }
    QPlainTextEdit* reason() const
    {
        return panel.findChild<QPlainTextEdit*>(QStringLiteral("zelto-connected-cash-revision-reason"));
    }
    QPushButton* submit() const
    {
        return panel.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-revision-submit"));
    }

    // The panel comes last, so that it is built after the two members its action uses and
    // destroyed before them.
    std::vector<RevisionPanelSent> sent;
    QString failure;
    ZeltoConnectedCashRevisionPanel panel;
};

TEST(ZeltoConnectedCashRevisionPanel, SignedCentsReadsOneLeadingMinus)
{
    struct Case {
        const char* text;
        std::optional<int64_t> cents;
    };
    // One minus may lead, with blanks around it: "- 25" is 25.00 with the sign turned, -2,500
    // cents. Minus zero is plain 0. A plus, a second or trailing minus, a lone minus, an empty
    // text and a thousands comma give no amount. The longest case, -999999999.99, needs 64 bits:
    // -99,999,999,999 cents.
    const Case cases[] = {
        {"-25.00", -2'500},      {"- 25", -2'500},  {" -25 ", -2'500}, {"1500.00", 150'000}, {"-0", 0},
        {"+25", std::nullopt},   {"--25", std::nullopt}, {"25-", std::nullopt}, {"-", std::nullopt},
        {"", std::nullopt},      {"-1,000", std::nullopt}, {"-999999999.99", -99'999'999'999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZeltoConnectedCashRevisionPanel::signedCents(QString::fromUtf8(c.text)), c.cents);
    }
}

// The sheet opens with the close's own figures; what the fields and the
// reason then hold decides the button and what is sent.
TEST(ZeltoConnectedCashRevisionPanel, TheFieldsAndTheReasonDecideTheButtonAndWhatIsSent)
{
    struct Case {
        const char* name;
        Revision revision;
        std::optional<QString> counted;   // nothing: as the sheet opened
        std::optional<QString> expected;  // nothing: as the sheet opened
        QString reason;
        std::optional<Revision> sent;  // nothing: the button stays off
    };
    // Three letters are the shortest reason accepted, so these cases depend on their amounts
    // alone.
    const QString three = QStringLiteral("abc");
    const Case cases[] = {
        {"the close's figures as they opened", Revision::adjust(150'000, -2'500), {}, {}, three,
         Revision::adjust(150'000, -2'500)},
        {"minus, a space and 25 expected", Revision::adjust(150'000, 0), {}, QStringLiteral("- 25"), three,
         Revision::adjust(150'000, -2'500)},
        {"an empty count", Revision::adjust(150'000, 0), QString(), {}, three, std::nullopt},
        {"a count with a minus", Revision::adjust(150'000, 0), QStringLiteral("-1500"), {}, three, std::nullopt},
        {"an expected amount with a plus", Revision::adjust(150'000, 0), {}, QStringLiteral("+25"), three,
         std::nullopt},
        {"two letters between blanks", Revision::reopen(), {}, {}, QStringLiteral("  ab \n"), std::nullopt},
        {"three letters between blanks", Revision::reopen(), {}, {}, QStringLiteral("  abc \n"), Revision::reopen()},
        {"500 letters", Revision::invalidate(), {}, {}, QString(500, u'a'), Revision::invalidate()},
        {"501 letters", Revision::invalidate(), {}, {}, QString(501, u'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Revising revising(c.revision);
        EXPECT_EQ(revising.panel.windowTitle(), c.revision.action());
        EXPECT_EQ(revising.submit()->text(), c.revision.action());
        EXPECT_EQ(revising.counted() != nullptr, c.revision.kind == Revision::Kind::adjust);
        // An empty QString() is still a value and clears the field, while {} leaves the figure the
        // sheet opened with. The fields exist for an adjustment only, so other kinds must give
        // neither.
        if (c.counted)
            type(revising.counted(), *c.counted);
        if (c.expected)
            type(revising.expected(), *c.expected);
        revising.reason()->setPlainText(c.reason);
        EXPECT_EQ(revising.submit()->isEnabled(), c.sent.has_value());
        // Clicked even when it should be off: a disabled button ignores the click, and sent must
        // then stay empty.
        revising.submit()->click();
        drain();
        if (!c.sent) {
            EXPECT_TRUE(revising.sent.empty());
            continue;
        }
        ASSERT_EQ(revising.sent.size(), 1u);
        EXPECT_EQ(revising.sent[0].revision, *c.sent);
        // The reason goes out without its outer blanks, so "  abc \n" is sent as abc; the length
        // is judged the same way, since two letters between blanks are refused.
        EXPECT_EQ(revising.sent[0].reason, c.reason.trimmed());
        EXPECT_FALSE(revising.panel.isVisible()) << "it closes once the revision is applied";
    }
}

TEST(ZeltoConnectedCashRevisionPanel, TheCloseFiguresStartTheAdjustmentAndARefusalKeepsWhatWasTyped)
{
    Revising revising(Revision::adjust(150'000, -2'500));
    // 150,000 cents read 1500.00 and -2,500 read -25.00, a form that signedCents can read back.
    EXPECT_EQ(revising.counted()->text(), QStringLiteral("1500.00"));
    EXPECT_EQ(revising.expected()->text(), QStringLiteral("-25.00"));
    EXPECT_EQ(LayoutCheck::faults(revising.panel), QStringList());

    revising.failure = QStringLiteral("El turno cambió. Revisa su estado antes de continuar.");
    revising.reason()->setPlainText(QStringLiteral("Recuento"));
    revising.submit()->click();
    drain();
    // After a refusal the sheet stays open with its fields and button ready, so the user can try
    // again without retyping.
    EXPECT_TRUE(revising.panel.isVisible());
    EXPECT_EQ(failureText(revising.panel), revising.failure);
    EXPECT_EQ(revising.counted()->text(), QStringLiteral("1500.00"));
    EXPECT_EQ(revising.reason()->toPlainText(), QStringLiteral("Recuento"));
    EXPECT_TRUE(revising.submit()->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(revising.panel), QStringList());

    // The next attempt clears the old sentence first.
    revising.failure.clear();
    revising.submit()->click();
    drain();
    // The refused attempt and the one that went through.
    EXPECT_EQ(revising.sent.size(), 2u);
    EXPECT_FALSE(revising.panel.isVisible());
}

TEST(ZeltoConnectedCashRevisionPanel, AReopeningAsksOnlyForItsReason)
{
    Revising revising(Revision::reopen());
    EXPECT_EQ(revising.counted(), nullptr);
    EXPECT_EQ(revising.expected(), nullptr);
    // Off from the start, because the reason is still empty.
    EXPECT_FALSE(revising.submit()->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(revising.panel), QStringList());
}

}  // namespace
