#include <iostream>
#include <set>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/inventory/ZeltoConnectedInventoryTableModel.h"
#include "connected/session/ZeltoStagingKeys.h"
#include "domain/ZeltoDemoState.h"
#include "e2e/BackOfficeDayCheck.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopDayCheck.h"
#include "e2e/ShopDaySteps.h"
#include "e2e/ShopFake.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "migration/ZeltoMacMigrationCoordinator.h"
#include "migration/ZeltoMacMigrationView.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeClock.h"
#include "support/LargeBusiness.h"
#include "support/LoopbackPrinter.h"
#include "support/TestChild.h"

// A manager's day in the back office through the real program against the
// whole-shop fake service in its own process: the program runs in a child
// of this test, offscreen at 1,024 × 768, its session in the real keyring of
// the tests' D-Bus session. It is driven by the controls' object names and
// tells what its screens showed; at the end the test compares that with
// what the service holds.

using namespace ProgramDriver;
using ShopDaySteps::answerFilePanelWith;
using ShopDaySteps::confirmMigrationStep;
using ShopDaySteps::migrationSheet;
using ShopDaySteps::settingsSection;

namespace {

// Types `text` into the named line as a keyboard with an input method
// does: letters past ASCII ("í", "ñ") arrive as text of their own.
void typeSpanish(const char* name, const QString& text)
{
    auto* line = waitShown<QLineEdit>(name);
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(letter), Qt::NoModifier);
}

// A stock movement of the selected article: "stock SKU KIND QUANTITY BEFORE AFTER".
void moveStock(const QString& sku, int kind, const QString& quantity, const QString& reason)
{
    ShopDaySteps::selectArticle(sku);
    chooseFromMenu("zelto-connected-inventory-actions", "zelto-connected-inventory-movement");
    auto* picker = waitShown<QComboBox>("zelto-connected-inventory-movement-kind");
    picker->setCurrentIndex(kind);
    type("zelto-connected-inventory-movement-quantity", quantity);
    type("zelto-connected-inventory-movement-reason", reason);
    tellLayoutFaults(QStringLiteral("the stock movement"));
    click("zelto-connected-inventory-movement-register");
    waitShown("zelto-connected-inventory-movement-confirmed");
    tell(QStringLiteral("stock"), {sku, kind == 0 ? QStringLiteral("entry") : QStringLiteral("exit"), quantity,
                                   waitShown<QLabel>("zelto-connected-inventory-movement-before")->text(),
                                   waitShown<QLabel>("zelto-connected-inventory-movement-after")->text()});
    click("zelto-connected-inventory-movement-close");
    waitFor([] { return !shown("zelto-connected-inventory-movement-sheet"); }, QStringLiteral("the movement sheet closed"));
}

// A new article through "Nuevo artículo", under the tax treatment named
// `treatment`: "article SKU PRICE".
void newArticle(const QString& name, const QString& sku, const QString& price, const QString& subcategory,
                const QString& treatment)
{
    click("zelto-pos-inventory");
    click("zelto-connected-inventory-new");
    QWidget* editor = waitShown("zelto-connected-inventory-editor");
    waitFor([] { return shown<QLineEdit>("zelto-connected-inventory-editor-name") != nullptr; },
            QStringLiteral("the article's form"));
    type("zelto-connected-inventory-editor-name", name);
    type("zelto-connected-inventory-editor-sku", sku);
    type("zelto-connected-inventory-editor-price", price);
    pick("zelto-connected-inventory-editor-subcategory", subcategory);
    pick("zelto-connected-inventory-editor-treatment", treatment);
    // Twenty in stock to sell from.
    type("zelto-connected-inventory-editor-initial-stock", QStringLiteral("20"));
    tellLayoutFaults(QStringLiteral("the new article"));
    click("zelto-connected-inventory-editor-save");
    waitFor([&] { return !editor->isVisible(); }, QStringLiteral("the new article saved"));
    ShopDaySteps::selectArticle(sku);
    auto* table = waitShown<QTableView>("zelto-connected-inventory-table");
    const int row = table->selectionModel()->selectedRows().value(0).row();
    tell(QStringLiteral("article"),
         {sku, table->model()->index(row, ZeltoConnectedInventoryTableModel::price).data().toString()});
}

