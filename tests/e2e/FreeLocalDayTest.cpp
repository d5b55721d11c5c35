#include <iostream>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/session/ZeltoStagingKeys.h"
#include "domain/ZeltoMoney.h"
#include "e2e/DayDump.h"
#include "e2e/FreeLocalDayCheck.h"
#include "e2e/FreeLocalFile.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopDaySteps.h"
#include "e2e/ShopFake.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "migration/ZeltoMacMigrationCoordinator.h"
#include "migration/ZeltoMacMigrationView.h"
#include "support/TestChild.h"
#include "support/TestPictures.h"

// A free local shop's day through the real program, on this computer alone:
// the register in a child of this test, its window offscreen at
// 1,024 × 768, its business in a folder the restarts share. It sells in
// each tender, cancels a sale, takes cash out, saves a backup, sells once
// more, restores the backup, sells again, is killed (SIGKILL) once a sale is
// confirmed and closes the shift by denominations; then the test reads the
// stored file itself and holds it against what the screens showed. The
// same business, its articles given photos, then goes to the fake service,
// the program killed while its copy is on its way.

using namespace ProgramDriver;

namespace {

// A visible button reading `text`, or read aloud so ("Agregar Latte").
QAbstractButton* freeButton(const QString& text)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->isEnabled()
                    && (button->text() == text || button->accessibleName() == text
                        || button->accessibleDescription() == text))
                    return button;
    return nullptr;
}

void pressFree(const QString& text)
{
    QAbstractButton* button = nullptr;
    try {
        waitFor([&] { return (button = freeButton(text)) != nullptr; }, text + QStringLiteral(" offered"));
    } catch (const Fault&) {
        QStringList offered;
        for (QWidget* window : QApplication::topLevelWidgets())
            for (QAbstractButton* each : window->findChildren<QAbstractButton*>())
                if (each->isVisible())
                    offered << each->text() + u'/' + each->accessibleName() + (each->isEnabled() ? u'+' : u'-');
        throw Fault(QStringLiteral("%1 among %2").arg(text, offered.join(u';')).toStdString());
    }
    button->click();
}

// The field of the visible window `sheet` read aloud as `name`.
QLineEdit* fieldNamed(const QWidget& sheet, const QString& name)
{
    for (QLineEdit* line : sheet.findChildren<QLineEdit*>())
        if (line->isVisible() && line->accessibleName() == name)
            return line;
    throw Fault("no field " + name.toStdString());
}

// The value of a summary row named `name` of `root`.
QString valueOfRow(const QWidget& root, const char* name)
{
    return rowValue(root.findChild<QWidget*>(QString::fromLatin1(name)));
}

// "Abrir negocio local" with the business's and owner's names (asked only
// the first time), until its register shows: "free-store PATH".
void openFreeBusiness()
{
    waitFor([] { return shown("zelto-free-open") || shown("zelto-local-window"); },
            QStringLiteral("the free local panel or its register"));
    if (shown("zelto-free-open")) {
        // Pasted, as a name with accents is.
        if (auto* name = shown<QLineEdit>("zelto-free-business-name"); name && name->text().isEmpty())
            name->setText(QStringLiteral("Panadería Lupita"));
        if (auto* owner = shown<QLineEdit>("zelto-free-owner-name"); owner && owner->text().isEmpty())
            owner->setText(QStringLiteral("Lupita Ortiz"));
        click("zelto-free-open");
    }
    waitShown("zelto-local-window");
    tell(QStringLiteral("free-store"), {ZeltoDemoRepository::freeLocalInApplicationSupport().url()});
}

