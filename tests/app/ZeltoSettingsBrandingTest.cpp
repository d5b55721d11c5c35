/*
 * Checks the logo and colour settings: who gets them, what can be chosen or typed, and what a save
 * leaves behind for each kind of answer or failure. Input goes through the pane's widgets to its
 * model, then over the real account to a fake service that counts what it receives and applies;
 * the tests compare those counts with the model's state. Two tests use the pane inside the
 * settings window, while the others call makePane() for a separate one with its own file panel and
 * document check. Editing starts with load(), and an uncertain save can be settled only by another
 * successful read.
 */
#include <cinttypes>
#include <cstdio>
#include <random>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/branding/ZeltoBrandingAdminWire.h"
#include "admin/branding/screen/ZeltoBrandingAdminSettings.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "support/DocumentChecks.h"
#include "support/FakeServiceBranding.h"
#include "support/LayoutCheck.h"
#include "support/TestOption.h"
#include "support/TestPictures.h"
#include "support/WaitFor.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using BrandingFault = FakeServiceBranding::Fault;
using BrandingModel = ZeltoBrandingAdminSettingsModel;
using Variant = ZeltoBrandingAdminVariant;

const QString kLogo = QStringLiteral("/api/tenant/branding/logo");
const QString kPreview = QStringLiteral("/api/tenant/branding/preview");

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the object name of one widget in a variant's row; "thumbnail" with the raw value
// "dataUri" gives "zelto-branding-thumbnail-dataUri". The length is passed along because a
// string_view need not end in a zero.
QString rowName(const char* what, Variant variant)
{
    const std::string_view raw = ZeltoBrandingAdminVariants::rawValue(variant);
    return QStringLiteral("zelto-branding-") + QLatin1String(what) + QLatin1Char('-') +
           QLatin1String(raw.data(), qsizetype(raw.size()));
}

// "Tickets e impresora" of the settings window over a connected session; the
// branding pane sends through the settings window's administration
// transport and the real account to the loopback service over TLS.
class SettingsBrandingTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    FakeServiceBranding branding{service};
    std::unique_ptr<ZeltoSettingsWorkspace> window;
    std::unique_ptr<ZeltoBrandingAdminSettings> pane;
    std::shared_ptr<InProcessDocumentCheck> documents = std::make_shared<InProcessDocumentCheck>();
    QTemporaryDir files;
    // What the pane's file panel answers with. It is read at each press, so choose() sets it just
    // before pressing.
    std::optional<QString> nextPath;

    void TearDown() override
    {
        // The pane's transport works through the account, so the pane and the window both go
        // before the base class takes down its part.
        pane.reset();
        window.reset();
        AccountTest::TearDown();
    }
    void open(const char* role = "admin")
    {
        // The role is written into the fake's user before ready(), so that the account signs in
        // with it. A role set later would not be the one this session started with.
        JsonValue user = *fake.context.find("user");
        user.set("role", role);
        fake.context.set("user", user);
        ready();
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.printerPane = [] { return new QLabel(QStringLiteral("Impresora de pruebas")); };
        window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
        window->resize(1024, 700);
        window->show();
        // Goes to the section through its button. The pane inside the window exists only for roles
        // allowed to have it, so it is looked up by the tests that need it and not here.
        window->findChild<QAbstractButton*>("zelto-settings-section-printing")->click();
        QCoreApplication::processEvents();
    }
    // The pane as the settings window builds it, with the test's file panel
    // and a document check that answers in this process.
    void makePane(const char* role = "admin")
    {
        // Opens the window first, because the transport below needs the session that
        // window->connected() gives.
        open(role);
        const auto session = window->connected();
        ASSERT_TRUE(session);
        // The transport gets a QPointer, which turns null if the account is destroyed. The file
        // panel is replaced by a function that returns nextPath, so no dialog opens.
        pane = std::make_unique<ZeltoBrandingAdminSettings>(
            QStringLiteral("Café Norte"), ZeltoSettingsWorkspace::adminTransport(QPointer(account.get()), *session),
            documents, [this](QWidget*, const QString&, const QString&) { return nextPath; });
        pane->resize(900, 600);
        pane->show();
    }
    // A reference to the model's live state, not a copy, so the waiting conditions see each change
    // as it happens.
    const BrandingModel::State& state() { return pane->model().state(); }
    QAbstractButton* button(const QString& name) const { return pane->findChild<QAbstractButton*>(name); }
    // Checks that the button is enabled because click() on a disabled one does nothing, and the
    // wait would then pass at once. After the click it waits for the model to be idle, so the next
    // step can rely on the outcome.
    void press(const QString& name)
    {
        QAbstractButton* target = button(name);
        ASSERT_TRUE(target) << name.toStdString();
        ASSERT_TRUE(target->isEnabled()) << name.toStdString();
        target->click();
        ASSERT_TRUE(waitFor([&] { return !state().busy; }));
    }
    void load()
    {
        press(QStringLiteral("zelto-branding-refresh"));
        // Stops with the model's error as the message when there is no snapshot to work on. Tests
        // that expect a read to fail press the button themselves.
        ASSERT_TRUE(state().snapshot) << state().error.value_or(QString()).toStdString();
    }
    // Until the worker has made every thumbnail asked for.
    bool thumbnailsMade() { return waitFor([&] { return state().pendingThumbnails.empty(); }); }
    // Writes the bytes into the temporary folder and returns the path. The file is closed when the
    // function ends, so its content is complete by the time the pane opens it.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }
    void choose(Variant variant, const QString& path)
    {
        nextPath = path;
        press(rowName("choose", variant));
    }
    void typeColour(const char* field, const QString& colour)
    {
        auto* edit = pane->findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_TRUE(edit);
        // Selects the old text so that the typed keys replace it; otherwise they would be added to
        // the colour already there. Real key presses also take the same way as an operator's
        // typing.
        edit->selectAll();
        QTest::keyClicks(edit, colour);
    }
    // Counts the saves that reached the service since the start of the test. Reads use the same
    // address, so only PUT is counted, and callers compare the number before and after a step.
    int puts() const
    {
        int count = 0;
        for (const FakeService::Request& request : service.requests(kLogo))
            count += request.method == "PUT";
        return count;
    }
    // The body of the last save sent: a read follows every confirmed one.
    QByteArray lastPut() const
    {
        QByteArray body;
        for (const FakeService::Request& request : service.requests(kLogo))
            if (request.method == "PUT")
                body = request.body;
        return body;
    }
    bool shown(const QString& name) const
    {
        // Relative to the pane, so a hidden row hides its children here as well, and a widget that
        // does not exist counts as not shown.
        QWidget* widget = pane->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(pane.get());
    }
};

