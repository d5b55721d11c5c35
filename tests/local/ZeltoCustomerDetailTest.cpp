/*
 * Drives a ZeltoCustomerDetail window through its widgets and compares what it shows and asks for
 * with expected values. Opened builds and shows the window, and its callbacks turn requests to
 * edit, use the customer or open a receipt into counters and a list that the tests read
 * afterwards. The first test runs three customers through the data rows and the empty purchases
 * tab, and the second follows two sales from table cells to a receipt request and then closes the
 * window with Escape.
 */
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoCustomerDetail.h"
#include "ui/ScreenTestSupport.h"

using namespace ScreenTest;

namespace {

// Noon keeps the calendar day unchanged when the instant is viewed in zones from UTC-12 up to just
// under UTC+12.
ZeltoDate noonUTC(int year, int month, int day)
{
    return ZeltoDate::fromDateTime(QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc()));
}

// Every sale gets a random id and the same completion time, 14 March 2026, so a different date in
// the table has to come from order.saleDate.
ZeltoSale sale(int64_t number, int64_t totalCents)
{
    ZeltoSale result;
    result.id = QUuid::createUuid();
    result.order.number = number;
    result.totals.lines = {ZeltoTotals::Line{0, totalCents, 0}};
    result.createdAt = noonUTC(2026, 3, 14);
    return result;
}

// A file shown on screen that records what it asks of its opener.
struct Opened {
    int edits = 0;
    int uses = 0;
    std::vector<ZeltoSale> receipts;
    // Declared last, so it is destroyed first, while the members its callbacks write to still
    // exist.
    std::unique_ptr<ZeltoCustomerDetail> file;

    // The callbacks capture this, so an Opened must stay where it was built; a moved one would
    // leave them pointing at the old object.
    Opened(const ZeltoCustomer& customer, std::vector<ZeltoSale> purchases)
    {
        file = std::make_unique<ZeltoCustomerDetail>(
            customer, std::move(purchases), [this] { ++edits; }, [this] { ++uses; },
            [this](const ZeltoSale& sale) { receipts.push_back(sale); });
        file->show();
        drain();
    }
    // Finds the table even while it is hidden, which lets tests assert that it is not visible.
    QTableWidget* table() const { return file->findChild<QTableWidget*>(); }
    void choose(const QString& tab) const
    {
        button(*file, tab)->click();
        drain();
    }
    // The value shown in the row titled `title` on "Datos".
    QString value(const QString& title) const
    {
        const QLabel* label = described<QLabel>(*file, title);
        // An empty string means the label is absent or hidden, as when another tab is chosen, so
        // it differs from the dash of a missing value.
        return label && label->isVisibleTo(file.get()) ? label->text() : QString();
    }
    bool sayingNoPurchases() const
    {
        // The search also returns hidden labels, hence the visibility check beside the text.
        for (const QLabel* label : file->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Sin compras") && label->isVisible())
                return true;
        return false;
    }
};

TEST(ZeltoCustomerDetailTest, DataShowsADashForEachMissingValueAndThePublicCustomerCannotBeEdited)
{
    struct Case {
        const char* name;
        ZeltoCustomer customer;
        bool editable;
        QStringList values;
    };
    const Case cases[] = {
        {"nothing but a name", ZeltoCustomer{QStringLiteral("c1"), QStringLiteral("Rosa"), {}, {}, {}, {}}, true,
         {"—", "—", "—", "—"}},
        {"every value",
         ZeltoCustomer{QStringLiteral("c2"), QStringLiteral("Lupe"), QStringLiteral("lupe@paz.mx"),
                       QStringLiteral("55 1"), QStringLiteral("55 2"), QStringLiteral("Sur 12\nCentro")},
         true, {"lupe@paz.mx", "55 1", "55 2", "Sur 12\nCentro"}},
        {"the general public", ZeltoCustomer{QStringLiteral("public"), QStringLiteral("Público general"), {}, {}, {}, {}},
         false, {"—", "—", "—", "—"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened(c.customer, {});
        EXPECT_EQ(named<QPushButton>(*opened.file, QStringLiteral("zelto-edit-customer"))->isVisible(), c.editable);
        EXPECT_NE(button(*opened.file, QStringLiteral("Usar en la orden")), nullptr);
        EXPECT_NE(button(*opened.file, QStringLiteral("Cerrar")), nullptr);
        QStringList shown;
        for (const char* title : {"Correo electrónico", "Teléfono", "WhatsApp", "Dirección"})
            shown << opened.value(QString::fromUtf8(title));
        EXPECT_EQ(shown, c.values);
        // Without sales, "Compras" says so and shows no table.
        opened.choose(QStringLiteral("Compras"));
        EXPECT_TRUE(opened.sayingNoPurchases());
        EXPECT_FALSE(opened.table()->isVisible());
        // The data rows are now hidden, so even the customer with phone "55 1" yields an empty
        // string.
        EXPECT_EQ(opened.value(QStringLiteral("Teléfono")), QString());
    }
}

TEST(ZeltoCustomerDetailTest, PurchasesListEverySaleAsGivenAndAFolioAsksForItsReceipt)
{
    ZeltoSale canceled = sale(7, 11'600);
    canceled.cancellation = ZeltoSale::Cancellation{noonUTC(2026, 3, 15), QStringLiteral("Error")};
    // Folios are padded to five digits but not cut: 7 becomes #00007, while 123456 keeps its six.
    ZeltoSale dated = sale(123'456, 5'000);
    dated.order.saleDate = noonUTC(2026, 2, 3);
    Opened opened(ZeltoCustomer{QStringLiteral("c1"), QStringLiteral("Rosa"), {}, {}, {}, {}}, {canceled, dated});
    EXPECT_FALSE(opened.table()->isVisible());
    opened.choose(QStringLiteral("Compras"));
    QTableWidget* table = opened.table();
    ASSERT_TRUE(table->isVisible());
    EXPECT_FALSE(opened.sayingNoPurchases());
    // Stops the test here on a mismatch, because the cell checks below dereference items of both
    // rows.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("#00007"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("Cancelada"));
    EXPECT_EQ(table->item(0, 3)->text(), ZeltoMoney::formatted(11'600));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("#123456"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("Pagada"));
    // The date set by hand, with its year, not the completion time.
    const QString date = table->item(1, 1)->text();
    EXPECT_TRUE(date.startsWith(QStringLiteral("3 ")) && date.contains(QStringLiteral("feb")) && date.endsWith(QStringLiteral("2026")))
        << date.toStdString();

    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 0)).center());
    drain();
    ASSERT_EQ(opened.receipts.size(), 1u);
    EXPECT_EQ(opened.receipts[0], dated);

    button(*opened.file, QStringLiteral("Usar en la orden"))->click();
    named<QPushButton>(*opened.file, QStringLiteral("zelto-edit-customer"))->click();
    EXPECT_EQ(opened.uses, 1);
    EXPECT_EQ(opened.edits, 1);
    QTest::keyClick(opened.file.get(), Qt::Key_Escape);
    EXPECT_FALSE(opened.file->isVisible());
    // Still one receipt: neither the two buttons nor closing asked for another.
    EXPECT_EQ(opened.receipts.size(), 1u);
}

}  // namespace
