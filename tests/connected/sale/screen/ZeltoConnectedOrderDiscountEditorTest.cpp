/*
 * Tests the sheet that sets an order's discount, with a type, a value and a reason, plus an
 * approval request when an action for it is given. Each test builds a sheet over lambdas that
 * record or refuse, works its widgets by object name, and checks the calls, the outcome line and
 * whether the sheet is still open. Percentages and amounts are both held in hundredths, so 12.5
 * percent is 1250 and an amount of 25 is 2500. A successful apply closes the sheet, while a
 * refusal or an approval request leaves it open with a message.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/sale/screen/ZeltoConnectedOrderDiscountEditor.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"
#include "support/WheelCheck.h"

namespace {

using Method = ZeltoConnectedOrderDiscountEditor::Method;
using Discount = std::optional<ZeltoConnectedOrderDiscount>;

// One call of the apply action. An empty discount is a real value here: the order is to have none.
struct Applied {
    Discount discount;
    QString reason;
    bool operator==(const Applied&) const = default;
};

// Null when the sheet has no such child, which is how the test without a request action proves
// that the button was not created.
template <typename T>
T* childOrderDiscountEditor(const QWidget& sheet, const char* name)
{
    return sheet.findChild<T*>(QString::fromLatin1(name));
}

// Reads the label's own hidden flag, which also works on a sheet that was never shown, as in the
// first test; isVisible() would be false there.
QString outcomeText(const QWidget& sheet)
{
    const auto* line = childOrderDiscountEditor<QLabel>(sheet, "zelto-connected-discount-outcome");
    return line->isHidden() ? QString() : line->text();
}

// Stored hundredths come back with two decimals: 1250 is shown as 12.50 and 9900 as 99.00. Without
// a discount the value field is hidden and empty.
TEST(ZeltoConnectedOrderDiscountEditor, StartsFromTheOrdersDiscountReasonAndStatus)
{
    struct Case {
        const char* name;
        Discount discount;
        Method method;
        bool valueShown;
        QString value;
    };
    const Case cases[] = {
        {"percentage", ZeltoConnectedOrderDiscount::percent(1250), Method::percent, true, QStringLiteral("12.50")},
        {"fixed amount", ZeltoConnectedOrderDiscount::fixed(9900), Method::fixed, true, QStringLiteral("99.00")},
        {"none", std::nullopt, Method::none, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedOrderDiscountEditor sheet(c.discount, QStringLiteral("Cliente frecuente"),
                                                QStringLiteral("Pendiente"), [](const Discount&, const QString&) -> QCoro::Task<> { co_return; });
        EXPECT_EQ(sheet.method(), c.method);
        EXPECT_EQ(childOrderDiscountEditor<QComboBox>(sheet, "zelto-connected-discount-method")->currentText(),
                  ZeltoConnectedOrderDiscountEditor::title(c.method));
        const auto* value = childOrderDiscountEditor<QLineEdit>(sheet, "zelto-connected-discount-value");
        EXPECT_EQ(!value->isHidden(), c.valueShown);
        EXPECT_EQ(value->text(), c.value);
        EXPECT_EQ(childOrderDiscountEditor<QPlainTextEdit>(sheet, "zelto-connected-discount-reason")->toPlainText(),
                  QStringLiteral("Cliente frecuente"));
        EXPECT_EQ(outcomeText(sheet), QStringLiteral("Pendiente"));
        // Status and refusals share the outcome line, so failed() is what tells a plain
        // "Pendiente" from an error.
        EXPECT_FALSE(sheet.failed());
    }
}

TEST(ZeltoConnectedOrderDiscountEditor, AppliesWhatWasTypedOrRefusesIt)
{
    const QString invalid = QString::fromUtf8(ZeltoConnectedOrderDiscountEditor::kInvalid);
    struct Case {
        const char* name;
        Method method;
        QString value;
        // Two optionals are nested: an empty outer one means refused, while an outer one holding
        // an empty Discount means that "no discount" was applied. That is why the first case is
        // written Discount() and not std::nullopt.
        std::optional<Discount> applied;  // nothing: refused with `invalid`
    };
    // A percentage must be above 0 and at most 100, so 100.01, which would be 10001, is refused.
    // With no discount chosen, the 15 left in the value field is ignored.
    const Case cases[] = {
        {"no discount", Method::none, QStringLiteral("15"), Discount()},
        {"whole percentage", Method::percent, QStringLiteral("100"), ZeltoConnectedOrderDiscount::percent(10000)},
        {"percentage with a decimal", Method::percent, QStringLiteral("12.5"),
         ZeltoConnectedOrderDiscount::percent(1250)},
        {"amount with spaces", Method::fixed, QStringLiteral(" 25 "), ZeltoConnectedOrderDiscount::fixed(2500)},
        {"above 100 %", Method::percent, QStringLiteral("100.01"), std::nullopt},
        {"zero percent", Method::percent, QStringLiteral("0"), std::nullopt},
        {"three decimals", Method::fixed, QStringLiteral("25.505"), std::nullopt},
        {"ten whole digits", Method::fixed, QStringLiteral("1234567890"), std::nullopt},
        {"empty", Method::fixed, QString(), std::nullopt},
        {"not a number", Method::fixed, QStringLiteral("diez"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Applied> calls;
        // The sheet starts without a discount or a status, so what is checked below comes from
        // this case's input alone.
        ZeltoConnectedOrderDiscountEditor sheet(std::nullopt, QString(), std::nullopt,
                                                [&](const Discount& discount, const QString& reason) -> QCoro::Task<> {
                                                    calls.push_back({discount, reason});
                                                    co_return;
                                                });
        sheet.show();
        // The cast relies on the picker listing its entries in the order of Method's values.
        childOrderDiscountEditor<QComboBox>(sheet, "zelto-connected-discount-method")->setCurrentIndex(int(c.method));
        childOrderDiscountEditor<QLineEdit>(sheet, "zelto-connected-discount-value")->setText(c.value);
        childOrderDiscountEditor<QPlainTextEdit>(sheet, "zelto-connected-discount-reason")->setPlainText(QStringLiteral(" Promo "));
        childOrderDiscountEditor<QPushButton>(sheet, "zelto-connected-discount-apply")->click();
        if (c.applied) {
            ASSERT_EQ(calls.size(), 1u);
            // The reason goes as typed; the actions judge it.
            EXPECT_EQ(calls[0], (Applied{*c.applied, QStringLiteral(" Promo ")}));
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            EXPECT_FALSE(sheet.isVisible());
        } else {
            // Refused before the action is called; the sheet stays open and keeps the typed text
            // for correction.
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(sheet.failed());
            EXPECT_EQ(outcomeText(sheet), invalid);
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(childOrderDiscountEditor<QLineEdit>(sheet, "zelto-connected-discount-value")->text(), c.value);
        }
    }
}

// Here the value itself is valid and the action refuses it. Its message must take the outcome
// line, and the sheet must not close as it does after a successful apply.
TEST(ZeltoConnectedOrderDiscountEditor, ARefusedApplyStaysOpenWithItsMessage)
{
    ZeltoConnectedOrderDiscountEditor sheet(ZeltoConnectedOrderDiscount::fixed(500), QString(), std::nullopt,
                                            [](const Discount&, const QString&) -> QCoro::Task<> {
                                                throw ZeltoError::invalid(QStringLiteral("Agrega productos."));
                                                // Not reached; it makes the lambda a coroutine, so
                                                // the error arrives through the awaited task.
                                                co_return;
                                            });
    sheet.show();
    childOrderDiscountEditor<QPushButton>(sheet, "zelto-connected-discount-apply")->click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.failed());
    EXPECT_EQ(outcomeText(sheet), QStringLiteral("Agrega productos."));
}

// Opening the sheet puts the focus on the type, so a wheel turn meant for scrolling could change
// the discount unnoticed. The wheel has to be ignored until the person has moved the focus there.
TEST(ZeltoConnectedOrderDiscountEditor, TheWheelLeavesTheTypeItOpensOnUntilItIsChosen)
{
    ZeltoConnectedOrderDiscountEditor sheet(std::nullopt, QString(), std::nullopt,
                                            [](const Discount&, const QString&) -> QCoro::Task<> { co_return; });
    sheet.show();
    sheet.activateWindow();
    // Focus is given only in an active window, so the check below would be unreliable without this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto* type = childOrderDiscountEditor<QComboBox>(sheet, "zelto-connected-discount-method");
    ASSERT_TRUE(type->hasFocus()) << "the sheet opens on its type";
    // Turns the wheel three notches down; Qt counts 120 units for a notch, and a negative value
    // turns towards the user.
    const auto turnDown = [type] {
        for (int notch = 0; notch < 3; ++notch)
            WheelCheck::turn(*type, -120);
    };
    turnDown();
    EXPECT_EQ(sheet.method(), Method::none) << "nobody chose the type";

    // Tabbed away and back, the type is the person's to turn.
    QTest::keyClick(type, Qt::Key_Tab);
    // Tab has moved the focus on, so the key that brings it back goes to whichever widget holds it
    // now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(type->hasFocus());
    turnDown();
    EXPECT_EQ(sheet.method(), Method::percent);
}

TEST(ZeltoConnectedOrderDiscountEditor, WithoutARequestActionOffersNoApproval)
{
    ZeltoConnectedOrderDiscountEditor sheet(std::nullopt, QString(), std::nullopt,
                                            [](const Discount&, const QString&) -> QCoro::Task<> { co_return; });
    EXPECT_EQ(childOrderDiscountEditor<QPushButton>(sheet, "zelto-connected-discount-request"), nullptr);
}

// Clicking request runs the apply action first and then asks for approval, so the approval
// concerns the discount just typed. The fake clock keeps the request pending while the lock is
// checked, then releases an answer or a refusal.
TEST(ZeltoConnectedOrderDiscountEditor, ARequestStoresTheDiscountFirstLocksTheSheetAndShowsTheAnswer)
{
    struct Case {
        const char* name;
        bool requestFails;
        QString shown;
        bool failed;
    };
    const Case cases[] = {
        {"answered", false, QStringLiteral("Pendiente"), false},
        {"refused", true, QStringLiteral("No se pudo conectar."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the sheet, like the records below, so that they outlive it and the
        // lambdas' references stay valid.
        FakeClock clock;
        std::vector<Applied> calls;
        int requests = 0;
        ZeltoConnectedOrderDiscountEditor sheet(
            std::nullopt, QStringLiteral("Autoriza gerente"), std::nullopt,
            [&](const Discount& discount, const QString& reason) -> QCoro::Task<> {
                calls.push_back({discount, reason});
                co_return;
            },
            [&, fails = c.requestFails]() -> QCoro::Task<QString> {
                // Counted before the wait, so a second request would show up while the first is
                // still pending.
                ++requests;
                co_await clock.sleep(std::chrono::seconds(1));
                if (fails)
                    throw ZeltoError::invalid(QStringLiteral("No se pudo conectar."));
                co_return QStringLiteral("Pendiente");
            });
        sheet.show();
        childOrderDiscountEditor<QComboBox>(sheet, "zelto-connected-discount-method")->setCurrentIndex(int(Method::percent));
        childOrderDiscountEditor<QLineEdit>(sheet, "zelto-connected-discount-value")->setText(QStringLiteral("20"));
        auto* ask = childOrderDiscountEditor<QPushButton>(sheet, "zelto-connected-discount-request");
        ask->click();

        // The clock has not moved yet, so the discount was stored before any answer: 20 percent as
        // 2000, with the reason.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], (Applied{ZeltoConnectedOrderDiscount::percent(2000), QStringLiteral("Autoriza gerente")}));
        EXPECT_TRUE(sheet.working());
        EXPECT_FALSE(ask->isEnabled());
        EXPECT_FALSE(childOrderDiscountEditor<QPushButton>(sheet, "zelto-connected-discount-apply")->isEnabled());
        EXPECT_FALSE(childOrderDiscountEditor<QLineEdit>(sheet, "zelto-connected-discount-value")->isEnabled());
        // Escape in a dialog ends in reject() too; while the request is pending it must leave the
        // sheet open.
        sheet.reject();
        EXPECT_TRUE(sheet.isVisible());
        // The button is disabled, so this click must not start a second request.
        ask->click();
        EXPECT_EQ(requests, 1);

        // Releases the answer. Either way the sheet stays open and unlocked, so a refused request
        // can be sent again.
        clock.advance(std::chrono::seconds(1));
        EXPECT_FALSE(sheet.working());
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(outcomeText(sheet), c.shown);
        EXPECT_EQ(sheet.failed(), c.failed);
        EXPECT_TRUE(ask->isEnabled());
    }
}

}  // namespace
