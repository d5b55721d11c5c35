/*
 * Checks the sheet that edits an order's discount, reason, notes and sale date, from the values it
 * opens with to what it passes to its save action. Most tests record the saved values in `saves`,
 * while one sends them to a real store to see its refusals come back into the sheet. A discount
 * that cannot be read as a number stops in the sheet; limits such as 100% are left to the store.
 * Times are tested under a fixed time zone, because the picker works in local time while the order
 * keeps an instant.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "local/ZeltoOrderDetailsSheet.h"
#include "local/engine/LocalTestSupport.h"
#include "support/ScopedTimeZone.h"
#include "ui/ScreenTestSupport.h"

using namespace LocalTest;
using namespace ScreenTest;

namespace {

ZeltoDate utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return ZeltoDate::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()));
}

// One call of the save action, gathered into a value that a test can compare whole. An absent
// reason and an empty one are different results here.
struct Saved {
    QString notes;
    ZeltoDiscount discount;
    std::optional<ZeltoDate> saleDate;
    std::optional<QString> reason;

    bool operator==(const Saved&) const = default;
};

// Found by GoogleTest through the type's namespace, so that a failed comparison prints the fields;
// -1 stands for no sale date.
void PrintTo(const Saved& saved, std::ostream* out)
{
    *out << "notes=" << saved.notes.toStdString() << " discount=" << int(saved.discount.kind) << ":"
         << saved.discount.value << " date=" << (saved.saleDate ? saved.saleDate->secondsSinceReference : -1)
         << " reason=" << (saved.reason ? saved.reason->toStdString() : "(none)");
}

class ZeltoOrderDetailsSheetTest : public Fixture {
protected:
    // The register's times are this computer's: here, Tijuana's (UTC-8,
    // UTC-7 from 8 March 2026).
    const ScopedTimeZone zone{"America/Tijuana"};
    std::vector<Saved> saves;
    std::unique_ptr<ZeltoOrderDetailsSheet> sheet;

    // Can be called repeatedly in a test, each call replacing the sheet. Without a save action of
    // its own the test gets one that records and accepts; one that throws makes the sheet show a
    // refusal.
    void open(const ZeltoOrder& order, ZeltoOrderDetailsSheet::OnSave onSave = {})
    {
        if (!onSave)
            onSave = [this](const QString& notes, const ZeltoDiscount& discount, const std::optional<ZeltoDate>& date,
                            const std::optional<QString>& reason) { saves.push_back({notes, discount, date, reason}); };
        sheet = std::make_unique<ZeltoOrderDetailsSheet>(order, onSave, nullptr, clock);
        sheet->show();
        drain();
    }

    QComboBox* kind() const { return accessible<QComboBox>(*sheet, QStringLiteral("Descuento")); }
    // The field's accessible name follows the kind of discount, so both names are tried. The
    // pointer should be fetched again after the kind changes rather than kept.
    QLineEdit* value() const
    {
        QLineEdit* fixed = accessible<QLineEdit>(*sheet, QStringLiteral("Importe en MXN"));
        return fixed ? fixed : accessible<QLineEdit>(*sheet, QStringLiteral("Porcentaje"));
    }
    QLineEdit* reason() const { return accessible<QLineEdit>(*sheet, QStringLiteral("Motivo del descuento")); }
    QPlainTextEdit* notes() const { return accessible<QPlainTextEdit>(*sheet, QStringLiteral("Notas")); }
    QCheckBox* usesDate() const { return qobject_cast<QCheckBox*>(button(*sheet, QStringLiteral("Elegir fecha de venta"))); }
    QDateTimeEdit* datePicker() const { return accessible<QDateTimeEdit>(*sheet, QStringLiteral("Fecha de venta")); }
    void save() const
    {
        button(*sheet, QStringLiteral("Guardar"))->click();
        drain();
    }

    ZeltoOrder order(ZeltoDiscount discount = {}, std::optional<QString> discountReason = {}) const
    {
        ZeltoOrder result = ZeltoOrder::started(7, clock);
        result.discount = discount;
        result.discountReason = std::move(discountReason);
        result.notes = QStringLiteral("Sin cebolla");
        return result;
    }
};

TEST_F(ZeltoOrderDetailsSheetTest, OpensWithTheOrdersValues)
{
    struct Case {
        const char* name;
        ZeltoDiscount discount;
        std::optional<QString> reason;
        QString kind;
        QString text;
    };
    // Amounts are held in cents and percentages in hundredths of a percent, so 5'000 opens as
    // "50.00" and 1'250 as "12.50".
    const Case cases[] = {
        {"no discount", ZeltoDiscount::none(), std::nullopt, QStringLiteral("Sin descuento"), QString()},
        {"fixed amount", ZeltoDiscount::fixed(5'000), QStringLiteral("Cliente frecuente"), QStringLiteral("Importe"),
         QStringLiteral("50.00")},
        {"percentage", ZeltoDiscount::percentage(1'250), QStringLiteral("Promoción"), QStringLiteral("Porcentaje"),
         QStringLiteral("12.50")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(order(c.discount, c.reason));
        EXPECT_EQ(kind()->currentText(), c.kind);
        // The value field exists for every kind but is hidden without a discount, so its text can
        // still be read and must be empty.
        EXPECT_EQ(shown(value(), *sheet), c.discount.kind != ZeltoDiscount::Kind::none);
        EXPECT_EQ(value()->text(), c.text);
        EXPECT_EQ(reason()->text(), c.reason.value_or(QString()));
        EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Sin cebolla"));
        EXPECT_FALSE(usesDate()->isChecked());
        EXPECT_FALSE(shown(datePicker(), *sheet));
        // The current time is prepared in the picker, in this computer's time.
        EXPECT_EQ(sheet->saleDate(), ZeltoDate::now(clock));
        // The picker holds local wall time in a QDateTime labelled UTC. Tijuana is at UTC-7 on 14
        // March 2026, so 11:00 here is the instant 18:00 UTC.
        EXPECT_EQ(datePicker()->dateTime(), QDateTime(QDate(2026, 3, 14), QTime(11, 0), QTimeZone::utc()));
    }
}

TEST_F(ZeltoOrderDetailsSheetTest, SavesWhatIsShownAndNothingHidden)
{
    struct Case {
        const char* name;
        int kind;
        QString value;
        QString reason;
        QString notes;
        bool usesDate;
        Saved saved;
    };
    // The kinds are combo box positions: 0 none, 1 fixed amount, 2 percentage. Values lose their
    // outer spaces before they are read, so " 12.05 " gives 1'205 cents and "12." gives 1'200. The
    // reason is trimmed too, and with a discount a blank one is sent as empty text; without a
    // discount none is sent. Notes are passed on untouched.
    const Case cases[] = {
        {"hidden discount texts are not sent", 0, QStringLiteral("50"), QStringLiteral("Motivo"), QStringLiteral("Nota"),
         false, {QStringLiteral("Nota"), ZeltoDiscount::none(), std::nullopt, std::nullopt}},
        {"fixed amount", 1, QStringLiteral(" 12.05 "), QStringLiteral("  Cliente frecuente "), QString(), false,
         {QString(), ZeltoDiscount::fixed(1'205), std::nullopt, QStringLiteral("Cliente frecuente")}},
        {"percentage with one decimal", 2, QStringLiteral("12.5"), QString(), QString(), false,
         {QString(), ZeltoDiscount::percentage(1'250), std::nullopt, QString()}},
        {"percentage ending in a dot", 2, QStringLiteral("12."), QStringLiteral("   "), QString(), false,
         {QString(), ZeltoDiscount::percentage(1'200), std::nullopt, QString()}},
        {"notes keep their spaces", 0, QString(), QString(), QStringLiteral("  Entregar a las 5  "), false,
         {QStringLiteral("  Entregar a las 5  "), ZeltoDiscount::none(), std::nullopt, std::nullopt}},
        {"chosen sale date", 0, QString(), QString(), QString(), true,
         {QString(), ZeltoDiscount::none(), ZeltoDate::now(clock), std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saves.clear();
        open(order());
        // The value and reason are hidden without a discount, so for kind 0 the fixed amount is
        // chosen first, the texts are typed, and the switch back below hides them. That leaves
        // filled but hidden fields, whose contents must not be saved.
        kind()->setCurrentIndex(c.kind == 0 ? 1 : c.kind);
        type(value(), c.value);
        type(reason(), c.reason);
        kind()->setCurrentIndex(c.kind);
        type(notes(), c.notes);
        if (c.usesDate)
            usesDate()->click();
        save();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0], c.saved);
        EXPECT_FALSE(sheet->isVisible());
    }
}

TEST_F(ZeltoOrderDetailsSheetTest, ADiscountThatDoesNotReadIsRefusedBeforeTheStore)
{
    // The refused forms are empty text, a decimal comma, a percent or currency sign, a minus, a
    // third decimal and a ten-digit number. A readable value that is merely too large, such as
    // 100.01, is not among them because the store judges it.
    for (const QString& typed : {QString(), QStringLiteral("12,5"), QStringLiteral("10%"), QStringLiteral("-5"),
                                 QStringLiteral("$10"), QStringLiteral("1.234"), QStringLiteral("1234567890")}) {
        SCOPED_TRACE(typed.toStdString());
        saves.clear();
        open(order());
        kind()->setCurrentIndex(2);
        type(value(), typed);
        save();
        // Nothing recorded shows that the save action was never called, so the message comes from
        // the sheet itself.
        EXPECT_TRUE(saves.empty());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(failureText(*sheet), QStringLiteral("Revisa el valor del descuento."));
    }
}

TEST_F(ZeltoOrderDetailsSheetTest, StoreRefusalKeepsTheSheetOpenAndTheOrderUnchanged)
{
    auto store = openDemo(business());
    store->add(QStringLiteral("cafe"), 2);
    // Lets the store's exceptions pass straight through to the sheet, which has to turn them into
    // its message and stay open.
    auto throughStore = [&](const QString& notes, const ZeltoDiscount& discount, const std::optional<ZeltoDate>& date,
                            const std::optional<QString>& reason) { store->editOrder(notes, discount, date, reason); };
    // A copy, not a reference, so the later comparisons are with the order as it was before any
    // attempt.
    const ZeltoOrder before = store->state().order;
    open(before, throughStore);
    kind()->setCurrentIndex(2);
    // Two decimals are readable, so this gets past the sheet as 10'001, one step above the 10'000
    // that stands for 100%.
    type(value(), QStringLiteral("100.01"));
    type(reason(), QStringLiteral("Cortesía"));
    save();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(failureText(*sheet), QStringLiteral("El descuento debe estar entre 0 y 100%."));
    EXPECT_EQ(store->state().order, before);
    EXPECT_EQ(value()->text(), QStringLiteral("100.01"));
    EXPECT_EQ(reason()->text(), QStringLiteral("Cortesía"));

    // The notes are now too long at 2'001 characters, and the percentage is brought back to 100 so
    // that it cannot be the cause of the second refusal.
    type(notes(), QString(2'001, u'n'));
    type(value(), QStringLiteral("100"));
    save();
    EXPECT_EQ(failureText(*sheet), QStringLiteral("Revisa la fecha y la longitud de las notas y del motivo del descuento."));
    EXPECT_EQ(store->state().order, before);

    type(notes(), QStringLiteral(" Para llevar "));
    type(reason(), QStringLiteral("   "));
    save();
    EXPECT_FALSE(sheet->isVisible());
    // Exactly 100% is accepted. The blank reason ends up as no reason at all in the order, while
    // the notes keep their outer spaces.
    EXPECT_EQ(store->state().order.discount, ZeltoDiscount::percentage(10'000));
    EXPECT_EQ(store->state().order.discountReason, std::nullopt);
    EXPECT_EQ(store->state().order.notes, QStringLiteral(" Para llevar "));
}

TEST_F(ZeltoOrderDetailsSheetTest, SaleDateIsEditedInThisComputersTime)
{
    // 05:30 UTC on the 15th is 22:30 on the 14th in Tijuana.
    ZeltoOrder dated = order();
    // The 42 seconds are there to be lost if the sheet rebuilt the date from the hour and minute.
    dated.saleDate = utc(2026, 3, 15, 5, 30, 42);
    open(dated);
    // An order that already has a sale date opens with the box ticked and the picker showing,
    // unlike the undated orders above.
    ASSERT_TRUE(usesDate()->isChecked());
    ASSERT_TRUE(shown(datePicker(), *sheet));
    EXPECT_EQ(datePicker()->dateTime().date(), QDate(2026, 3, 14));
    EXPECT_EQ(datePicker()->dateTime().time().hour(), 22);
    EXPECT_EQ(datePicker()->dateTime().time().minute(), 30);

    // Unchanged, the stored date goes back whole, seconds included.
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].saleDate, utc(2026, 3, 15, 5, 30, 42));

    // 10:15 on the 2nd of March in Tijuana, before its summer time, is 18:15
    // UTC.
    saves.clear();
    open(dated);
    // Labelled UTC but meant as wall time, the form the picker works in. The sheet must apply the
    // offset of the chosen day, UTC-8, and not the UTC-7 of the date it opened with, which would
    // give 17:15.
    datePicker()->setDateTime(QDateTime(QDate(2026, 3, 2), QTime(10, 15), QTimeZone::utc()));
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].saleDate, utc(2026, 3, 2, 18, 15));

    // Turning the choice off clears a date chosen before, and hides it.
    saves.clear();
    open(dated);
    // The sheet opened ticked because the order is dated, so this click clears the box.
    usesDate()->click();
    EXPECT_FALSE(shown(datePicker(), *sheet));
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].saleDate, std::nullopt);
}

}  // namespace