struct RoleCase {
    const char* role;
    bool tabs;
};

class SettingsBrandingRoleTest : public SettingsBrandingTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(SettingsBrandingRoleTest, BrandingTabIsForAdministratorsOnly)
{
    open(GetParam().role);
    // Both lookups give null for a role without the tab, which is the expected result for "cajero"
    // and "supervisor", so nothing may be dereferenced before the check on tabs.
    auto* tabs = window->findChild<QTabWidget*>("zelto-printer-settings");
    auto* brandingPane = window->findChild<ZeltoBrandingAdminSettings*>("zelto-settings-branding");
    EXPECT_EQ(tabs != nullptr, GetParam().tabs);
    EXPECT_EQ(brandingPane != nullptr, GetParam().tabs);
    // Where the tab would be, a role without it reads why.
    auto* why = window->findChild<QLabel*>("zelto-settings-role-notice");
    // A notice that is missing and one that is present but hidden both count as no notice.
    EXPECT_EQ(why != nullptr && why->isVisible(), !GetParam().tabs);
    if (tabs) {
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Impresora");
        EXPECT_EQ(tabs->tabText(1), "Marca");
        EXPECT_EQ(tabs->parentWidget()->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    }
}

// English and Spanish names are both accepted, and outer spaces do not matter: " Administrador "
// gets the tab just as "admin" does.
INSTANTIATE_TEST_SUITE_P(Roles, SettingsBrandingRoleTest,
                         ::testing::Values(RoleCase{"admin", true}, RoleCase{" Administrador ", true},
                                           RoleCase{"owner", true}, RoleCase{" Propietario", true},
                                           RoleCase{"cajero", false}, RoleCase{"supervisor", false}));

TEST_F(SettingsBrandingTest, MarcaTabLaysOutWholeAtTheSmallestWindow)
{
    open();
    auto* tabs = window->findChild<QTabWidget*>("zelto-printer-settings");
    ASSERT_TRUE(tabs);
    // The second tab, as the role test fixes the order with "Impresora" at 0 and "Marca" at 1.
    tabs->setCurrentIndex(1);
    auto* shownPane = window->findChild<ZeltoBrandingAdminSettings*>("zelto-settings-branding");
    ASSERT_TRUE(shownPane);
    // Set after the window has opened but in time for the first read, which happens only when the
    // button is pressed; until then it says "Cargar". The logo gives the row a thumbnail, so that
    // the layout is measured with it.
    branding.stored.set("logo_base64", JsonValue(QString::fromLatin1(TestPictures::flatPng(120, 40).toBase64())));
    auto* refresh = shownPane->findChild<QAbstractButton*>("zelto-branding-refresh");
    EXPECT_EQ(refresh->text(), "Cargar");
    refresh->click();
    ASSERT_TRUE(waitFor([&] { return shownPane->model().state().snapshot.has_value(); }));
    EXPECT_EQ(refresh->text(), "Actualizar");
    // A save left in doubt: the hint joins the page.
    auto* primary = shownPane->findChild<QLineEdit*>("zelto-branding-primary");
    // A save needs a real change, so a valid colour other than the stored one is typed before the
    // fault is set.
    primary->selectAll();
    QTest::keyClicks(primary, "#abc");
    branding.failNextSave(BrandingFault::serverError);
    shownPane->findChild<QAbstractButton*>("zelto-branding-save")->click();
    ASSERT_TRUE(waitFor([&] { return !shownPane->model().state().busy; }));
    // Without the uncertain state the hint would be hidden, and the layout check would miss the
    // tallest form of the page.
    ASSERT_TRUE(shownPane->model().state().uncertain);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownPane->findChild<QLabel*>("zelto-branding-uncertain")->isVisible());
    EXPECT_TRUE(shownPane->findChild<QWidget*>("zelto-branding-thumbnail-dataUri")->isVisible());
    const QStringList faults = LayoutCheck::faults(*window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST_F(SettingsBrandingTest, OneRowPerSupportedVariantWithTheStoredThumbnails)
{
    makePane();
    const QByteArray logo = TestPictures::flatPng(120, 40);
    // One logo in two accepted forms, as a data URI and as bare Base64, and a third value that
    // cannot be decoded because "*" is not in the Base64 alphabet.
    branding.stored.set("logo_base64", JsonValue(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(logo.toBase64())));
    branding.stored.set("logo_dark_base64", JsonValue(QString::fromLatin1(logo.toBase64())));
    branding.stored.set("logo_thermal_base64", JsonValue("iVBORw0KGgo*"));
    struct Case {
        const char* name;
        bool dark;
        bool thermal;
    };
    // The service's flags decide which rows exist, and each load must take away what the last one
    // showed: in the last two cases the dark logo is still stored, but its row and its thumbnail
    // are gone.
    for (const Case& c : {Case{"both", true, true}, Case{"thermal only", false, true}, Case{"light only", false, false}}) {
        SCOPED_TRACE(c.name);
        branding.darkSupported = c.dark;
        branding.thermalSupported = c.thermal;
        load();
        ASSERT_TRUE(thumbnailsMade());
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(rowName("row", Variant::light)));
        EXPECT_EQ(shown(rowName("row", Variant::dark)), c.dark);
        EXPECT_EQ(shown(rowName("row", Variant::thermal)), c.thermal);
        EXPECT_TRUE(shown(rowName("thumbnail", Variant::light)));
        EXPECT_EQ(state().thumbnails.contains(Variant::dark), c.dark);
        // Not valid Base64: the row stays, without its picture.
        EXPECT_FALSE(state().thumbnails.contains(Variant::thermal));
        EXPECT_EQ(shown(rowName("choose", Variant::thermal)), c.thermal);
    }
    // Thumbnails are made at the row's size, once per logo: a read that
    // finds the same logo, and a repaint, keep the picture made.
    const QImage thumbnail = state().thumbnails.at(Variant::light);
    // The row gives the picture 58 by 32 logical pixels, multiplied by the screen's ratio. At a
    // ratio of 2 it may take up to 116 by 64.
    EXPECT_LE(thumbnail.width(), qRound(58 * pane->devicePixelRatioF()));
    EXPECT_LE(thumbnail.height(), qRound(32 * pane->devicePixelRatioF()));
    load();
    EXPECT_TRUE(state().pendingThumbnails.empty());
    pane->repaint();
    // The cache key belongs to the image data, so an equal key shows that the picture is the same
    // one and not an equal picture made again.
    EXPECT_EQ(state().thumbnails.at(Variant::light).cacheKey(), thumbnail.cacheKey());
}

TEST_F(SettingsBrandingTest, ColoursStartAtTheDefaultsAndCountOnlyRealChanges)
{
    makePane();
    load();
    EXPECT_EQ(state().primary, "#22262a");
    EXPECT_EQ(state().secondary, "#757d8a");
    struct Case {
        const char* name;
        const char* primary;
        const char* secondary;
        bool savable;
    };
    // Save needs both colours valid and at least one different as text from what was read.
    // "#22262A" therefore counts as a change from "#22262a", and "#757d" in the second field
    // blocks a save though the first is fine. The rows share one pane, so each types both fields
    // afresh.
    for (const Case& c : {Case{"unchanged", "#22262a", "#757d8a", false}, Case{"three digits", "#ABC", "#757d8a", true},
                          Case{"typed back", "#22262a", "#757d8a", false}, Case{"case differs", "#22262A", "#757d8a", true},
                          Case{"no hash", "22262a", "#757d8a", false}, Case{"four digits", "#22262a", "#757d", false},
                          Case{"not hexadecimal", "#12345g", "#757d8a", false}}) {
        SCOPED_TRACE(c.name);
        typeColour("zelto-branding-primary", QString::fromLatin1(c.primary));
        typeColour("zelto-branding-secondary", QString::fromLatin1(c.secondary));
        EXPECT_EQ(button("zelto-branding-save")->isEnabled(), c.savable);
    }
    // The defaults go out explicitly, as typed.
    typeColour("zelto-branding-primary", QStringLiteral("#22262A"));
    typeColour("zelto-branding-secondary", QStringLiteral("#757d8a"));
    press(QStringLiteral("zelto-branding-save"));
    // Compared as exact bytes: both colours go out although only the primary one differs, the
    // capital letter is kept, and no logo key appears when none was chosen.
    EXPECT_EQ(lastPut(), R"({"primary_color":"#22262A","secondary_color":"#757d8a"})");
    EXPECT_EQ(state().notice, text(BrandingModel::kSaved));
    EXPECT_EQ(state().primary, "#22262A");
}

// The rows divide by what the pane can know. After a 422 or a refused connection nothing was
// stored, so editing goes on; after any other failure the save may or may not have been applied,
// and the pane must wait for a read.
TEST_F(SettingsBrandingTest, EverySaveOutcomeLeavesTheRightState)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString error;
        bool uncertain;
        int applied;
    };
    const QString unconfirmed = text(BrandingModel::kUnconfirmed);
    // Returns a function that sets the fault later, since it has to be armed after the row's own
    // load and choice. The fault is captured by value because the outer call has ended by then.
    const auto fault = [this](BrandingFault f) { return [this, f] { branding.failNextSave(f); }; };
    // The last number is what the service really applied. "Dropped before applying" and "dropped
    // after applying" look the same to the pane, yet one stores nothing and the other stores the
    // save, which is why both must end uncertain.
    const Case cases[] = {
        {"confirmed and read back", [] {}, QString(), false, 1},
        {"422 with the service's text", fault(BrandingFault::rejected), QStringLiteral("El logo no cumple las reglas de Quembino."),
         false, 0},
        {"409 SCOPE_CHANGED", fault(BrandingFault::scopeChanged), unconfirmed, true, 0},
        {"429", fault(BrandingFault::tooMany), unconfirmed, true, 0},
        {"500", fault(BrandingFault::serverError), unconfirmed, true, 0},
        {"dropped before applying", fault(BrandingFault::dropBefore), unconfirmed, true, 0},
        {"dropped after applying", fault(BrandingFault::dropAfter), unconfirmed, true, 1},
        {"ok false", fault(BrandingFault::notConfirmed), unconfirmed, true, 0},
        {"malformed reply", fault(BrandingFault::malformed), unconfirmed, true, 1},
        {"read-back fails after a good save", fault(BrandingFault::readBackFails), text(BrandingModel::kStoredUnread), true, 1},
        {"connection refused", [this] { service.setConnectionFault(FakeService::ConnectionFault::refused); },
         text(BrandingModel::kNotSent), false, 0},
    };
    makePane();
    const QString logo = file(QStringLiteral("logo.png"), TestPictures::flatPng(60, 20));
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        choose(Variant::light, logo);
        ASSERT_EQ(state().images.size(), 1u);
        // Pads the row number to six digits, "#000001" for the first row, so each save carries a
        // colour not sent before.
        typeColour("zelto-branding-primary", QStringLiteral("#%1").arg(++row, 6, 10, QLatin1Char('0')));
        // Both counts are taken just before the fault is armed, so the differences below belong to
        // this one save.
        const int applied = branding.applied();
        const int sent = puts();
        c.arrange();
        press(QStringLiteral("zelto-branding-save"));
        // Back to normal before anything else is sent, or the read that settles or starts a row
        // would be refused as well.
        service.setConnectionFault(FakeService::ConnectionFault::none);
        // A refused connection never reaches the service; anything else, once.
        EXPECT_EQ(puts() - sent, c.error == text(BrandingModel::kNotSent) ? 0 : 1);
        EXPECT_EQ(branding.applied() - applied, c.applied);
        EXPECT_EQ(state().error.value_or(QString()), c.error);
        EXPECT_EQ(state().uncertain, c.uncertain);
        // Chosen files stay until a successful read replaces them.
        EXPECT_EQ(state().images.empty(), c.error.isEmpty());
        EXPECT_EQ(state().notice.has_value(), c.error.isEmpty());
        // Disabled in two cases: after a confirmed save, as nothing is left to send, and while the
        // result is in doubt, as sending again could repeat it. After a refusal it stays enabled,
        // because the files and colours are still there to send.
        EXPECT_EQ(button("zelto-branding-save")->isEnabled(), !c.uncertain && !c.error.isEmpty());
        EXPECT_EQ(shown(QStringLiteral("zelto-branding-uncertain")), c.uncertain);
        EXPECT_EQ(button(rowName("choose", Variant::light))->isEnabled(), !c.uncertain);
        EXPECT_EQ(button(QStringLiteral("zelto-branding-preview"))->isEnabled(), !c.uncertain);
        if (c.uncertain) {
            // Only a successful read lets editing resume; nothing is resent.
            const int before = puts();
            // The read replaces the chosen files with what the service holds, whichever way the
            // save went, and the count of saves shows that it did not send them again.
            load();
            EXPECT_FALSE(state().uncertain);
            EXPECT_TRUE(state().images.empty());
            EXPECT_EQ(puts(), before);
        }
    }
}