// A new customer through "Nuevo cliente": "customer FIRST LAST EMAIL".
void newCustomer(const QString& first, const QString& last, const QString& email)
{
    click("zelto-pos-customers");
    click("zelto-connected-customers-new");
    QWidget* editor = waitShown("zelto-connected-customer-editor");
    typeSpanish("zelto-connected-customer-editor-firstName", first);
    typeSpanish("zelto-connected-customer-editor-lastName", last);
    type("zelto-connected-customer-editor-email", email);
    tellLayoutFaults(QStringLiteral("the new customer"));
    click("zelto-connected-customer-editor-save");
    waitFor([&] { return !editor->isVisible() || shown("zelto-connected-customer-editor-outcome"); },
            QStringLiteral("the new customer saved"));
    if (auto* outcome = shown<QLabel>("zelto-connected-customer-editor-outcome"))
        throw Fault("the customer was not saved: " + outcome->text().toStdString());
    tell(QStringLiteral("customer"), {first, last, email});
}

// A new category and a subcategory of it, in "Catálogo e impuestos":
// "category CATEGORY SUBCATEGORY".
void newCategory(const QString& category, const QString& subcategory)
{
    settingsSection("catalog");
    waitShown<QTabWidget>("zelto-settings-catalog-tabs")->setCurrentIndex(0);
    click("zelto-settings-catalog-admin-level-categories");
    click("zelto-settings-catalog-admin-add");
    QWidget* editor = waitShown("zelto-catalog-editor");
    tellLayoutFaults(QStringLiteral("the category's editor"));
    type("zelto-catalog-editor-name", category);
    click("zelto-catalog-editor-save");
    waitFor([&] { return !editor->isVisible(); }, QStringLiteral("the category saved"));
    click("zelto-settings-catalog-admin-level-subcategories");
    click("zelto-settings-catalog-admin-add");
    editor = waitShown("zelto-catalog-editor");
    type("zelto-catalog-editor-name", subcategory);
    pick("zelto-catalog-editor-parent", category);
    click("zelto-catalog-editor-save");
    waitFor([&] { return !editor->isVisible(); }, QStringLiteral("the subcategory saved"));
    tell(QStringLiteral("category"), {category, subcategory});
}

// A tax treatment with its rate, in "Catálogo e impuestos", "Impuestos":
// "tax CODE PERCENTAGE".
void newTaxTreatment(const QString& name, const QString& code, const QString& percentage)
{
    settingsSection("catalog");
    waitShown<QTabWidget>("zelto-settings-catalog-tabs")->setCurrentIndex(1);
    click("zelto-settings-tax-create-treatment");
    QWidget* editor = waitShown("zelto-tax-treatment");
    tellLayoutFaults(QStringLiteral("the tax treatment's editor"));
    type("zelto-tax-treatment-name", name);
    type("zelto-tax-treatment-code", code);
    type("zelto-tax-treatment-percentage", percentage);
    // Where it applies: the country or the fiscal zone the shop's settings ask for.
    if (shown("zelto-tax-treatment-country"))
        type("zelto-tax-treatment-country", QStringLiteral("MX"));
    if (auto* zone = shown<QComboBox>("zelto-tax-treatment-zone")) {
        zone->setCurrentIndex(1);
        Q_EMIT zone->activated(1);
    }
    click("zelto-tax-treatment-create");
    waitFor([&] { return !editor->isVisible(); }, QStringLiteral("the treatment created"));
    tell(QStringLiteral("tax"), {code, percentage});
}

