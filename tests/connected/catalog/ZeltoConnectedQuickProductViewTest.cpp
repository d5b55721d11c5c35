/*
 * Drives the quick product sheet as a user would, by setting its fields, pressing keys and
 * clicking the add button. The fixture gives the sheet a callback that records each submitted line
 * and then applies the sale model's limits, throwing when one is broken. The tests thereby tell
 * two failures apart: text the sheet cannot read, which never reaches the callback, and a line the
 * model refuses, which does. They also check when the sheet closes and with which result.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/catalog/ZeltoConnectedQuickProductView.h"
#include "domain/ZeltoError.h"

namespace {

// Price and cost are in cents: 12.50 typed arrives as 1250.
struct Submitted {
    QString name;
    QString sku;
    int64_t price = 0;
    int64_t quantity = 0;
    int64_t cost = 0;

    bool operator==(const Submitted&) const = default;
};

// Expected when a field's text cannot be read as a number; kModel is expected when the numbers
// read well but saleModel() throws.
const QString kTyping = QStringLiteral("Revisa el precio, costo y cantidad.");
const QString kModel = QStringLiteral("Revisa el nombre, precio, costo y cantidad del producto rápido.");

// The sale model's own checks, as far as the sheet relies on them.
void saleModel(const Submitted& line)
{
    // Blanks at the ends do not count towards the length, so a name of blanks alone has length 0
    // and is refused.
    const qsizetype name = line.name.trimmed().size();
    if (name < 1 || name > 160 || line.sku.trimmed().size() > 100 || line.price < 1 || line.price > 100'000'000
        || line.cost < 0 || line.cost > 100'000'000 || line.quantity < 1 || line.quantity > 9'999)
        throw ZeltoError::invalid(kModel);
}

class QuickProductTest : public ::testing::Test {
protected:
    QuickProductTest()
        : sheet([this](const QString& name, const QString& sku, int64_t price, int64_t quantity, int64_t cost) {
              const Submitted line{name, sku, price, quantity, cost};
              // Recorded before the check, so a line that saleModel() refuses still shows up in
              // calls.
              calls.append(line);
              saleModel(line);
          })
    {
    }
    // Gives null for an object name the sheet does not have, and the callers dereference the
    // result unchecked.
    QLineEdit* field(const char* name) { return sheet.findChild<QLineEdit*>(QString::fromLatin1(name)); }
    void type(const char* name, const QString& text) { field(name)->setText(text); }
    QString shownFailure() const
    {
        const auto* label = sheet.findChild<QLabel*>(QStringLiteral("zelto-failure"));
        // isHidden() tells whether the label itself is hidden, whatever the state of its window,
        // so the message can be read without depending on the sheet being shown.
        return label && !label->isHidden() ? label->text() : QString();
    }

    ZeltoConnectedQuickProductView sheet;
    // Constructed after the sheet, so the callback must not run while the sheet is being built.
    QList<Submitted> calls;
};

TEST_F(QuickProductTest, OpensBlankWithOneUnitAndReturnAtOnceAsksForAPrice)
{
    EXPECT_EQ(field("zelto-quick-product-name")->text(), QString());
    EXPECT_EQ(field("zelto-quick-product-quantity")->text(), QStringLiteral("1"));
    EXPECT_EQ(field("zelto-quick-product-price")->text(), QString());
    EXPECT_EQ(sheet.minimumSize(), QSize(430, 335));
    sheet.show();
    // The quantity already holds 1, so the blank price is what stops the line before the callback.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.failure(), kTyping);
    EXPECT_EQ(shownFailure(), kTyping);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(QuickProductTest, TypedValuesBecomeTheSubmittedLineOrTheirMessage)
{
    struct Case {
        const char* name;
        QString price;
        QString quantity;
        QString cost;
        std::optional<Submitted> submitted;
        std::optional<QString> failure;
    };
    const QString name = QStringLiteral(" Pastel ");
    // Where both a line and kModel are given, the sheet read the text but the model refused it:
    // quantity 0 and price 0 take this path. The number rules differ by field: a blank after the
    // price is accepted, a blank before the quantity is not, and +3 counts as 3. An empty cost
    // means 0, but a cost of blanks is an error. Name and SKU arrive with their leading blanks
    // untouched.
    const Case cases[] = {
        {"12.50 with a trailing blank", "12.50 ", "1", "", Submitted{name, " P-1", 1250, 1, 0}, std::nullopt},
        {"12. is whole pesos", "12.", "2", "", Submitted{name, " P-1", 1200, 2, 0}, std::nullopt},
        {"a comma", "12,50", "1", "", std::nullopt, kTyping},
        {"a sign on the price", "-5", "1", "", std::nullopt, kTyping},
        {"ten integer digits", "1234567890", "1", "", std::nullopt, kTyping},
        {"three decimals", "1.005", "1", "", std::nullopt, kTyping},
        {"+3 units", "10", "+3", "", Submitted{name, " P-1", 1000, 3, 0}, std::nullopt},
        {"a leading blank on the quantity", "10", " 3", "", std::nullopt, kTyping},
        {"a sign alone", "10", "-", "", std::nullopt, kTyping},
        {"a fractional quantity", "10", "1.5", "", std::nullopt, kTyping},
        {"no quantity", "10", "", "", std::nullopt, kTyping},
        {"a quantity beyond 64 bits", "10", "99999999999999999999", "", std::nullopt, kTyping},
        {"quantity 0 reaches the sale model", "10", "0", "", Submitted{name, " P-1", 1000, 0, 0}, kModel},
        {"a price of 0 reaches the sale model", "0", "1", "", Submitted{name, " P-1", 0, 1, 0}, kModel},
        {"a cost of 0", "10", "1", "0", Submitted{name, " P-1", 1000, 1, 0}, std::nullopt},
        {"a cost", "10", "1", "4.25", Submitted{name, " P-1", 1000, 1, 425}, std::nullopt},
        {"a cost of blanks", "10", "1", "  ", std::nullopt, kTyping},
        {"a cost with letters", "10", "1", "4a", std::nullopt, kTyping},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // One sheet serves all the cases. Resetting the result means that Accepted at the end
        // comes from this pass and not from an earlier one.
        sheet.setResult(QDialog::Rejected);
        sheet.show();
        type("zelto-quick-product-name", name);
        type("zelto-quick-product-sku", " P-1");
        type("zelto-quick-product-price", c.price);
        type("zelto-quick-product-quantity", c.quantity);
        type("zelto-quick-product-cost", c.cost);
        sheet.findChild<QPushButton*>("zelto-quick-product-add")->click();
        if (c.submitted) {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls.first(), *c.submitted);
        } else {
            EXPECT_TRUE(calls.isEmpty());
        }
        // No expected failure means the line was taken, and then the sheet must have closed as
        // accepted.
        if (c.failure) {
            EXPECT_EQ(sheet.failure(), c.failure);
            EXPECT_EQ(shownFailure(), *c.failure);
            EXPECT_TRUE(sheet.isVisible());
            // Everything typed stays.
            EXPECT_EQ(field("zelto-quick-product-price")->text(), c.price);
        } else {
            EXPECT_FALSE(sheet.isVisible());
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
        }
    }
}

TEST_F(QuickProductTest, TheMessageStaysWhileEditingAndEscapeClosesWithoutAdding)
{
    sheet.show();
    type("zelto-quick-product-price", "abc");
    sheet.add();
    EXPECT_EQ(shownFailure(), kTyping);
    type("zelto-quick-product-price", "10");
    // Correcting the field does not clear the message by itself.
    EXPECT_EQ(shownFailure(), kTyping);
    type("zelto-quick-product-name", "Pan");
    // By now the name and price are both good, so a sheet that submitted on closing would leave a
    // line in calls.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