// A new article of the catalog, from "Inventario": "free-article NAME".
void newFreeArticle(const QString& name, const QString& sku, const QString& price, const QString& stock)
{
    click("zelto-pos-inventory");
    click("zelto-local-inventory-new");
    auto* nameField = waitShown<QLineEdit>("zelto-local-product-name");
    QWidget* sheet = nameField->window();
    nameField->setText(name);
    type("zelto-local-product-sku", sku);
    type("zelto-local-product-price", price);
    if (auto* category = shown<QComboBox>("zelto-local-product-category")) {
        if (category->isEditable())
            category->setEditText(QStringLiteral("Panadería"));
        else if (category->count() > 1)
            category->setCurrentIndex(1);
    } else if (auto* typed = shown<QLineEdit>("zelto-local-product-category")) {
        typed->setText(QStringLiteral("Panadería"));
    }
    // Prices with 16 % of tax.
    auto* tax = waitShown<QComboBox>("zelto-local-product-tax");
    for (int item = 0; item < tax->count(); ++item)
        if (tax->itemText(item).contains(QStringLiteral("16")))
            tax->setCurrentIndex(item);
    auto* tracks = waitShown<QAbstractButton>("zelto-local-product-tracks-stock");
    if (tracks->isChecked() == stock.isEmpty())
        tracks->click();
    if (!stock.isEmpty())
        type("zelto-local-product-stock", stock);
    tellLayoutFaults(QStringLiteral("the new article"), sheet);
    click("zelto-local-product-save");
    waitFor([&] { return !sheet->isVisible(); }, QStringLiteral("the article saved"));
    tell(QStringLiteral("free-article"), {sku});
}

// The shift opened with `fund`: "free-shift FUND".
void openFreeShift(const QString& fund)
{
    click("zelto-pos-cash");
    click("zelto-local-cash-open");
    QWidget* sheet = waitShown("zelto-local-cash-open-sheet");
    type(fieldNamed(*sheet, QStringLiteral("Fondo inicial")), fund);
    qobject_cast<QAbstractButton*>(buttonLabelled(*sheet, QStringLiteral("Abrir turno")))->click();
    waitFor([] { return !shown("zelto-local-cash-open-sheet"); }, QStringLiteral("the shift opened"));
    tell(QStringLiteral("free-shift"), {ZeltoMoney::formatted(ShopDaySteps::centsOf(fund))});
}

// The register's order charged in `method` ("cash" with `given` handed
// over, "card" or "transfer" with `given` as the reference), after adding
// `articles` (none: the order as it stands): "free-sale FOLIO METHOD TOTAL".
QString sellFree(const QStringList& articles, const QString& method, const QString& given)
{
    click("zelto-pos-register");
    for (const QString& article : articles)
        pressFree(QStringLiteral("Agregar ") + article);
    click("open-checkout");
    click(QStringLiteral("checkout-method-%1").arg(method).toLatin1().constData());
    if (method == QLatin1String("cash")) {
        type("cash-received", given);
    } else {
        type("checkout-reference", given);
        auto* confirmed = waitShown<QAbstractButton>("confirm-external-payment");
        if (!confirmed->isChecked())
            confirmed->click();
    }
    tellLayoutFaults(QStringLiteral("the checkout"));
    click("confirm-checkout");
    auto* subtitle = waitShown<QLabel>("sale-recorded-subtitle");
    const QString folio = subtitle->text().section(QStringLiteral(" · "), 0, 0);
    tell(QStringLiteral("free-sale"), {folio, method, waitShown<QLabel>("sale-recorded-total")->text()});
    return folio;
}

void receiptDone()
{
    click("receipt-done");
    waitFor([] { return !shown("sale-recorded"); }, QStringLiteral("the receipt closed"));
}

// The sale of `folio` cancelled in the sales pane: "free-cancelled FOLIO".
void cancelFree(const QString& folio)
{
    click("zelto-pos-sales");
    type("zelto-local-sales-search", folio);
    auto* table = waitShown<QTableView>("zelto-local-sales-table");
    waitFor([&] { return table->model()->rowCount() == 1; }, QStringLiteral("the sale of ") + folio + QStringLiteral(" found"));
    table->selectRow(0);
    click("zelto-local-sale-cancel");
    waitShown<QPlainTextEdit>("zelto-local-cancellation-reason")->setPlainText(QStringLiteral("El cliente se arrepintió"));
    tellLayoutFaults(QStringLiteral("the cancellation"));
    click("zelto-local-cancellation-submit");
    waitFor([] { return !shown("zelto-local-cancellation-submit"); }, QStringLiteral("the sale cancelled"));
    tell(QStringLiteral("free-cancelled"), {folio});
}