TEST_F(SettingsBrandingTest, ALogoTheServiceRefusedIsNamedInTheNotice)
{
    makePane();
    // Makes the service turn down the dark logo while it still accepts the rest of the same save.
    branding.refuseDark = true;
    load();
    choose(Variant::dark, file(QStringLiteral("dark.png"), TestPictures::flatPng(30, 30)));
    choose(Variant::thermal, file(QStringLiteral("thermal.png"), TestPictures::flatPng(40, 10)));
    press(QStringLiteral("zelto-branding-save"));
    // Only the chosen variants are in the body. The light logo was left alone, so its key is
    // absent.
    const JsonValue sent = parseJson(lastPut());
    EXPECT_TRUE(sent.contains("darkDataUri"));
    EXPECT_TRUE(sent.contains("thermalDataUri"));
    EXPECT_FALSE(sent.contains("dataUri"));
    EXPECT_EQ(state().notice, text(BrandingModel::kSavedExceptRefused));
    EXPECT_FALSE(state().error);
    EXPECT_TRUE(state().images.empty());
    // The snapshot comes from the read after the save, so it shows what was stored: the thermal
    // logo but not the dark one. The save still counts as done, with no error and no chosen files
    // left.
    EXPECT_FALSE(state().snapshot->logoDarkBase64);
    EXPECT_TRUE(state().snapshot->logoThermalBase64);
}