// An operator invited in "Cajas y operadores": "operator EMAIL ROLE".
void inviteOperator(const QString& email)
{
    settingsSection("team");
    click("zelto-organization-section-operators");
    click("zelto-organization-invite");
    type("zelto-organization-operator-email", email);
    tellLayoutFaults(QStringLiteral("the operator's invitation"));
    const QString role = waitShown<QComboBox>("zelto-organization-operator-role")->currentText();
    if (shown("zelto-organization-operator-branch"))
        pick("zelto-organization-operator-branch", QStringLiteral("Centro"));
    else
        click("zelto-organization-operator-branch-branch-1");
    click("zelto-organization-editor-submit");
    waitFor([] { return !shown("zelto-organization-editor-submit"); }, QStringLiteral("the operator invited"));
    tell(QStringLiteral("operator"), {email, role});
}

// The receipts' logo, a PNG made here, in "Tickets e impresora", "Marca":
// "logo PRIMARY SECONDARY".
void chooseLogo(const QString& folder)
{
    QWidget& window = settingsSection("printing");
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>(QStringLiteral("zelto-printer-settings")))
        tabs->setCurrentIndex(tabs->count() - 1);
    // The brand as the service holds it, loaded and settled, before a logo is chosen.
    waitFor(
        [] {
            auto* refresh = shown<QAbstractButton>("zelto-branding-refresh");
            if (refresh && refresh->isEnabled() && refresh->text() == QStringLiteral("Cargar"))
                refresh->click();
            return refresh && refresh->isEnabled() && shown("zelto-branding-choose-dataUri");
        },
        QStringLiteral("the brand loaded"));
    QImage logo(240, 120, QImage::Format_ARGB32);
    logo.fill(QColor(QStringLiteral("#6b3e26")));
    const QString path = folder + QStringLiteral("/logo.png");
    if (!logo.save(path, "PNG"))
        throw Fault("the logo could not be written");
    tellLayoutFaults(QStringLiteral("the brand"));
    answerFilePanelWith(path);
    click("zelto-branding-choose-dataUri");
    type("zelto-branding-primary", QStringLiteral("#6B3E26"));
    type("zelto-branding-secondary", QStringLiteral("#F4E6D8"));
    click("zelto-branding-save");
    waitFor(
        [] {
            auto* notice = shown<QLabel>("zelto-branding-notice");
            return (notice && !notice->text().isEmpty()) || shown("zelto-branding-error");
        },
        QStringLiteral("the brand saved"));
    if (auto* error = shown<QLabel>("zelto-branding-error"); error && !error->text().isEmpty())
        throw Fault("the brand was not saved: " + error->text().toStdString());
    tell(QStringLiteral("logo"), {waitShown<QLineEdit>("zelto-branding-primary")->text(),
                                  waitShown<QLineEdit>("zelto-branding-secondary")->text()});
}

// The fiscal rules for orders prepared without a connection, in "Datos y
// respaldo": "offline-rules LINE".
void downloadOfflineRules()
{
    settingsSection("data");
    click("zelto-offline-download-fiscal");
    waitFor(
        [] {
            auto* notice = shown<QLabel>("zelto-offline-notice");
            return (notice && notice->text() == QStringLiteral("Reglas fiscales descargadas.")) || shown("zelto-offline-error");
        },
        QStringLiteral("the fiscal rules downloaded"));
    if (auto* error = shown<QLabel>("zelto-offline-error"); error && !error->text().isEmpty())
        throw Fault("the rules were not downloaded: " + error->text().toStdString());
    tellLayoutFaults(QStringLiteral("the data and backup settings"));
    tell(QStringLiteral("offline-rules"), {waitShown<QLabel>("zelto-offline-rules")->text()});
    // Back to the register's window.
    waitShown("zelto-settings-sidebar")->window()->close();
}

