/*
 * Exercises the sheet that opens a shift: a fund and a note are entered, the button is pressed,
 * and the outcome is read from a log and from the sheet itself. Opening holds the panel together
 * with the action it calls, which records the cents and the note and then returns or throws. The
 * first test walks a table of inputs and checks the button, the hint about the note and what was
 * sent. The second sends the same fund twice, refused and then accepted. In both, drain() follows
 * the click before any result is read.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "connected/cash/ZeltoConnectedCashOpenPanel.h"
#include "domain/ZeltoError.h"
#include "ui/ScreenTestSupport.h"

using namespace ScreenTest;

namespace {

// The arguments of one call, exactly as the panel passed them; nothing is trimmed or converted on
// this side.
struct OpenPanelSent {
    int64_t cents = 0;
    QString note;
};

// A panel whose action records what it was sent and then fails with
// `failure`, when given.
struct Opening {
    // Declared ahead of the panel together with `failure`, so both exist before the action that
    // refers to them and are destroyed after it.
    std::vector<OpenPanelSent> sent;
    QString failure;
    ZeltoConnectedCashOpenPanel panel{[this](int64_t cents, QString note) -> QCoro::Task<> {
        // Recorded before a possible throw, so refused attempts count in the log.
        sent.push_back({cents, note});
        if (!failure.isEmpty())
            throw ZeltoError::invalid(failure);
        co_return;
    }};

    QLineEdit* fund() const { return panel.findChild<QLineEdit*>(QStringLiteral("zelto-connected-opening-fund")); }
    QPushButton* submit() const
    {
        return panel.findChild<QPushButton*>(QStringLiteral("zelto-connected-opening-submit"));
    }
    // Looked up by type alone, so this relies on the note being the first plain text editor in the
    // panel.
    QPlainTextEdit* note() const { return panel.findChild<QPlainTextEdit*>(); }
    bool noteHintShown() const
    {
        // The hint is recognised by its exact wording. If no label carries it the answer is false,
        // the same as for a hidden hint, so a changed text shows up in the rows that expect it
        // visible.
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("La nota admite hasta 500 caracteres."))
                return label->isVisibleTo(&panel);
        return false;
    }
};

// The fund as typed decides the button; what it sends is the fund in cents
// and the note trimmed.
TEST(ZeltoConnectedCashOpenPanel, TheTypedFundAndNoteDecideTheButtonAndWhatIsSent)
{
    const QString astral = QString::fromUtf8("\xF0\x9F\x92\xB5");  // two UTF-16 units
    struct Case {
        const char* name;
        QString amount;
        QString note;
        // An optional rather than a plain number because 0 is a valid fund: "0.00" turns the
        // button on and sends 0.
        std::optional<int64_t> cents;  // nothing: the button stays off
        bool noteHint;
        QString sentNote;
    };
    // Spaces around the number are accepted, so " 150.5 " gives 15'050 cents, but "150.505" must
    // not be shortened to 150.50 and let through. The note is limited to 500 UTF-16 units after
    // trimming: a blank, 500 letters and a newline make 502 as typed and 500 as sent. 499 letters
    // plus one character of two units make 501, which is over.
    const Case cases[] = {
        {"the initial fund of nothing", QStringLiteral("0.00"), QString(), 0, false, QString()},
        {"spaces around a fraction", QStringLiteral(" 150.5 "), QString(), 15'050, false, QString()},
        {"the largest fund", QStringLiteral("999999999.99"), QString(), 99'999'999'999, false, QString()},
        {"ten whole digits", QStringLiteral("1000000000"), QString(), std::nullopt, false, QString()},
        {"three decimals", QStringLiteral("150.505"), QString(), std::nullopt, false, QString()},
        {"a thousands separator", QStringLiteral("1,500.00"), QString(), std::nullopt, false, QString()},
        {"a sign", QStringLiteral("-5"), QString(), std::nullopt, false, QString()},
        {"nothing typed", QString(), QString(), std::nullopt, false, QString()},
        {"a note of blanks is sent empty", QStringLiteral("10"), QStringLiteral("  \n "), 1'000, false, QString()},
        {"500 units after trimming", QStringLiteral("10"), QStringLiteral(" ") + QString(500, u'a') + QStringLiteral("\n"),
         1'000, false, QString(500, u'a')},
        {"501 units", QStringLiteral("10"), QString(501, u'a'), std::nullopt, true, QString()},
        {"a character beyond the basic plane counts twice", QStringLiteral("10"), QString(499, u'a') + astral,
         std::nullopt, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opening opening;
        // Has to be visible first, or the check that it closed would hold from the start.
        opening.panel.show();
        type(opening.fund(), c.amount);
        opening.note()->setPlainText(c.note);
        EXPECT_EQ(opening.submit()->isEnabled(), c.cents.has_value());
        EXPECT_EQ(opening.noteHintShown(), c.noteHint);
        // A disabled button ignores click(), so rows that expect it off also prove that the action
        // never ran.
        opening.submit()->click();
        drain();
        if (!c.cents) {
            EXPECT_TRUE(opening.sent.empty());
            continue;
        }
        // Guards the indexing below, and also catches a click that sends twice.
        ASSERT_EQ(opening.sent.size(), 1u);
        EXPECT_EQ(opening.sent[0].cents, *c.cents);
        EXPECT_EQ(opening.sent[0].note, c.sentNote);
        EXPECT_FALSE(opening.panel.isVisible()) << "an opened shift closes the sheet";
    }
}

// A refusal stays in the sheet in red with everything typed, until the next
// attempt clears it.
TEST(ZeltoConnectedCashOpenPanel, ARefusalStaysInTheSheetWithWhatWasTyped)
{
    Opening opening;
    opening.failure = QStringLiteral("Ya hay un turno abierto.");
    opening.panel.show();
    type(opening.fund(), QStringLiteral("250"));
    opening.submit()->click();
    drain();
    EXPECT_TRUE(opening.panel.isVisible());
    EXPECT_EQ(failureText(opening.panel), QStringLiteral("Ya hay un turno abierto."));
    EXPECT_EQ(opening.fund()->text(), QStringLiteral("250"));
    // The field must be usable again once the attempt has ended, so the fund can be corrected.
    EXPECT_TRUE(opening.fund()->isEnabled());
    EXPECT_TRUE(opening.submit()->isEnabled());
    // From here the action succeeds; the fund is not typed again, so the second attempt uses what
    // the refusal left in place.
    opening.failure.clear();
    opening.submit()->click();
    drain();
    // Two, because the refused attempt was recorded as well.
    EXPECT_EQ(opening.sent.size(), 2u);
    EXPECT_FALSE(opening.panel.isVisible());
}

}  // namespace