TEST_F(SettingsBrandingTest, ThreeLogosAtTheLimitGoInOneSave)
{
    makePane();
    load();
    // Each file has exactly the largest size allowed, and the width grows with the variant so that
    // the three pictures differ.
    for (Variant variant : ZeltoBrandingAdminVariants::kAll)
        choose(variant, file(rowName("file", variant) + QStringLiteral(".png"),
                             TestPictures::flatPng(16 + uint32_t(variant), 16, ZeltoBrandingAdminWire::kMaxFileBytes)));
    press(QStringLiteral("zelto-branding-save"));
    EXPECT_EQ(state().notice, text(BrandingModel::kSaved));
    const QByteArray body = lastPut();
    // A file of 2,097,152 bytes becomes 2,796,204 characters of Base64, so three make 8,388,612.
    // That is above the lower bound, which shows all three are in the body, and leaves 11,388
    // characters under the upper one for keys and colours.
    EXPECT_GT(body.size(), 8'380'000);
    EXPECT_LE(body.size(), 8'400'000);
    for (Variant variant : ZeltoBrandingAdminVariants::kAll)
        EXPECT_TRUE(state().snapshot->stored(variant)) << ZeltoBrandingAdminVariants::rawValue(variant);
}

TEST_F(SettingsBrandingTest, DoubleClickSendsOnePut)
{
    makePane();
    load();
    typeColour("zelto-branding-secondary", QStringLiteral("#000"));
    QAbstractButton* save = button(QStringLiteral("zelto-branding-save"));
    // Clicks directly, because press() would wait for the first save to end. The call to the model
    // afterwards goes past the button, so the model itself must turn away a save while one is
    // running.
    save->click();
    save->click();
    pane->model().save();
    ASSERT_TRUE(waitFor([&] { return !state().busy; }));
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(branding.applied(), 1);
    EXPECT_EQ(state().notice, text(BrandingModel::kSaved));
}

