/*
 * Walks the guided tour through its three steps and runs the practice sale in the second one. The
 * fixture shows a tour whose two callbacks merely count, so a test can tell opening the library
 * from leaving the tour. Both tour tests are tables in which each row continues from the state
 * left by the row before, so the order of rows is part of the test. The last test calls the
 * practice model directly, to check its rules without the disabled buttons that would otherwise
 * stand in the way.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "domain/ZeltoMoney.h"
#include "support/guide/GuideTestSupport.h"
#include "support/guide/ZeltoGuideTour.h"

using GuideTest::named;
using GuideTest::press;
using GuideTest::shows;
using GuideTest::text;

namespace {

class TourTest : public ::testing::Test {
protected:
    int libraries = 0;
    int finishes = 0;
    std::unique_ptr<ZeltoGuideTour> tour;

    void SetUp() override
    {
        tour = std::make_unique<ZeltoGuideTour>([this] { ++libraries; }, [this] { ++finishes; });
        tour->resize(870, 534);
        tour->show();
        GuideTest::drain();
    }
    // Finds the button that leads onward: "next" on the first two steps, "open library" on the
    // last, null if neither exists. It searches on each call, so a step change cannot leave a test
    // holding a stale button.
    QPushButton* forward() const
    {
        if (auto* next = named<QPushButton>(*tour, QStringLiteral("zelto-guide-next")))
            return next;
        return named<QPushButton>(*tour, QStringLiteral("zelto-guide-open-library"));
    }
};

TEST_F(TourTest, StepsMoveForwardAndBack)
{
    struct Case {
        const char* name;
        // Name of the button that leads into this row; null for the first, which checks the tour
        // as it opens.
        const char* press;
        QString progress;
        QString title;
        bool back;
        QString forwardLabel;
        QString forwardID;
    };
    // The rows go through steps 1, 2, 3 and back to 2. Reordering them or adding one changes the
    // starting step of all that follow.
    const Case cases[] = {
        {"first step", nullptr, QStringLiteral("Paso 1 de 3"), QStringLiteral("Tu mostrador en Zelto"), false,
         QStringLiteral("Empezar"), QStringLiteral("zelto-guide-next")},
        {"Empezar", "zelto-guide-next", QStringLiteral("Paso 2 de 3"), QStringLiteral("Practica tu primera venta"),
         true, QStringLiteral("Siguiente"), QStringLiteral("zelto-guide-next")},
        {"Siguiente", "zelto-guide-next", QStringLiteral("Paso 3 de 3"), QStringLiteral("Sigue a tu ritmo"), true,
         QStringLiteral("Abrir guía completa"), QStringLiteral("zelto-guide-open-library")},
        {"Atrás", "zelto-guide-back", QStringLiteral("Paso 2 de 3"), QStringLiteral("Practica tu primera venta"), true,
         QStringLiteral("Siguiente"), QStringLiteral("zelto-guide-next")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.press) {
            ASSERT_TRUE(press(*tour, QString::fromLatin1(c.press)));
        }
        EXPECT_EQ(text(*tour, QStringLiteral("zelto-guide-tour-progress")), c.progress);
        EXPECT_EQ(text(*tour, QStringLiteral("zelto-guide-tour-title")), c.title);
        EXPECT_EQ(shows(*tour, QStringLiteral("zelto-guide-back")), c.back);
        ASSERT_NE(forward(), nullptr);
        EXPECT_EQ(forward()->text(), c.forwardLabel);
        EXPECT_EQ(forward()->objectName(), c.forwardID);
        EXPECT_TRUE(forward()->isEnabled());
    }
    // Both counters start at zero and only grow, so a zero sum proves that moving between steps
    // called neither callback.
    EXPECT_EQ(libraries + finishes, 0);
    // The table ended on step 2, so one press is enough to reach the library button.
    ASSERT_TRUE(press(*tour, QStringLiteral("zelto-guide-next")));
    ASSERT_TRUE(press(*tour, QStringLiteral("zelto-guide-open-library")));
    EXPECT_EQ(libraries, 1);
    // The callback here just counts and leaves the tour in place, so it can still be skipped;
    // skipping must not count as opening the library again.
    ASSERT_TRUE(press(*tour, QStringLiteral("zelto-guide-skip")));
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(libraries, 1);
}

TEST_F(TourTest, PracticeSaleRunsOnItsOwnState)
{
    ASSERT_TRUE(press(*tour, QStringLiteral("zelto-guide-next")));
    EXPECT_TRUE(shows(*tour, QStringLiteral("zelto-guide-practice-empty")));
    EXPECT_EQ(text(*tour, QStringLiteral("zelto-guide-practice-price")), ZeltoMoney::formatted(4500));

    struct Case {
        const char* name;
        const char* press;
        // Presses made before the row is checked, added to the quantity left by the row before.
        int times;
        int64_t quantity;
        bool completed;
        ZeltoGuidePractice::Tender tender;
        bool canAdd;
        // The widget that must be visible in this state: the empty note, the checkout button or
        // the completed sale.
        const char* shown;
    };
    using T = ZeltoGuidePractice::Tender;
    // One press and then eight give 9, the limit, where the add button turns off; another press
    // leaves 9. The card choice and the quantity survive checkout, and the reset brings back 0,
    // cash and an enabled add button.
    const Case cases[] = {
        {"one Agregar", "zelto-guide-practice-add", 1, 1, false, T::cash, true, "zelto-guide-practice-checkout"},
        {"nine Agregar", "zelto-guide-practice-add", 8, 9, false, T::cash, false, "zelto-guide-practice-checkout"},
        {"a tenth changes nothing", "zelto-guide-practice-add", 1, 9, false, T::cash, false,
         "zelto-guide-practice-checkout"},
        {"Tarjeta", "zelto-guide-practice-tender-card", 1, 9, false, T::card, false, "zelto-guide-practice-checkout"},
        {"registered", "zelto-guide-practice-checkout", 1, 9, true, T::card, false, "zelto-guide-practice-complete"},
        {"Repetir ejercicio", "zelto-guide-practice-reset", 1, 0, false, T::cash, true, "zelto-guide-practice-empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result of press is not checked, because the row for a tenth item presses a button
        // that is already disabled.
        for (int i = 0; i < c.times; ++i)
            press(*tour, QString::fromLatin1(c.press));
        const ZeltoGuidePractice& practice = tour->state().practice;
        EXPECT_EQ(practice.quantity, c.quantity);
        EXPECT_EQ(practice.completed, c.completed);
        EXPECT_EQ(practice.tender, c.tender);
        EXPECT_EQ(named<QPushButton>(*tour, QStringLiteral("zelto-guide-practice-add"))->isEnabled(), c.canAdd);
        EXPECT_TRUE(shows(*tour, QString::fromLatin1(c.shown)));
        // Quantity and total have different widgets before and after checkout. With nine items the
        // completed total is 9 × 4500 = 40500 cents. The reset row fits neither branch, as an
        // empty sale has no amounts to compare.
        if (c.completed) {
            EXPECT_EQ(text(*tour, QStringLiteral("zelto-guide-practice-method")), QStringLiteral("Tarjeta"));
            EXPECT_EQ(text(*tour, QStringLiteral("zelto-guide-practice-completed-total")),
                      ZeltoMoney::formatted(9 * 4500));
        } else if (c.quantity > 0) {
            EXPECT_EQ(text(*tour, QStringLiteral("zelto-guide-practice-quantity")),
                      QStringLiteral("×") + QString::number(c.quantity));
            EXPECT_EQ(text(*tour, QStringLiteral("zelto-guide-practice-total")),
                      ZeltoMoney::formatted(c.quantity * 4500));
        }
    }
    // Moving between steps keeps the practice.
    press(*tour, QStringLiteral("zelto-guide-practice-add"));
    ASSERT_TRUE(press(*tour, QStringLiteral("zelto-guide-next")));
    ASSERT_TRUE(press(*tour, QStringLiteral("zelto-guide-back")));
    // The reset left 0 and one item was added, so 1 shows that the sale outlived the trip to step
    // 3 and back.
    EXPECT_EQ(tour->state().practice.quantity, 1);
}

TEST(ZeltoGuidePracticeTest, IgnoresWhatItsConditionsForbid)
{
    ZeltoGuidePractice practice;
    practice.checkout();
    // Checkout without items must change nothing, so the whole value is compared with a new one
    // and not just its completed flag.
    EXPECT_EQ(practice, ZeltoGuidePractice{});
    practice.addItem();
    practice.checkout();
    // An item added after checkout is ignored: the quantity stays 1 and the total 1 × 4500.
    practice.addItem();
    EXPECT_EQ(practice.quantity, 1);
    EXPECT_TRUE(practice.completed);
    EXPECT_EQ(practice.totalCents(), 4500);
}

}  // namespace