// A support ticket from the register's help, with a picture of the fault
// from `folder`: "ticket-description TEXT", "ticket-file NAME SHA256",
// "ticket TITLE".
void openTicket(const QString& title, const QString& description, const QString& folder)
{
    click("zelto-pos-support");
    click("zelto-connected-support-section-tickets");
    click("zelto-support-tickets-create");
    type("zelto-support-ticket-title", title);
    auto* text = waitShown<QPlainTextEdit>("zelto-support-ticket-description");
    text->setFocus();
    QTest::keyClicks(text, description);
    QImage cut(200, 60, QImage::Format_RGB32);
    cut.fill(Qt::white);
    const QString path = folder + QStringLiteral("/logo-cortado.png");
    if (!cut.save(path, "PNG"))
        throw Fault("the ticket's picture could not be written");
    QFile picture(path);
    if (!picture.open(QIODevice::ReadOnly))
        throw Fault("the ticket's picture could not be read");
    const QByteArray digest = QCryptographicHash::hash(picture.readAll(), QCryptographicHash::Sha256).toHex();
    answerFilePanelWith(path);
    click("zelto-support-attachments-add");
    waitShown("zelto-support-attachment-0");
    tell(QStringLiteral("ticket-description"), {description});
    tell(QStringLiteral("ticket-file"), {QFileInfo(path).fileName(), QString::fromLatin1(digest)});
    tellLayoutFaults(QStringLiteral("the new ticket"));
    click("zelto-support-ticket-submit");
    waitFor([] { return !shown("zelto-support-ticket-submit") || shown("zelto-support-ticket-editor-note"); },
            QStringLiteral("the ticket created"));
    if (auto* failure = shown<QLabel>("zelto-support-ticket-editor-failure"); failure && !failure->text().isEmpty())
        throw Fault("the ticket was not created: " + failure->text().toStdString());
    tell(QStringLiteral("ticket"), {title});
}

// A free local business kept on this computer before the shop moved to
// Quembino, what the migration carries: 60 articles with photos as heavy as
// a local photo may be (every third a PNG cut out on a see-through field),
// one of them without a category, and 200 sales that keep their articles'
// photos.
void keepFreeLocalBusiness(ZeltoSettingsStore& settings)
{
    ZeltoDemoRepository repository = ZeltoDemoRepository::freeLocalInApplicationSupport();
    FakeClock clock;
    ZeltoDemoState business =
        photoShop(clock, ZeltoFreeInstallation::identifier(QFileInfo(repository.url()).absolutePath()), 60, true);
    business.catalog.back().category = QString();
    repository.save(business, 0);
    ZeltoFreeLocalProfile{QStringLiteral("Panadería Lupita"), QStringLiteral("Lupita Ortiz")}.save(settings, false);
    // What it holds to be imported, the walk-in customer being every shop's.
    std::set<QString> photos;
    for (const ZeltoProduct& product : business.catalog)
        if (product.image)
            photos.insert(*product.image);
    tell(QStringLiteral("local-business"),
         {QString::number(business.catalog.size()),
          QString::number(std::count_if(business.customers.begin(), business.customers.end(),
                                        [](const ZeltoCustomer& customer) { return customer.id != QLatin1String("public"); })),
          QString::number(business.sales.size()), QString::number(business.closedShifts.size()),
          QString::number(photos.size())});
}

// The records the migration left in the service beside the business, as
// "Registros importados" in "Datos y respaldo" lists them: "imported-records
// ROWS PAGES" of its first page.
void browseImportedRecords()
{
    settingsSection("data");
    click("zelto-connected-data-imported");
    QSet<QString> rows;
    waitFor(
        [&] {
            rows.clear();
            static const QRegularExpression row(QStringLiteral("^zelto-imported-record-rec-[0-9]+$"));
            for (QWidget* window : QApplication::topLevelWidgets())
                for (QWidget* each : window->findChildren<QWidget*>(row))
                    if (each->isVisible())
                        rows.insert(each->objectName());
            return !rows.isEmpty();
        },
        QStringLiteral("the imported records listed"));
    QWidget* browser = waitShown("zelto-imported-records");
    tellLayoutFaults(QStringLiteral("the imported records"), browser->window());
    auto* page = shown<QLabel>("zelto-imported-records-page");
    tell(QStringLiteral("imported-records"),
         {QString::number(rows.size()), page ? page->text().section(QLatin1Char(' '), -1) : QStringLiteral("1")});
    click("zelto-imported-records-close");
}

