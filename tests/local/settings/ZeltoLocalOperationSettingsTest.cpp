/*
 * Exercises the operation settings pane in its sales and receipt-only forms, on demonstration and
 * free local registers. Each test opens a register, builds the pane on it, edits controls found by
 * object name and compares the widgets with the pane's model and the stored settings. Edits gather
 * in the model first and reach the register when the save button is pressed, so the tests look at
 * both sides of that step.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/settings/ZeltoLocalOperationSettingsModel.h"
#include "local/settings/ZeltoLocalOperationSettings.h"
#include "ui/ScreenTestSupport.h"

namespace {

using namespace ScreenTest;

class ZeltoLocalOperationSettingsTest : public LocalTest::Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoLocalOperationSettings> pane;

    // May be called repeatedly in one test. The old pane must go before the assignment to store
    // destroys the register it was built on.
    void openPane(std::unique_ptr<ZeltoDemoRegister> opened, bool receiptOnly)
    {
        pane.reset();
        store = std::move(opened);
        pane = std::make_unique<ZeltoLocalOperationSettings>(*store, receiptOnly);
        pane->resize(640, 900);
        pane->show();
        drain();
    }

    void TearDown() override
    {
        pane.reset();
        drain();
    }

    // Records a failure naming the missing control. It uses EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    template <class T = QWidget>
    T* control(const char* name) const
    {
        T* found = named<T>(*pane, QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // An absent control counts as not shown, so a false result covers both a hidden control and
    // one that was not created.
    bool shows(const char* name) const
    {
        QWidget* found = named<QWidget>(*pane, QString::fromLatin1(name));
        return found && found->isVisibleTo(pane.get());
    }

    // Types into a field and leaves it, as moving to the next field does.
    void enter(const char* name, const QString& text)
    {
        auto* field = control<QLineEdit>(name);
        type(field, text);
        // Emitted by hand because the signal normally comes from Return or from losing focus, and
        // neither happens here.
        Q_EMIT field->editingFinished();
        drain();
    }
};

TEST_F(ZeltoLocalOperationSettingsTest, EachVariantAndModeShowsItsOwnControls)
{
    // A null card or placeholder means that the row skips that check.
    struct Case {
        const char* name;
        bool freeLocal;
        bool receiptOnly;
        const char* paneName;
        const char* card;
        bool demonstrationControls;
        const char* placeholder;
    };
    const Case cases[] = {
        {"sales, demonstration", false, false, "zelto-local-operation-settings", "Tarjeta", true, nullptr},
        {"sales, free local", true, false, "zelto-local-operation-settings", "Tarjeta externa", false, nullptr},
        {"receipt, demonstration", false, true, "zelto-local-receipt-settings", nullptr, false, "Quembino Zelto"},
        {"receipt, free local", true, true, "zelto-local-receipt-settings", nullptr, false, "Papelería Robles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The receipt flag becomes 0 or 1 in the file name, giving f-0, f-1, d-0 and d-1, so no
        // row opens another's database.
        openPane(c.freeLocal ? openFree(business(true), QStringLiteral("f-%1.sqlite3").arg(c.receiptOnly))
                             : openDemo(business(), QStringLiteral("d-%1.sqlite3").arg(c.receiptOnly)),
                 c.receiptOnly);
        EXPECT_EQ(pane->objectName(), QString::fromLatin1(c.paneName));
        if (c.card) {
            EXPECT_EQ(control<QCheckBox>("zelto-local-settings-card")->text(), QString::fromUtf8(c.card));
        }
        EXPECT_EQ(shows("zelto-local-settings-quote-validity"), c.demonstrationControls);
        EXPECT_EQ(shows("zelto-local-settings-discount-enabled"), c.demonstrationControls);
        if (c.placeholder) {
            EXPECT_EQ(control<QLineEdit>("zelto-local-receipt-business-name")->placeholderText(),
                      QString::fromUtf8(c.placeholder));
        }
        EXPECT_EQ(shows("zelto-local-receipt-note"), c.receiptOnly && c.freeLocal);
        // Both forms name their controls alike after the prefix, such as
        // "zelto-local-receipt-save".
        const char* prefix = c.receiptOnly ? "zelto-local-receipt-" : "zelto-local-settings-";
        EXPECT_FALSE(control<QPushButton>((std::string(prefix) + "save").c_str())->isEnabled());
        EXPECT_FALSE(shows((std::string(prefix) + "admin-note").c_str()));
    }
}

TEST_F(ZeltoLocalOperationSettingsTest, DemonstrationControlsEditTheirFieldsAndRefuseWhatIsOutOfRange)
{
    openPane(openDemo(business()), false);
    auto* save = control<QPushButton>("zelto-local-settings-save");
    // Off and on again is no change.
    control<QCheckBox>("zelto-local-settings-cash")->click();
    // The button follows the difference from the stored settings, not whether something was
    // touched.
    EXPECT_TRUE(save->isEnabled());
    control<QCheckBox>("zelto-local-settings-cash")->click();
    EXPECT_FALSE(save->isEnabled());

    // The validity shows 15 while none is set.
    EXPECT_EQ(control<QLineEdit>("zelto-local-settings-quote-validity")->text(), QStringLiteral("15"));
    EXPECT_FALSE(shows("zelto-local-settings-discount-maximum"));
    control<QCheckBox>("zelto-local-settings-discount-enabled")->click();
    drain();
    ASSERT_TRUE(shows("zelto-local-settings-discount-maximum"));
    EXPECT_EQ(control<QLineEdit>("zelto-local-settings-discount-maximum")->text(), QStringLiteral("50%"));
    EXPECT_EQ(control<QLineEdit>("zelto-local-settings-discount-limit-ventas")->text(), QStringLiteral("5%"));

    struct Case {
        const char* entry;
        int64_t maximum;
        const char* shown;
    };
    // Percentages are held in hundredths of a percent, so 50% is 5'000. The rows share one pane
    // and their order matters: "150 %" is out of range and leaves the initial 5'000, "0.005 %" is
    // half a unit and rounds up to 1, and "diez" is not a number and leaves the 10'000 of the row
    // before.
    const Case cases[] = {
        {"150 %", 5'000, "50%"},
        {"0.005 %", 1, "0.01%"},
        {"100 %", 10'000, "100%"},
        {"diez", 10'000, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        enter("zelto-local-settings-discount-maximum", QString::fromUtf8(c.entry));
        EXPECT_EQ(pane->model().state().policy.maximum, c.maximum);
        EXPECT_EQ(control<QLineEdit>("zelto-local-settings-discount-maximum")->text(), QString::fromUtf8(c.shown));
    }
    // The percent sign is optional: 2.5 becomes 250.
    enter("zelto-local-settings-discount-limit-staff", QStringLiteral("2.5"));
    EXPECT_EQ(pane->model().state().policy.limits.at(QStringLiteral("staff")), 250);

    // Unlike the discount maximum, an out-of-range validity stays in the field and is refused on
    // saving.
    enter("zelto-local-settings-quote-validity", QStringLiteral("400"));
    save->click();
    drain();
    EXPECT_TRUE(shows("zelto-local-settings-failure"));
    EXPECT_EQ(control<QLabel>("zelto-local-settings-failure")->text(),
              QStringLiteral("La vigencia de cotizaciones debe estar entre 1 y 365 días."));
    EXPECT_EQ(control<QLineEdit>("zelto-local-settings-quote-validity")->text(), QStringLiteral("400"));
    // The refusal stores nothing, not even the valid discount edits made earlier.
    EXPECT_EQ(store->state().localOperationPreferences, std::nullopt);

    enter("zelto-local-settings-quote-validity", QStringLiteral("30"));
    save->click();
    drain();
    EXPECT_FALSE(shows("zelto-local-settings-failure"));
    EXPECT_TRUE(shows("zelto-local-settings-saved"));
    EXPECT_EQ(store->localSettings().demoQuoteValidityDays, 30);
    // The discount was not entered again, so this shows that the draft survived the refused save.
    EXPECT_EQ(store->localSettings().demoDiscountPolicy->maximum, 10'000);
}

TEST_F(ZeltoLocalOperationSettingsTest, AnotherDemonstrationRoleSeesTheButtonOffAndTheNote)
{
    openPane(openDemo(business()), true);
    store->changeDemoOperator(ZeltoDemoOperatorRole::staff);
    drain();
    // Gives the pane something to save, so the disabled button can be put down to the role and not
    // to a lack of changes.
    type(control<QLineEdit>("zelto-local-receipt-business-name"), QStringLiteral("Cafetería Sur"));
    drain();
    EXPECT_FALSE(control<QPushButton>("zelto-local-receipt-save")->isEnabled());
    EXPECT_TRUE(shows("zelto-local-receipt-admin-note"));
    EXPECT_EQ(control<QLabel>("zelto-local-receipt-admin-note")->text(),
              QStringLiteral("Selecciona al administrador de demostración para guardar estos cambios."));
    store->changeDemoOperator(ZeltoDemoOperatorRole::admin);
    drain();
    // The typed name is still pending, so going back to the administrator is enough to enable the
    // button.
    EXPECT_TRUE(control<QPushButton>("zelto-local-receipt-save")->isEnabled());
    EXPECT_FALSE(shows("zelto-local-receipt-admin-note"));
}

}  // namespace