// Cash taken out of the drawer: "free-withdrawal AMOUNT".
void withdrawFree(const QString& amount, const QString& reason)
{
    click("zelto-pos-cash");
    pressFree(QStringLiteral("Registrar movimiento"));
    QWidget* sheet = waitShown("zelto-local-cash-movement-sheet");
    qobject_cast<QAbstractButton*>(buttonLabelled(*sheet, QStringLiteral("Salida")))->click();
    type(fieldNamed(*sheet, QStringLiteral("Importe")), amount);
    type(fieldNamed(*sheet, QStringLiteral("Motivo")), reason);
    tellLayoutFaults(QStringLiteral("the cash movement"), sheet);
    qobject_cast<QAbstractButton*>(buttonLabelled(*sheet, QStringLiteral("Registrar")))->click();
    waitFor([] { return !shown("zelto-local-cash-movement-sheet"); }, QStringLiteral("the movement recorded"));
    tell(QStringLiteral("free-withdrawal"), {ZeltoMoney::formatted(ShopDaySteps::centsOf(amount))});
}

// Back to the register's window from the settings and the free local panel.
void backToRegister()
{
    if (auto* settings = shown("zelto-settings-sidebar"))
        settings->window()->close();
    if (shown("zelto-free-open"))
        click("zelto-free-open");
    waitShown("zelto-local-window");
}

// The free local panel of the business, from "Datos y respaldo".
void freePanel()
{
    ShopDaySteps::settingsSection("data");
    click("zelto-settings-open-backup");
    waitShown("zelto-free-panel");
}

// "Guardar respaldo…" into `path`: "free-backup".
void saveFreeBackup(const QString& path)
{
    freePanel();
    ShopDaySteps::answerFilePanelWith(path);
    click("zelto-free-save-backup");
    waitFor([&] { return QFileInfo::exists(path) && shown<QLabel>("zelto-free-message"); }, QStringLiteral("the backup saved"));
    tellLayoutFaults(QStringLiteral("the free local panel"));
    tell(QStringLiteral("free-backup"), {});
    backToRegister();
}

// "Restaurar respaldo…" of `path`, confirmed: "free-restored".
void restoreFreeBackup(const QString& path)
{
    freePanel();
    ShopDaySteps::answerFilePanelWith(path);
    click("zelto-free-restore-backup");
    click("zelto-free-restore-confirm");
    waitFor(
        [] {
            auto* message = shown<QLabel>("zelto-free-message");
            return message && message->text().startsWith(QStringLiteral("Respaldo restaurado."));
        },
        QStringLiteral("the backup restored"));
    tell(QStringLiteral("free-restored"), {});
}

// The shift closed counting the expected cash in notes and coins:
// "free-close EXPECTED COUNTED".
void closeFreeShift()
{
    click("zelto-pos-cash");
    pressFree(QStringLiteral("Preparar cierre"));
    QWidget* sheet = nullptr;
    waitFor([&] { return (sheet = shown("cash-close-expected")) != nullptr; }, QStringLiteral("the close sheet"));
    sheet = sheet->window();
    const QString expected = valueOfRow(*sheet, "cash-close-expected");
    qobject_cast<QAbstractButton*>(buttonLabelled(*sheet, QStringLiteral("Denominaciones")))->click();
    int64_t left = ShopDaySteps::centsOf(expected);
    for (const int64_t note : {int64_t(50000), int64_t(20000), int64_t(10000), int64_t(5000), int64_t(2000), int64_t(1000),
                               int64_t(500), int64_t(200), int64_t(100), int64_t(50)}) {
        if (left / note == 0)
            continue;
        type(sheet->findChild<QLineEdit*>(QStringLiteral("cash-denomination-") + QString::number(note)),
             QString::number(left / note));
        left %= note;
    }
    const QString counted = valueOfRow(*sheet, "cash-close-counted");
    tellLayoutFaults(QStringLiteral("the close"), sheet);
    click("cash-close-submit");
    waitFor([] { return !shown("cash-close-submit"); }, QStringLiteral("the shift closed"));
    tell(QStringLiteral("free-close"), {expected, counted});
}

}  // namespace