// The article created in the back office, sold at the register in a shift
// opened for it, which its badge said had none, and closed again with its
// ticket printed: "shift-badge TITLE", "shift-opened FUND", "sale FOLIO cash
// TOTAL CHANGE OWED", "close EXPECTED COUNTED", "close-ticket MESSAGE".
void sellNewArticle(const QString& name, const QString& received)
{
    ShopDaySteps::sellingReady();
    ShopDaySteps::tellShiftBadge();
    ShopDaySteps::openShift(QStringLiteral("200.00"));
    ShopDaySteps::sellingReady();
    click("zelto-connected-catalog-refresh");
    ShopDaySteps::add(ShopDaySteps::productNamed(name));
    ShopDaySteps::charge(received);
    ShopDaySteps::tellReceipt(QStringLiteral("cash"));
    ShopDaySteps::confirmClose();
    waitFor([] { return showsText(ShopDaySteps::cashSection(), QStringLiteral("Turno cerrado")); },
            QStringLiteral("the shift closed"));
    ShopDaySteps::closeReport();
}

}  // namespace

// The morning in the back office: stock in and out, a new article and a
// new customer.
ZELTO_TEST_CHILD(backOfficeMorning)
{
    return runInProgram(arguments, [&arguments](ConnectedProgram& program) {
        ShopDaySteps::useReceiptPrinter(program.app.thermalPrinter(), uint16_t(arguments.value(1).toUInt()));
        signInToCajaUno();
        newCategory(QStringLiteral("Postres"), QStringLiteral("Pasteles"));
        newTaxTreatment(QStringLiteral("IVA frontera"), QStringLiteral("IVA8"), QStringLiteral("8"));
        inviteOperator(QStringLiteral("carla.mendez@correo.example"));
        chooseLogo(arguments.at(0));
        downloadOfflineRules();
        click("zelto-pos-inventory");
        click("zelto-connected-inventory-refresh");
        moveStock(QStringLiteral("AGU-001"), 0, QStringLiteral("12"), QStringLiteral("Compra a proveedor"));
        moveStock(QStringLiteral("AGU-001"), 1, QStringLiteral("3"), QStringLiteral("Merma"));
        newArticle(QStringLiteral("Chocolate caliente"), QStringLiteral("CHO-001"), QStringLiteral("45.50"),
                   QStringLiteral("Postres · Pasteles"), QStringLiteral("IVA frontera"));
        newCustomer(QStringLiteral("Lucía"), QStringLiteral("Fernández"), QStringLiteral("lucia@example.com"));
        openTicket(QStringLiteral("La impresora corta el ticket"), QStringLiteral("Desde ayer el logo sale cortado."),
                   arguments.at(0));
        sellNewArticle(QStringLiteral("Chocolate caliente"), QStringLiteral("50"));
        // The free local business goes to Quembino; the test kills the
        // program once the second part of its copy has left, its answer unread.
        keepFreeLocalBusiness(program.defaults);
        ZeltoMacMigrationView& sheet = migrationSheet();
        sheet.coordinator()->setStepObserver([](const ZeltoMacMigrationCoordinator::StepEvent& event) {
            if (event.step == ZeltoMacMigrationCoordinator::Step::sent && event.action == ZeltoMacMigrationAction::upload
                && event.chunk == 1)
                TestChild::sayThenWait("uploading");
        });
        click("zelto-migration-prepare");
        confirmMigrationStep("zelto-migration-upload", "zelto-migration-confirm-upload-accept");
        waitFor([] { return false; }, QStringLiteral("the kill during the upload"), 120000);
    });
}