TEST_F(SettingsBrandingTest, ASupervisorsLoadReachesNoRoute)
{
    // The window would not offer this role the pane, so it is built directly to show that the
    // refusal does not depend on the hidden tab.
    makePane("supervisor");
    press(QStringLiteral("zelto-branding-refresh"));
    EXPECT_EQ(state().error, "Tu cuenta no tiene acceso a esta operación.");
    EXPECT_FALSE(state().snapshot);
    // The refusal comes before anything is sent, so the service has no request to count. With no
    // snapshot read, the button still says "Cargar".
    EXPECT_EQ(service.count(kLogo), 0);
    EXPECT_EQ(button(QStringLiteral("zelto-branding-refresh"))->text(), "Cargar");
}

TEST_F(SettingsBrandingTest, FailedReadsKeepWhatWasShown)
{
    makePane();
    load();
    // An edit that was not saved, which each failing read below must leave in the field.
    typeColour("zelto-branding-primary", QStringLiteral("#fff"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString error;
    };
    const Case cases[] = {
        {"500", [this] { branding.failReads(1, 500); }, QStringLiteral("Quembino no confirmó la operación.")},
        {"colours that are not hexadecimal", [this] { branding.stored.set("primary_color", JsonValue("red")); },
         text(BrandingModel::kInvalidColors)},
        {"a colour of the wrong type", [this] { branding.stored.set("primary_color", JsonValue(5)); },
         text(ZeltoBrandingAdminSnapshot::kUnreadable)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Presses the button rather than calling load(), since an error is the expected result.
        // The snapshot of the first read must outlive it.
        press(QStringLiteral("zelto-branding-refresh"));
        EXPECT_EQ(state().error, c.error);
        EXPECT_EQ(state().primary, "#fff");
        EXPECT_TRUE(state().snapshot);
        // Clears the value this row spoiled, so the next one meets only its own.
        branding.stored = JsonValue::emptyObject();
    }
}

TEST_F(SettingsBrandingTest, ChosenFilesAreCheckedBeforeTheyCount)
{
    makePane();
    load();
    QByteArray cut = TestPictures::flatPng(20, 20);
    // Every PNG ends with an IEND chunk of 12 bytes: length, type and checksum, four each. Cutting
    // it off leaves the picture data whole but the file unfinished, which must still be refused.
    cut.chop(12);
    QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
    jpeg += QByteArray(64, '\0');
    QDir(files.path()).mkdir(QStringLiteral("carpeta.png"));
    struct Case {
        const char* name;
        QString path;
        QString error;
    };
    // The limit counts whole files: 2,097,153 bytes is refused here, and 2,097,152 is accepted
    // further down. The JPEG and the folder both have names ending in .png, so the name alone must
    // not decide.
    const Case cases[] = {
        {"an empty file", file(QStringLiteral("empty.png"), {}), text(BrandingModel::kFileSize)},
        {"2 MiB and one byte", file(QStringLiteral("big.png"), TestPictures::flatPng(16, 16, 2'097'153)),
         text(BrandingModel::kFileSize)},
        {"a folder", files.filePath(QStringLiteral("carpeta.png")), text(BrandingModel::kFileSize)},
        {"a JPEG named .png", file(QStringLiteral("photo.png"), jpeg), text(BrandingModel::kFileInvalid)},
        {"a PNG cut after its data", file(QStringLiteral("cut.png"), cut), text(BrandingModel::kFileInvalid)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(Variant::light, c.path);
        EXPECT_EQ(state().error, c.error);
        // A refused file leaves nothing behind: no image to send, no thumbnail and no import still
        // running, so Save stays disabled.
        EXPECT_TRUE(state().images.empty());
        EXPECT_FALSE(state().thumbnails.contains(Variant::light));
        EXPECT_FALSE(state().importing);
        EXPECT_FALSE(button(QStringLiteral("zelto-branding-save"))->isEnabled());
    }
    // A FIFO is no regular file either, and opening it does not wait.
    const QString fifo = files.filePath(QStringLiteral("pipe.png"));
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. A plain open would hang the test instead of giving the error.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    choose(Variant::light, fifo);
    EXPECT_EQ(state().error, text(BrandingModel::kFileSize));
    // The largest logo is taken at once; its thumbnail comes from a worker,
    // at the row's size, the row's plate holding its place meanwhile.
    choose(Variant::light, file(QStringLiteral("largest.png"), TestPictures::flatPng(2048, 2048, 2'097'152)));
    EXPECT_FALSE(state().error);
    // Checked before the event loop turns again: the file already counts and can be saved while
    // its thumbnail is still being made.
    EXPECT_TRUE(state().pendingThumbnails.contains(Variant::light));
    EXPECT_FALSE(state().thumbnails.contains(Variant::light));
    EXPECT_TRUE(button(QStringLiteral("zelto-branding-save"))->isEnabled());
    EXPECT_TRUE(shown(rowName("thumbnail", Variant::light)));
    ASSERT_TRUE(thumbnailsMade());
    ASSERT_TRUE(state().thumbnails.contains(Variant::light));
    // Refers to the entry in the model's state, so it is read only before the next choice replaces
    // that picture.
    const QImage& thumbnail = state().thumbnails.at(Variant::light);
    EXPECT_FALSE(thumbnail.isNull());
    EXPECT_LE(thumbnail.width(), qRound(58 * pane->devicePixelRatioF()));
    EXPECT_LE(thumbnail.height(), qRound(32 * pane->devicePixelRatioF()));
    EXPECT_TRUE(button(QStringLiteral("zelto-branding-save"))->isEnabled());
    // The widest RGBA logo, 64 MiB decoded in 65 KB, is taken too and
    // brought down to the row's width.
    choose(Variant::light, file(QStringLiteral("wide.png"), TestPictures::shapedPng({8192, 2048, 6, 8, false})));
    EXPECT_FALSE(state().error);
    ASSERT_TRUE(thumbnailsMade());
    ASSERT_TRUE(state().thumbnails.contains(Variant::light));
    // The picture is four times as wide as it is high, so at 58 wide it is about 15 high, well
    // under 32. The width is what limits it, and it must therefore be met exactly.
    EXPECT_EQ(state().thumbnails.at(Variant::light).width(), qRound(58 * pane->devicePixelRatioF()));
    // A second choice for the variant replaces the first.
    const QByteArray small = TestPictures::flatPng(10, 10);
    choose(Variant::light, file(QStringLiteral("small.png"), small));
    // The model keeps the bytes of the file as they were read, not a picture encoded again.
    EXPECT_EQ(state().images.at(Variant::light), small);
}

TEST_F(SettingsBrandingTest, PreviewOpensTheServicesPdf)
{
    makePane();
    load();
    struct Case {
        const char* name;
        bool title;
        bool invalidBase64;
        QString shownTitle;
        QString error;
    };
    // Without a title from the service the sheet takes "Comprobante". Content that is not valid
    // Base64 opens no sheet and gives the same message as any invalid response.
    const Case cases[] = {
        {"with a title", true, false, QStringLiteral("Vista previa de marca"), QString()},
        {"without a title", false, false, QStringLiteral("Comprobante"), QString()},
        {"invalid Base64", true, true, QString(), ZeltoConnectedError::invalidResponse().description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        branding.previewTitle = c.title;
        branding.previewInvalidBase64 = c.invalidBase64;
        press(QStringLiteral("zelto-branding-preview"));
        EXPECT_EQ(state().error.value_or(QString()), c.error);
        EXPECT_EQ(state().document.has_value(), c.error.isEmpty());
        EXPECT_EQ(pane->sheet() != nullptr, c.error.isEmpty());
        if (pane->sheet()) {
            EXPECT_EQ(pane->sheet()->document().title, c.shownTitle);
            // Closing the sheet must also drop the document from the state. The events are run
            // first because the closing may be finished from the event loop.
            pane->sheet()->reject();
            QCoreApplication::processEvents();
            EXPECT_FALSE(state().document);
        }
    }
    // The reply that could not be decoded counts as well, since its fault shows only after the
    // request has been answered.
    EXPECT_EQ(service.count(kPreview), 3);
}

// The branding's fault run, left out of the suite:
//   build/tests/zelto_app_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*BrandingSaveStress*' [--seed N] [--runs N]
// Each save (new colours, sometimes new logos, sometimes pressed twice)
// meets one fault drawn from the seed, then "Actualizar" as an
// administrator presses it when the save was left in doubt. The service
// counts what it applied by the body sent.
TEST_F(SettingsBrandingTest, DISABLED_BrandingSaveStress)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    std::printf("BrandingFault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    // The sequence of this generator is fixed by the C++ standard, so a seed gives the same draws
    // everywhere. The draws use the remainder rather than a distribution, whose results may differ
    // between libraries.
    std::mt19937_64 random(seed);
    makePane();
    struct Drawn {
        const char* name;
        std::function<void()> arrange;
    };
    const auto fault = [this](BrandingFault f) { return [this, f] { branding.failNextSave(f); }; };
    // The fault is drawn by its index, so adding, removing or moving a row changes what an old
    // seed replays.
    const std::vector<Drawn> faults = {
        {"none", [] {}},
        {"refused connection", [this] { service.setConnectionFault(FakeService::ConnectionFault::refused); }},
        {"422", fault(BrandingFault::rejected)},
        {"409 scope", fault(BrandingFault::scopeChanged)},
        {"429", fault(BrandingFault::tooMany)},
        {"500", fault(BrandingFault::serverError)},
        {"drop before", fault(BrandingFault::dropBefore)},
        {"drop after", fault(BrandingFault::dropAfter)},
        {"ok false", fault(BrandingFault::notConfirmed)},
        {"malformed", fault(BrandingFault::malformed)},
        {"read-back fails", fault(BrandingFault::readBackFails)},
    };
    std::vector<QString> logos;
    // Widths from 10 to 13 make four different files, so a new choice usually changes the body
    // too.
    for (int i = 0; i < 4; ++i)
        logos.push_back(file(QStringLiteral("logo-%1.png").arg(i), TestPictures::flatPng(10 + i, 10)));
    int repeated = 0, confirmed = 0, refused = 0, uncertain = 0, wrong = 0;
    load();
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(run);
        const Drawn& drawn = faults[random() % faults.size()];
        SCOPED_TRACE(drawn.name);
        // The run number makes every colour new, "#000007" for run 7, so no two saves have the
        // same body. The count by body at the end depends on this.
        typeColour("zelto-branding-primary", QStringLiteral("#%1").arg(run, 6, 10, QLatin1Char('0')));
        for (Variant variant : ZeltoBrandingAdminVariants::kAll)
            if (random() % 3 == 0)
                choose(variant, logos[random() % logos.size()]);
        // Counted after the files are chosen and before the fault is set, so the differences cover
        // just this save.
        const int sent = puts();
        const int applied = branding.applied();
        drawn.arrange();
        QAbstractButton* save = button(QStringLiteral("zelto-branding-save"));
        // The second click, made in about half of the runs, must come while the first save is
        // still under way, so press() with its wait cannot be used.
        save->click();
        if (random() % 2)
            save->click();
        waitFor([&] { return !state().busy; });
        service.setConnectionFault(FakeService::ConnectionFault::none);
        // One save may reach the service once, and more than that is a repeat. A refused
        // connection gives none, which would count as minus one, hence the lower bound of 0.
        repeated += std::max(0, puts() - sent - 1);
        const bool wasApplied = branding.applied() > applied;
        // Each run must fit one of three outcomes. A confirmed save needs a notice, no error, no
        // doubt, and the service having applied it; a notice for a save that was not applied ends
        // in the last branch as wrong.
        if (state().notice && !state().error && !state().uncertain && wasApplied) {
            ++confirmed;
        } else if (state().uncertain && state().error) {
            // Whether the service applied it is not looked at here, since both are possible when
            // the answer was lost.
            ++uncertain;
            // Settled only by a read that succeeds; nothing is sent again.
            const int before = puts();
            press(QStringLiteral("zelto-branding-refresh"));
            if (state().uncertain || puts() != before)
                ++wrong;
        } else if (state().error && !wasApplied && !state().uncertain) {
            ++refused;
            // The files and the colour are still in the pane after a refusal, and a read clears
            // them so that the next run starts from what is stored.
            load();
        } else {
            ++wrong;
            ADD_FAILURE() << "unsettled: " << state().error.value_or(QString()).toStdString();
            load();
        }
    }
    // Catches a body applied more than once even if the count of requests missed it: one applied
    // twice adds one. A repeat can be counted in both places, but only zero passes, so the total
    // need not be exact.
    for (const auto& [body, count] : branding.appliedByBody())
        repeated += count - 1;
    std::printf("%" PRIu64 " seed, %d runs: %d repeated writes; every save confirmed, refused with its message, or "
                "uncertain until a successful read (%d confirmed, %d refused, %d uncertain, %d wrong)\n",
                seed, runs, repeated, confirmed, refused, uncertain, wrong);
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
