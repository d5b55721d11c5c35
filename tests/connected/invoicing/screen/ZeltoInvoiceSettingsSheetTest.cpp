/*
 * Drives the invoice settings sheet through its own widgets and checks that state, fields,
 * credentials and labels agree afterwards. The first two tests build the sheet directly from a
 * hand-made configuration, while the last one opens it from the invoice list and follows a save
 * back to that list. Widgets are found by object name, and the helpers emit the signals that Qt
 * reserves for user input, because setting a value in code does not send them. Test and save
 * requests finish asynchronously, so their results are read only after a wait.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "InvoicesScreenFixture.h"
#include "connected/invoicing/screen/ZeltoInvoiceSettingsSheet.h"
#include "support/LayoutCheck.h"

using namespace InvoicesScreenFixture;

namespace {

using Settings = ZeltoConnectedInvoiceSettings;
using InvoiceSettingsSheet = ZeltoInvoiceSettingsSheet;

// A provider left out of the map has no entry at all, which the cases below treat differently from
// an entry whose environment flag is unset.
Settings configured(Provider active, std::map<QString, Settings::Connection> connections)
{
    Settings settings;
    settings.config.activeProvider = active;
    settings.config.connections = std::move(connections);
    return settings;
}

class SettingsSheetTest : public InvoicesViewTest {
protected:
    // Gives null when no child has both this name and the type T. The default QWidget fits checks
    // such as visibility, where the exact widget class does not matter.
    template <typename T = QWidget>
    static T* in(InvoiceSettingsSheet& sheet, const char* name)
    {
        return sheet.findChild<T*>(QString::fromLatin1(name));
    }
    static void type(InvoiceSettingsSheet& sheet, const char* name, const QString& text)
    {
        auto* field = in<QLineEdit>(sheet, name);
        // The assertion leaves only this helper, so the calling test carries on after a failure
        // here. Requiring visibility means the sheet must be shown first, and that a field of the
        // provider not on display cannot be filled by mistake.
        ASSERT_TRUE(field && field->isVisible()) << name;
        field->setText(text);
        // setText sends textChanged but not textEdited, which Qt keeps for edits by the user, so
        // it is emitted by hand.
        Q_EMIT field->textEdited(text);
    }
    static void choose(InvoiceSettingsSheet& sheet, Provider provider)
    {
        auto* picker = in<QComboBox>(sheet, "zelto-invoice-settings-provider");
        // findData gives -1 for a provider the picker does not offer, which would clear the
        // selection instead of choosing one.
        const int index = picker->findData(int(provider));
        picker->setCurrentIndex(index);
        // Changing the index in code does not send activated; Qt sends it only when a user picks
        // an entry.
        Q_EMIT picker->activated(index);
    }
    // Takes a QPointer because a sheet may be deleted during the wait. A deleted sheet counts as
    // idle and is not dereferenced. The 20000 ms are an upper limit, and the wait ends as soon as
    // the condition holds.
    static void waitIdle(const QPointer<InvoiceSettingsSheet>& sheet)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->state().busy; }, 20000));
    }
};

// What the sheet shows when it opens, and after the provider is changed,
// from the configuration it was given.
TEST_F(SettingsSheetTest, ProviderAndEnvironment)
{
    // The second member is the environment flag: true for tests, false for production, nullopt
    // when the configuration does not say.
    const Settings::Connection testing{QStringLiteral("connected"), true, {}};
    const Settings::Connection production{QStringLiteral("connected"), false, {}};
    const Settings::Connection noFlag{QStringLiteral("connected"), std::nullopt, {}};
    struct Case {
        const char* name;
        Settings settings;
        std::optional<Provider> switchTo;
        Provider shown;
        bool sandbox;
    };
    // A missing flag gives a different result depending on how the provider is reached: opened as
    // the active provider it means production, but after a switch the sheet selects the test
    // environment. A manual configuration opens in tests even though its stored connection is a
    // production one.
    const Case cases[] = {
        {"manual opens Facturama in tests", configured(Provider::manual, {{"facturama", production}}), {}, Provider::facturama, true},
        {"Facturama in production", configured(Provider::facturama, {{"facturama", production}}), {}, Provider::facturama, false},
        {"Facturama in tests", configured(Provider::facturama, {{"facturama", testing}}), {}, Provider::facturama, true},
        {"Facturama without a flag", configured(Provider::facturama, {{"facturama", noFlag}}), {}, Provider::facturama, false},
        {"Ecofactura in production", configured(Provider::ecofactura, {{"ecofactura", production}}), {}, Provider::ecofactura, false},
        {"Ecofactura without an entry", configured(Provider::ecofactura, {}), {}, Provider::ecofactura, true},
        {"switched to Ecofactura without an entry", configured(Provider::facturama, {{"facturama", production}}),
         Provider::ecofactura, Provider::ecofactura, true},
        {"switched to Ecofactura in production",
         configured(Provider::facturama, {{"facturama", testing}, {"ecofactura", production}}), Provider::ecofactura,
         Provider::ecofactura, false},
        {"switched back to Facturama without a flag", configured(Provider::ecofactura, {{"facturama", noFlag}}),
         Provider::facturama, Provider::facturama, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceSettingsSheet sheet(*service, c.settings, [] {});
        sheet.show();
        // Fills the fields of the provider the sheet opened with, before any switch, so that the
        // check on cleared credentials has something to lose. For example, the last case types
        // "tk-1" as the token and then moves to the username and password form.
        if (sheet.state().provider == Provider::facturama) {
            type(sheet, "zelto-invoice-settings-username", QStringLiteral("ana"));
            type(sheet, "zelto-invoice-settings-password", QStringLiteral("secreta"));
        } else {
            type(sheet, "zelto-invoice-settings-token", QStringLiteral("tk-1"));
        }
        if (c.switchTo)
            choose(sheet, *c.switchTo);
        EXPECT_EQ(sheet.state().provider, c.shown);
        EXPECT_EQ(sheet.state().sandbox, c.sandbox);
        EXPECT_EQ(in<QCheckBox>(sheet, "zelto-invoice-settings-sandbox")->isChecked(), c.sandbox);
        const bool facturama = c.shown == Provider::facturama;
        EXPECT_EQ(in(sheet, "zelto-invoice-settings-username")->isVisible(), facturama);
        EXPECT_EQ(in(sheet, "zelto-invoice-settings-token")->isVisible(), !facturama);
        // Cleared credentials still carry the keys of the provider shown, each with an empty
        // value, so an empty map would not match.
        if (c.switchTo) {
            const Service::Credentials empty = facturama ? Service::Credentials{{"username", ""}, {"password", ""}}
                                                         : Service::Credentials{{"token", ""}};
            EXPECT_EQ(sheet.credentials(), empty)
                << "what was typed for the other provider is gone";
        }
        EXPECT_EQ(LayoutCheck::faults(sheet), QStringList());
    }
}

// A test's notice goes when the environment changes; a failed save keeps
// provider and environment and empties the credentials.
TEST_F(SettingsSheetTest, TestAndFailedSave)
{
    // The callback reports a save, so reaching it fails the test.
    InvoiceSettingsSheet sheet(*service, configured(Provider::facturama, {}), [] { ADD_FAILURE() << "nothing was saved"; });
    const QPointer<InvoiceSettingsSheet> alive(&sheet);
    sheet.show();
    choose(sheet, Provider::ecofactura);
    type(sheet, "zelto-invoice-settings-token", QStringLiteral("tk-1"));
    QTest::mouseClick(in<QPushButton>(sheet, "zelto-invoice-settings-test"), Qt::LeftButton);
    waitIdle(alive);
    EXPECT_EQ(in<QLabel>(sheet, "zelto-invoice-settings-notice")->text(), QStringLiteral("Conexión validada con el proveedor."));
    EXPECT_EQ(sheet.credentials(), (Service::Credentials{{"token", "tk-1"}})) << "a test keeps the fields";
    // The provider was chosen without a stored entry, so the box starts checked and one click
    // turns the test environment off.
    in<QCheckBox>(sheet, "zelto-invoice-settings-sandbox")->click();
    EXPECT_FALSE(sheet.state().sandbox);
    EXPECT_FALSE(in(sheet, "zelto-invoice-settings-notice")->isVisible());

    // The reply has to be in place before the click that sends the request. Its error text is
    // expected in the problem label word for word.
    operations.answer("PUT", kSettingsPath, Reply::text(422, R"({"error":"El token no es válido."})"));
    QTest::mouseClick(in<QPushButton>(sheet, "zelto-invoice-settings-save"), Qt::LeftButton);
    waitIdle(alive);
    EXPECT_EQ(in<QLabel>(sheet, "zelto-invoice-settings-problem")->text(), QStringLiteral("El token no es válido."));
    EXPECT_EQ(in<QLineEdit>(sheet, "zelto-invoice-settings-token")->text(), QString());
    EXPECT_EQ(sheet.state().provider, Provider::ecofactura);
    EXPECT_FALSE(sheet.state().sandbox);
    EXPECT_TRUE(sheet.isVisible());
}

// "Proveedor" on the list, a save, and the list tells it and reloads with
// the new provider.
TEST_F(SettingsSheetTest, SavedFromTheList)
{
    auto frame = window();
    showLoaded(*frame);
    click("zelto-invoice-settings");
    // The cast gives null if the list opened some other sheet, and the assertion then stops the
    // test before the pointer is used.
    auto* sheet = qobject_cast<InvoiceSettingsSheet*>(view->sheet());
    ASSERT_TRUE(sheet);
    const QPointer<InvoiceSettingsSheet> alive(sheet);
    EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
    choose(*sheet, Provider::ecofactura);
    type(*sheet, "zelto-invoice-settings-token", QStringLiteral("tk-1"));
    QTest::mouseClick(in<QPushButton>(*sheet, "zelto-invoice-settings-save"), Qt::LeftButton);
    // The raw sheet pointer must not be used after this wait, since it ends when the object is
    // destroyed. Waiting for the list's reload comes second, because the provider label checked
    // below depends on the reloaded data.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 20000)) << "the list closes the sheet";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_EQ(find<QLabel>("zelto-invoice-notice")->text(), QStringLiteral("Configuración de facturación guardada."));
    EXPECT_EQ(invoicing->activeProvider, QStringLiteral("ecofactura"));
    EXPECT_EQ(find<QLabel>("zelto-invoice-provider")->text(), QStringLiteral("Ecofactura · Entorno de pruebas"));
}

}  // namespace
