/*
 * Tests the sheet that edits one sale line by driving its widgets, found by object name, and
 * comparing what reaches its actions. EditorTest::open shows a sheet whose full line edits land in
 * edits and whose quantity-only changes land in quantities; a test then types, clicks apply and
 * reads those records and the failure line. The records belong to the fixture and pile up across
 * sheets, so a test that opens several clears them in between. The clock starts at 18:00 UTC and
 * the sheet works in Mexico City time, which makes the appointment times predictable.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "connected/sale/screen/ZeltoConnectedLineEditor.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"

namespace {

using namespace std::chrono_literals;

const QString kQuantity = QString::fromUtf8(ZeltoConnectedLineEditor::kQuantityRefused);
const QString kPrice = QString::fromUtf8(ZeltoConnectedLineEditor::kPriceRefused);

// One call of the line edit action. Comparing whole values means that an unexpected staff member
// or appointment fails a test too, not just a wrong quantity or price.
struct Edit {
    QString id;
    int64_t quantity = 0;
    int64_t price = 0;
    std::optional<QString> staff;
    std::optional<ZeltoDate> appointment;
    bool operator==(const Edit&) const = default;
};

// Starts at quantity 2 and 2550 cents, which the price field shows as 25.50. Without a price, the
// sheet has no price field.
ZeltoConnectedSaleLine article(std::optional<int64_t> price = 2550)
{
    ZeltoConnectedSaleLine line;
    line.id = QStringLiteral("p-1");
    line.name = QStringLiteral("Café americano");
    line.quantity = 2;
    line.unitPriceCents = price;
    return line;
}

// An article turned into a service. It has a price, so its changes go through the line edit, which
// carries the staff member and the appointment.
ZeltoConnectedSaleLine service(std::optional<QString> staff = std::nullopt)
{
    ZeltoConnectedSaleLine line = article(30000);
    line.id = QStringLiteral("s-1");
    line.name = QStringLiteral("Corte de cabello");
    line.quantity = 1;
    line.isService = true;
    line.serviceStaffID = std::move(staff);
    return line;
}

// Null when no child has that name and type; the price test uses this to check that the field is
// absent.
template <typename T>
T* child(const QWidget& sheet, const char* name)
{
    return sheet.findChild<T*>(QString::fromLatin1(name));
}

// isHidden() looks at the label's own state, so the answer also holds after a successful apply has
// closed the sheet. isVisible() would be false for every child by then.
QString shownFailure(const QWidget& sheet)
{
    const auto* line = child<QLabel>(sheet, "zelto-connected-line-error");
    return line->isHidden() ? QString() : line->text();
}

struct EditorTest : ::testing::Test {
    FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc())};
    std::vector<Edit> edits;
    std::vector<std::pair<QString, int64_t>> quantities;
    // When set, the line edit action throws this message after recording the call.
    std::optional<QString> refuseWith;

    // With canEditLine false the edit action stays empty, and the sheet can then change only the
    // quantity, through the other action. An empty staff loader means that there is no list to
    // fetch.
    std::unique_ptr<ZeltoConnectedLineEditor> open(const ZeltoConnectedSaleLine& line, bool canEditLine = true,
                                                   ZeltoConnectedLineEditor::LoadStaff staff = {})
    {
        ZeltoConnectedLineEditor::EditLine edit;
        if (canEditLine)
            edit = [this](const QString& id, int64_t quantity, int64_t price, const std::optional<QString>& staffID,
                          const std::optional<ZeltoDate>& appointment) {
                // Recorded before the refusal is thrown, so edits counts attempts and not just
                // accepted changes.
                edits.push_back({id, quantity, price, staffID, appointment});
                if (refuseWith)
                    throw ZeltoError::invalid(*refuseWith);
            };
        auto sheet = std::make_unique<ZeltoConnectedLineEditor>(
            line, edit, [this](const QString& id, int64_t quantity) { quantities.emplace_back(id, quantity); },
            std::move(staff), QTimeZone("America/Mexico_City"), std::nullopt, nullptr, clock);
        sheet->show();
        return sheet;
    }
};

// Accepts whole numbers from 1 to 9999, with an optional plus sign and surrounding spaces.
// Anything else is refused and not repaired: "1,000" becomes neither 1000 nor 1.
TEST_F(EditorTest, ReadsTheTypedQuantityStrictly)
{
    struct Case {
        const char* name;
        QString typed;
        std::optional<int64_t> quantity;  // nothing: refused
    };
    const Case cases[] = {
        {"surrounding spaces", QStringLiteral(" 12 \n"), 12},
        {"leading plus", QStringLiteral("+3"), 3},
        {"largest", QStringLiteral("9999"), 9999},
        {"one", QStringLiteral("1"), 1},
        {"decimal", QStringLiteral("1.5"), std::nullopt},
        {"grouped", QStringLiteral("1,000"), std::nullopt},
        {"zero", QStringLiteral("0"), std::nullopt},
        {"negative", QStringLiteral("-2"), std::nullopt},
        {"too many", QStringLiteral("10000"), std::nullopt},
        {"beyond 64 bits", QStringLiteral("99999999999999999999"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"inner space", QStringLiteral("1 2"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // edits outlives each sheet, so without this the size check would count the earlier cases
        // as well.
        edits.clear();
        auto sheet = open(article());
        child<QLineEdit>(*sheet, "zelto-connected-line-quantity")->setText(c.typed);
        child<QPushButton>(*sheet, "zelto-connected-line-apply")->click();
        if (c.quantity) {
            ASSERT_EQ(edits.size(), 1u);
            // Only the quantity was typed, yet the untouched price of 2550 travels with it,
            // because the action takes the whole line.
            EXPECT_EQ(edits[0], (Edit{QStringLiteral("p-1"), *c.quantity, 2550, std::nullopt, std::nullopt}));
            EXPECT_FALSE(sheet->isVisible());
        } else {
            // A refused value must not reach the action, and the text stays as typed so that the
            // person can correct it.
            EXPECT_TRUE(edits.empty());
            EXPECT_EQ(shownFailure(*sheet), kQuantity);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(child<QLineEdit>(*sheet, "zelto-connected-line-quantity")->text(), c.typed);
        }
    }
}

// Prices are read as exact cents: "12.3" is 12 whole and 30 cents, so 1230 is sent, while "12.345"
// is refused and not rounded. Where the price cannot be changed, the field does not exist and
// apply falls back to the quantity action.
TEST_F(EditorTest, ChangesThePriceOnlyWhereItCanAndReadsItExactly)
{
    struct Case {
        const char* name;
        std::optional<int64_t> linePrice;
        bool canEditLine;
        QString typedPrice;  // empty: the field is not touched
        bool priceShown;
        // Nothing here has two meanings, told apart by failure: an empty failure expects the
        // quantity action, any other text expects no call at all.
        std::optional<int64_t> sentPrice;  // through the line edit
        QString failure;
    };
    const Case cases[] = {
        {"prefilled price kept", 2550, true, QString(), true, 2550, QString()},
        {"one decimal", 2550, true, QStringLiteral("12.3"), true, 1230, QString()},
        {"three decimals", 2550, true, QStringLiteral("12.345"), true, std::nullopt, kPrice},
        {"ten whole digits", 2550, true, QStringLiteral("1234567890"), true, std::nullopt, kPrice},
        {"no price on the line", std::nullopt, true, QString(), false, std::nullopt, QString()},
        {"owner cannot change prices", 2550, false, QString(), false, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edits.clear();
        quantities.clear();
        auto sheet = open(article(c.linePrice), c.canEditLine);
        auto* price = child<QLineEdit>(*sheet, "zelto-connected-line-price");
        // Checked with ASSERT because the lines below use the pointer; a null one is expected in
        // the last two cases.
        ASSERT_EQ(price != nullptr, c.priceShown);
        if (price) {
            EXPECT_EQ(price->text(), QStringLiteral("25.50"));
        }
        if (!c.typedPrice.isEmpty())
            price->setText(c.typedPrice);
        child<QPushButton>(*sheet, "zelto-connected-line-apply")->click();
        EXPECT_EQ(shownFailure(*sheet), c.failure);
        if (c.sentPrice) {
            ASSERT_EQ(edits.size(), 1u);
            EXPECT_EQ(edits[0].price, *c.sentPrice);
        } else if (c.failure.isEmpty()) {
            // Only the quantity can change: it goes through the quantity action.
            EXPECT_TRUE(edits.empty());
            EXPECT_EQ(quantities, (std::vector<std::pair<QString, int64_t>>{{QStringLiteral("p-1"), 2}}));
        } else {
            EXPECT_TRUE(edits.empty());
            EXPECT_TRUE(quantities.empty());
        }
    }
}

// The action's message appears in the sheet and also goes out through the failed signal. The sheet
// stays open with the typed 4, so nothing has to be entered again.
TEST_F(EditorTest, ARefusedChangeStaysOpenWithTheModelsMessage)
{
    refuseWith = QStringLiteral("Revisa el responsable y la cita del servicio.");
    auto sheet = open(article());
    QString reported;
    QObject::connect(sheet.get(), &ZeltoConnectedLineEditor::failed, [&](const QString& text) { reported = text; });
    child<QLineEdit>(*sheet, "zelto-connected-line-quantity")->setText(QStringLiteral("4"));
    child<QPushButton>(*sheet, "zelto-connected-line-apply")->click();
    EXPECT_EQ(shownFailure(*sheet), *refuseWith);
    EXPECT_EQ(reported, *refuseWith);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(child<QLineEdit>(*sheet, "zelto-connected-line-quantity")->text(), QStringLiteral("4"));
}

// The line's responsible, u-9, is not among the loaded staff. It has to keep its own entry and
// stay selected, or applying an unrelated change would silently reassign the service.
TEST_F(EditorTest, OffersTheLoadedStaffAndKeepsACurrentResponsibleMissingFromIt)
{
    int loads = 0;
    auto sheet = open(service(QStringLiteral("u-9")), true, [&]() -> QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> {
        ++loads;
        // Holds the answer back until the test advances the clock, so the picker can be checked
        // before the list arrives.
        co_await clock.sleep(1s);
        co_return std::vector<ZeltoConnectedServiceStaff>{{QStringLiteral("u-1"), QStringLiteral("Ana")},
                                                          {QStringLiteral("u-2"), QStringLiteral("Luis")}};
    });
    auto* picker = child<QComboBox>(*sheet, "zelto-connected-line-staff");
    // Before the answer: the unassigned entry and the current responsible. The two loaded names
    // then make four.
    EXPECT_EQ(picker->count(), 2);
    clock.advance(1s);
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Sin asignar"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("Responsable actual"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("Ana"));
    EXPECT_EQ(picker->currentIndex(), 1);
    child<QPushButton>(*sheet, "zelto-connected-line-apply")->click();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].staff, QStringLiteral("u-9"));

    edits.clear();
    auto again = open(service(QStringLiteral("u-9")));
    auto* choices = child<QComboBox>(*again, "zelto-connected-line-staff");
    // Qt emits activated for a person's choice and not for setCurrentIndex(), so the test emits it
    // to pick the unassigned entry.
    choices->activated(0);
    child<QPushButton>(*again, "zelto-connected-line-apply")->click();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].staff, std::nullopt);
}

// Staff names are optional for applying: the failure has its own label beside the picker, the
// unassigned entry is still there, and the general error line stays empty.
TEST_F(EditorTest, AFailedStaffLoadIsShownAndApplyingStillWorks)
{
    auto sheet = open(service(), true, []() -> QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> {
        throw ZeltoConnectedError::scopeChanged();
        // Not reached, but it makes the lambda a coroutine, so the error is kept in the task and
        // surfaces when the sheet awaits it, not at the call itself.
        co_return std::vector<ZeltoConnectedServiceStaff>{};
    });
    const auto* failure = child<QLabel>(*sheet, "zelto-connected-line-staff-failure");
    EXPECT_FALSE(failure->isHidden());
    EXPECT_EQ(failure->text(), QStringLiteral("Cambió el espacio de trabajo. Actualiza la consulta."));
    EXPECT_EQ(child<QComboBox>(*sheet, "zelto-connected-line-staff")->count(), 1);
    child<QPushButton>(*sheet, "zelto-connected-line-apply")->click();
    EXPECT_EQ(edits.size(), 1u);
    EXPECT_TRUE(shownFailure(*sheet).isEmpty());
}

// The picker shows the branch's local time, while the applied appointment is the matching UTC
// moment. Three sheets cover an untouched picker, a typed time and an appointment switched on and
// off again.
TEST_F(EditorTest, TheAppointmentIsTypedInTheBranchsWallTime)
{
    auto sheet = open(service());
    auto* schedules = child<QCheckBox>(*sheet, "zelto-connected-line-schedules");
    auto* picker = child<QDateTimeEdit>(*sheet, "zelto-connected-line-appointment");
    EXPECT_FALSE(picker->isVisible());
    // On without touching the picker: the moment it was turned on.
    schedules->click();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(sheet->appointmentInput(), clock.now());
    // 18:00 UTC is noon in Mexico City.
    EXPECT_EQ(picker->dateTime().time(), QTime(12, 0));
    child<QPushButton>(*sheet, "zelto-connected-line-apply")->click();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].appointment, ZeltoDate::fromDateTime(clock.now()));

    edits.clear();
    auto typed = open(service());
    child<QCheckBox>(*typed, "zelto-connected-line-schedules")->click();
    // The value is built as UTC, but its digits count as Mexico City time: 10:30 there is six
    // hours behind, so 16:30 UTC is expected below.
    child<QDateTimeEdit>(*typed, "zelto-connected-line-appointment")
        ->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(10, 30), Qt::UTC));
    child<QPushButton>(*typed, "zelto-connected-line-apply")->click();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].appointment, ZeltoDate::fromDateTime(QDateTime(QDate(2026, 3, 20), QTime(16, 30), QTimeZone::utc())));

    edits.clear();
    auto cleared = open(service());
    auto* toggle = child<QCheckBox>(*cleared, "zelto-connected-line-schedules");
    toggle->click();
    // The second click switches the appointment off again, and the moment taken by the first click
    // must not be sent.
    toggle->click();
    child<QPushButton>(*cleared, "zelto-connected-line-apply")->click();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].appointment, std::nullopt);
}

}  // namespace