// The evening, in the program started again: the migration the kill
// interrupted is taken up where it stopped and imported once.
ZELTO_TEST_CHILD(backOfficeEvening)
{
    return runInProgram(arguments, [](ConnectedProgram&) {
        waitShown("zelto-connected-register-workspace");
        migrationSheet();
        waitFor([] { return shown("zelto-migration-upload") || shown("zelto-migration-import"); },
                QStringLiteral("the interrupted migration offered"));
        if (shown("zelto-migration-upload"))
            confirmMigrationStep("zelto-migration-upload", "zelto-migration-confirm-upload-accept");
        confirmMigrationStep("zelto-migration-import", "zelto-migration-confirm-import-accept");
        auto* receipt = waitShown("zelto-migration-receipt");
        // The sheet alone: the register's window behind it is not this day's screen.
        tellLayoutFaults(QStringLiteral("the completed migration"), receipt->window());
        tell(QStringLiteral("migration"), {rowValue(receipt), rowValue(shown("zelto-migration-chunks"))});
        click("zelto-migration-close");
        browseImportedRecords();
    });
}

namespace {

class BackOfficeDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("ZELTO_TEST_SECRET_SERVICE") != QLatin1String("1"))
            GTEST_SKIP() << "no Secret Service: run through tools/test";
        // The migration's receipt is signed by the fake's own key, which only
        // a build for staging runs trusts (tools/setup's default; never a
        // package).
        if (!ZeltoStagingKeys::buildAccepts())
            GTEST_SKIP() << "this build trusts no staging key: configure with -DZELTO_STAGING_KEYS=ON";
        ASSERT_TRUE(folder.isValid());
        prepareDayFolder(folder.path());
    }

    int run(const ShopFake& fake, const QString& name, const char* stopAt = nullptr, const QStringList& arguments = {})
    {
        return runChild(&fake, folder.path(), name, arguments, shown, stopAt);
    }

    std::string said(ShopFake& fake) const
    {
        return (shown + fake.lines()).join(QLatin1Char('\n')).toStdString();
    }

    QTemporaryDir folder;
    QStringList shown;
};

TEST_F(BackOfficeDayTest, ABackOfficeDayMatchesTheServiceWithoutDoubles)
{
    ShopFake fake({QStringLiteral("--role"), QStringLiteral("admin")});
    ASSERT_TRUE(fake.listening());
    LoopbackPrinter printer;
    // Killed once the second part of the migration's copy has left.
    ASSERT_EQ(run(fake, QStringLiteral("backOfficeMorning"), "uploading", {QString::number(printer.port())}), -1)
        << said(fake);
    ASSERT_TRUE(printer.waitForFinishedConnections(1)) << "the close's ticket";
    ASSERT_EQ(run(fake, QStringLiteral("backOfficeEvening")), 0) << said(fake);
    const std::optional<JsonValue> dump = fake.dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(BackOfficeDayCheck::faults(*dump, shown).join(QLatin1Char('\n')).toStdString(), "") << said(fake);
    // The close of the shift that sold the new article, printed, row by row.
    EXPECT_EQ(ShopDayCheck::closeTicketFaults(*dump, shown, printer.received()).join(QLatin1Char('\n')).toStdString(), "")
        << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown shift-badge Sin_turno_abierto")).size(), 1) << said(fake);
    // Every step was seen through to what its screen showed.
    for (const auto& [what, times] : std::initializer_list<std::pair<const char*, qsizetype>>{
             {"category", 1}, {"tax", 1}, {"operator", 1}, {"logo", 1}, {"offline-rules", 1}, {"stock", 2},
             {"article", 1}, {"customer", 1}, {"ticket", 1}, {"ticket-file", 1}, {"sale", 1}, {"close", 1},
             {"close-ticket", 1}, {"local-business", 1},
             {"migration", 1}, {"imported-records", 1}})
        EXPECT_EQ(shown.filter(QStringLiteral("shown %1 ").arg(QLatin1String(what))).size(), times) << what;
    EXPECT_EQ(shown.filter(QStringLiteral("shown layout ")).join(QLatin1Char('\n')).toStdString(), "");
    std::cout << said(fake) << std::endl;
}

}  // namespace