// The morning: the business opened, its sample order charged in cash, a sale
// by card and one by transfer, the card one cancelled, cash taken out, a
// backup saved, one more sale, and the backup restored.
ZELTO_TEST_CHILD(freeMorning)
{
    return runInProgram(
        arguments,
        [&arguments](Program&) {
            openFreeBusiness();
            tellLayoutFaults(QStringLiteral("the free local register"));
            newFreeArticle(QStringLiteral("Concha de vainilla"), QStringLiteral("PAN-001"), QStringLiteral("18.00"),
                           QStringLiteral("40"));
            newFreeArticle(QStringLiteral("Café de olla"), QStringLiteral("CAF-001"), QStringLiteral("32.00"), QString());
            newFreeArticle(QStringLiteral("Pan de muerto"), QStringLiteral("PAN-002"), QStringLiteral("45.00"),
                           QStringLiteral("20"));
            openFreeShift(QStringLiteral("500.00"));
            sellFree({QStringLiteral("Concha de vainilla"), QStringLiteral("Café de olla")}, QStringLiteral("cash"),
                     QStringLiteral("100"));
            receiptDone();
            const QString card = sellFree({QStringLiteral("Pan de muerto"), QStringLiteral("Café de olla")},
                                          QStringLiteral("card"), QStringLiteral("4242"));
            receiptDone();
            sellFree({QStringLiteral("Café de olla")}, QStringLiteral("transfer"), QStringLiteral("SPEI 0981"));
            receiptDone();
            cancelFree(card);
            withdrawFree(QStringLiteral("50.00"), QStringLiteral("Pago a proveedor"));
            const QString backup = arguments.at(0) + QStringLiteral("/respaldo.json");
            saveFreeBackup(backup);
            sellFree({QStringLiteral("Concha de vainilla")}, QStringLiteral("cash"), QStringLiteral("20"));
            receiptDone();
            restoreFreeBackup(backup);
        },
        Program::Mode::freeLocal);
}

// The afternoon, in the program started again on the restored business: a
// sale confirmed, where the test kills the program.
ZELTO_TEST_CHILD(freeAfternoon)
{
    return runInProgram(
        arguments,
        [](Program&) {
            openFreeBusiness();
            sellFree({QStringLiteral("Pan de muerto"), QStringLiteral("Concha de vainilla")}, QStringLiteral("cash"),
                     QStringLiteral("100"));
            TestChild::sayThenWait("confirmed");
        },
        Program::Mode::freeLocal);
}

// The evening, in the program started once more: the shift closed by
// denominations.
ZELTO_TEST_CHILD(freeEvening)
{
    return runInProgram(
        arguments,
        [](Program&) {
            openFreeBusiness();
            closeFreeShift();
        },
        Program::Mode::freeLocal);
}

// The business, its articles given photos (two of one picture, one of
// another), taken to the service by its owner signed in as an
// administrator; the test kills the program once the second part of its
// copy has left.
ZELTO_TEST_CHILD(freeMigrating)
{
    return runInProgram(arguments, [](Program&) {
        const ZeltoDemoRepository repository = ZeltoDemoRepository::freeLocalInApplicationSupport();
        ZeltoDemoState business = *repository.load();
        const int64_t revision = business.revision;
        // Pictures that do not compress, so the copy travels in parts.
        QImage noise(420, 420, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y + 13) % 253, (x + y * 31) % 255));
        const QString first = TestPictures::dataURL("png", TestPictures::encoded(noise, "png"));
        const QString second = TestPictures::dataURL("png", TestPictures::encoded(noise.mirrored(true, false), "png"));
        for (ZeltoProduct& product : business.catalog)
            product.image.reset();
        business.catalog[0].image = first;
        business.catalog[1].image = first;
        business.catalog[2].image = second;
        business.revision = revision + 1;
        repository.save(business, revision);
        tell(QStringLiteral("free-photos"), {QStringLiteral("2")});
        signInToCajaUno();
        ZeltoMacMigrationView& sheet = ShopDaySteps::migrationSheet();
        sheet.coordinator()->setStepObserver([](const ZeltoMacMigrationCoordinator::StepEvent& event) {
            if (event.step == ZeltoMacMigrationCoordinator::Step::sent && event.action == ZeltoMacMigrationAction::upload
                && event.chunk == 1)
                TestChild::sayThenWait("uploading");
        });
        click("zelto-migration-prepare");
        ShopDaySteps::confirmMigrationStep("zelto-migration-upload", "zelto-migration-confirm-upload-accept");
        waitFor([] { return false; }, QStringLiteral("the kill during the upload"), 120000);
    });
}

