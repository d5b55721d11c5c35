/*
 * Checks the title, colour and click of the shift badge in each status, and the order of the
 * widgets in the status toolbar's row.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "ui/ZeltoBranchClock.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoRegisterStatusToolbar.h"

namespace {

TEST(ZeltoRegisterShiftBadge, EachStatusHasItsTitleAndColourAndAlwaysLeadsToTheCash)
{
    struct Case {
        ZeltoRegisterShiftStatus status;
        QString title;
        // Empty: the dimmed text colour.
        QColor color;
    };
    const Case cases[] = {
        {ZeltoRegisterShiftStatus::loading, QStringLiteral("Consultando turno\u2026"), {}},
        {ZeltoRegisterShiftStatus::open, QStringLiteral("Turno abierto"), QColor(0x34, 0xc7, 0x59)},
        {ZeltoRegisterShiftStatus::review, QStringLiteral("Turno en revisión"), {}},
        {ZeltoRegisterShiftStatus::closed, QStringLiteral("Sin turno abierto"), {}},
        {ZeltoRegisterShiftStatus::unavailable, QStringLiteral("Turno sin confirmar"), QColor(0xff, 0x95, 0x00)},
    };
    ZeltoRegisterShiftBadge badge;
    badge.show();
    QSignalSpy clicked(&badge, &QAbstractButton::clicked);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        badge.setStatus(c.status);
        EXPECT_EQ(badge.text(), c.title);
        EXPECT_EQ(badge.toolTip(), QStringLiteral("Abrir Caja"));
        // An invalid colour in the table stands for the placeholder text colour, read from the
        // badge's own palette so that the test holds under any theme.
        EXPECT_EQ(badge.statusColor(),
                  c.color.isValid() ? c.color : badge.palette().color(QPalette::PlaceholderText));
        badge.click();
    }
    // One click per case. A disabled button ignores click(), so the total also shows that the
    // badge stayed enabled in all five statuses.
    EXPECT_EQ(clicked.count(), 5);
}

TEST(ZeltoRegisterStatusToolbar, PrinterThenStatusThenClock)
{
    FakeClock clock;
    auto* printer = new QLabel(QStringLiteral("impresora"));
    auto* status = new QLabel(QStringLiteral("estado"));
    // The labels become the toolbar's children through its layout, so the test does not delete
    // them.
    ZeltoRegisterStatusToolbar toolbar(printer, status, clock, std::nullopt, std::nullopt);
    auto* row = toolbar.layout();
    // Stops the test here on a shorter row, where itemAt() would return null and be dereferenced
    // below.
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(row->itemAt(0)->widget(), printer);
    EXPECT_EQ(row->itemAt(1)->widget(), status);
    EXPECT_EQ(row->itemAt(2)->widget(), &toolbar.clock());

    // A null printer or status takes no place in the row, which leaves the clock alone; its
    // tooltip names the time zone passed in.
    ZeltoRegisterStatusToolbar noPrinter(nullptr, nullptr, clock, QStringLiteral("Asia/Tokyo"), std::nullopt);
    ASSERT_EQ(noPrinter.layout()->count(), 1);
    EXPECT_EQ(noPrinter.clock().toolTip(), QStringLiteral("Hora local · Asia/Tokyo"));
}

}  // namespace
