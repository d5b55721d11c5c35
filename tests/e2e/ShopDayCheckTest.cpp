#include <gtest/gtest.h>

#include "e2e/ShopDayCheck.h"

// The check of the day's tables and invoices is trusted once it is seen to
// fail: each case plants one fault in what the service holds and names the
// line the check must report.

namespace {

const char* const kFolio = "ZL-6db22c71-2e06-4770-9c43-f6a4d65c6968";

QString invoice(const char* folio, const char* status)
{
    return QStringLiteral(R"({"folio":"%1","totalCents":9400,"status":"%2"})")
        .arg(QLatin1String(folio), QLatin1String(status));
}

// Mesa 2: two units of 56.00 and 103.00, with what is left of each and the
// receipts paid on it.
QString table(int64_t firstLeft, int64_t secondLeft, const QString& receipts)
{
    return QStringLiteral(R"({"tableName":"Mesa 2","rounds":[{"lines":[{"units":[)"
                          R"({"originalCents":5600,"remainingCents":%1},{"originalCents":10300,"remainingCents":%2}]}]}],)"
                          R"("receipts":[%3]})")
        .arg(firstLeft)
        .arg(secondLeft)
        .arg(receipts);
}

const QString kPaidOnce = QStringLiteral(R"({"orderDocumentId":"ord-6","orderNumber":"F-6","paidCents":5600},)"
                                         R"({"orderDocumentId":"ord-7","orderNumber":"F-7","paidCents":10300})");

TEST(ShopDayCheckTest, ATableOrAnInvoiceThatDiffersFromTheScreensIsReported)
{
    const QStringList day{QStringLiteral("shown sale F-1 cash $94.00 $6.00 $0.00"),
                          QStringLiteral("shown sale F-6 cash $56.00 $4.00 $0.00"),
                          QStringLiteral("shown sale F-7 cash $103.00 $7.00 $0.00"),
                          QStringLiteral("shown table Mesa_2 $159.00 $159.00 $0.00"),
                          QStringLiteral("shown invoice-issuing ZL-6DB22C71 $94.00"),
                          QStringLiteral("shown invoice-issued ZL-6DB22C71 $94.00"),
                          QStringLiteral("shown invoice-cancelled ZL-6DB22C71")};
    struct Case {
        const char* name;
        QString invoices;
        QString table;
        QStringList shown;
        QString fault;
    };
    const Case cases[] = {
        {"the day as the screens showed it", invoice(kFolio, "cancelled"), table(0, 0, kPaidOnce), day, QString()},
        {"the invoice issued twice under its folio", invoice(kFolio, "cancelled") + u',' + invoice(kFolio, "cancelled"),
         table(0, 0, kPaidOnce), day, QStringLiteral("ZL-6DB22C71: 2 invoices at the service")},
        {"the cancellation never done", invoice(kFolio, "stamped"), table(0, 0, kPaidOnce), day,
         QStringLiteral("ZL-6DB22C71: shown Cancelada, stamped at the service")},
        {"an invoice no screen issued",
         invoice(kFolio, "cancelled") + u',' + invoice("ZL-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "stamped"),
         table(0, 0, kPaidOnce), day, QStringLiteral("ZL-0F1E2D3C: at the service, issued from no screen")},
        {"an invoice for no sale of the day", invoice(kFolio, "cancelled"), table(0, 0, kPaidOnce),
         QStringList(day).replaceInStrings(QStringLiteral("ZL-6DB22C71 $94.00"), QStringLiteral("ZL-6DB22C71 $95.00")),
         QStringLiteral("ZL-6DB22C71: a total of $95.00, which no sale of the day had")},
        {"a guest's part paid twice", invoice(kFolio, "cancelled"),
         table(0, 0, kPaidOnce + QStringLiteral(R"(,{"orderDocumentId":"ord-7","orderNumber":"F-7","paidCents":0})")), day,
         QStringLiteral("Mesa 2: order ord-7 paid it twice")},
        {"a guest's part left unpaid", invoice(kFolio, "cancelled"),
         table(0, 10300, QStringLiteral(R"({"orderDocumentId":"ord-6","orderNumber":"F-6","paidCents":5600})")), day,
         QStringLiteral("Mesa 2: parts of $159.00, $159.00 paid and $0.00 left on the screen; $159.00 ordered, $56.00 paid "
                        "and $103.00 left at the service")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonValue dump =
            parseJson(QStringLiteral(R"({"doubles":{},"unanswered":[],"state":{"invoices":[%1],"tables":[%2]}})")
                          .arg(c.invoices, c.table)
                          .toUtf8());
        QStringList faults = ShopDayCheck::faults(dump, c.shown);
        // The orders of the sales shown are not this check's business.
        faults.removeIf([](const QString& fault) {
            return fault.startsWith(QLatin1String("F-")) || fault.contains(QLatin1String(" orders at the service"));
        });
        const std::string said = faults.join(QLatin1Char('\n')).toStdString();
        if (c.fault.isEmpty())
            EXPECT_EQ(said, "");
        else
            EXPECT_TRUE(faults.contains(c.fault)) << said;
    }
}

}  // namespace