// The migration the kill interrupted, taken up where it stopped and
// imported once, in the program started again.
ZELTO_TEST_CHILD(freeMigrated)
{
    return runInProgram(arguments, [](Program&) {
        waitShown("zelto-connected-register-workspace");
        ShopDaySteps::migrationSheet();
        waitFor([] { return shown("zelto-migration-upload") || shown("zelto-migration-import"); },
                QStringLiteral("the interrupted migration offered"));
        if (shown("zelto-migration-upload"))
            ShopDaySteps::confirmMigrationStep("zelto-migration-upload", "zelto-migration-confirm-upload-accept");
        ShopDaySteps::confirmMigrationStep("zelto-migration-import", "zelto-migration-confirm-import-accept");
        auto* receipt = waitShown("zelto-migration-receipt");
        tellLayoutFaults(QStringLiteral("the completed migration"), receipt->window());
        tell(QStringLiteral("migration"), {rowValue(receipt), rowValue(shown("zelto-migration-chunks"))});
        click("zelto-migration-close");
    });
}

namespace {

class FreeLocalDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        prepareDayFolder(folder.path());
    }

    int run(const ShopFake* fake, const QString& name, const char* stopAt = nullptr)
    {
        return runChild(fake, folder.path(), name, {}, shown, stopAt);
    }

    std::string said() const { return shown.join(QLatin1Char('\n')).toStdString(); }

    // The stored business as this test reads it, from the path the program told.
    JsonValue stored() const
    {
        QString path;
        for (const QString& line : shown)
            if (line.startsWith(QLatin1String("shown free-store ")))
                path = line.mid(QStringLiteral("shown free-store ").size());
        return FreeLocalFile::document(path);
    }

    QTemporaryDir folder;
    QStringList shown;
};

// The day through the window, with a restore and a kill: every sale the
// screens confirmed is in the file once, no folio went to two sales, the
// close expected what the screen said and what the shift's records add up
// to. Then the business goes to the service once, photos and all, though
// the program was killed while its copy was on its way.
TEST_F(FreeLocalDayTest, AFreeLocalDayKeepsEverySaleOnceAndMigratesOnce)
{
    ASSERT_EQ(run(nullptr, QStringLiteral("freeMorning")), 0) << said();
    // Killed right after the sale is confirmed.
    ASSERT_EQ(run(nullptr, QStringLiteral("freeAfternoon"), "confirmed"), -1) << said();
    ASSERT_EQ(run(nullptr, QStringLiteral("freeEvening")), 0) << said();
    const JsonValue document = stored();
    EXPECT_EQ(FreeLocalDayCheck::faults(document, shown).join(QLatin1Char('\n')).toStdString(), "") << said();
    EXPECT_EQ(shown.filter(QStringLiteral("shown layout ")).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(shown.filter(QStringLiteral("shown free-sale ")).size(), 5) << said();
    EXPECT_EQ(shown.filter(QStringLiteral("shown free-article ")).size(), 3) << said();
    EXPECT_EQ(shown.filter(QStringLiteral("shown free-close ")).size(), 1) << said();

    if (qEnvironmentVariable("ZELTO_TEST_SECRET_SERVICE") != QLatin1String("1"))
        GTEST_SKIP() << "no Secret Service for the migration's sign-in: run through tools/test";
    if (!ZeltoStagingKeys::buildAccepts())
        GTEST_SKIP() << "this build trusts no staging key: configure with -DZELTO_STAGING_KEYS=ON";
    ShopFake fake({QStringLiteral("--role"), QStringLiteral("admin")});
    ASSERT_TRUE(fake.listening());
    ASSERT_EQ(run(&fake, QStringLiteral("freeMigrating"), "uploading"), -1) << said() << fake.lines().join('\n').toStdString();
    ASSERT_EQ(run(&fake, QStringLiteral("freeMigrated")), 0) << said() << fake.lines().join('\n').toStdString();
    const std::optional<JsonValue> dump = fake.dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(DayDump::serviceFaults(*dump).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(FreeLocalDayCheck::migrationFaults(stored(), *dump, 2).join(QLatin1Char('\n')).toStdString(), "");
    std::cout << said() << std::endl;
}

}  // namespace
