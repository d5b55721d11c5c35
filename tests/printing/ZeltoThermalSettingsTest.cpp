/*
 * Drives the thermal printer settings pane through its real widgets, then checks the draft and
 * state its model holds, the configuration the printer keeps and the data that reaches a loopback
 * printer. An in-memory store feeds the printer object, and the printer feeds the pane. A test
 * that needs a starting configuration saves it to the printer first and calls open() afterwards.
 * It then acts on widgets found by object name or text, or on the model directly, and waits on the
 * model's state where work finishes later.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "PrintingTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalSettings.h"
#include "support/LoopbackPrinter.h"
#include "support/WaitFor.h"

using namespace PrintingTest;
using Route = ZeltoPrinterConfiguration::Route;

namespace {

// The members stand in dependency order: the printer is built from the settings and the pane from
// the printer. Destruction runs in reverse, so the pane goes while the printer and its store still
// exist. Keep that order when adding members.
class ThermalSettingsTest : public ::testing::Test {
protected:
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    LoopbackPrinter network;
    // Stays null until open() runs. The helpers below dereference it, so a test must call open()
    // before using them.
    std::unique_ptr<ZeltoThermalSettings> pane;

    // Builds the pane from whatever the printer holds at that moment, which is why tests save
    // first. The events are processed once so that showing and layout take effect before a test
    // looks at widgets. The lookups let a test replace how devices are found; the default passes
    // none.
    void open(ZeltoThermalSettingsModel::Lookups lookups = {})
    {
        pane = std::make_unique<ZeltoThermalSettings>(printer, std::move(lookups));
        pane->resize(700, 900);
        pane->show();
        QCoreApplication::processEvents();
    }

    ZeltoThermalSettingsModel& model() { return pane->model(); }

    template <class T = QWidget> T* named(const char* name) const
    {
        return pane->findChild<T*>(QString::fromLatin1(name));
    }

    // Asks whether the widget would show inside the pane, so the answer does not depend on the
    // desktop or on other windows covering it. A hidden parent group makes its children count as
    // hidden. A name that finds no widget also gives false.
    bool visible(const char* name) const
    {
        const QWidget* found = named(name);
        return found && found->isVisibleTo(pane.get());
    }

    // Matches the whole text exactly and tries buttons before labels, so a checkbox or push button
    // wins over a label with the same words. Returns null when nothing matches; callers that need
    // the widget must check.
    QWidget* labelled(const QString& text) const
    {
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
            if (button->text() == text)
                return button;
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    }

    // The counterpart of visible() for widgets known by their text. Text the pane does not
    // currently carry gives false, just like text on a hidden widget.
    bool shown(const QString& text) const
    {
        const QWidget* found = labelled(text);
        return found && found->isVisibleTo(pane.get());
    }

    // Goes through key events because QLineEdit emits textEdited for typing but not for setText.
    // The pane therefore sees each step: retyping 80 as 81 passes through an empty field and "8"
    // before "81".
    static void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Reads the rows in display order, so comparing the result checks order and duplicates as well
    // as content.
    static QStringList items(const QComboBox* picker)
    {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    }
};

}  // namespace

TEST_F(ThermalSettingsTest, ThePaperPickerOffersEveryPaperAndChangesTheDraft)
{
    open();
    ZeltoPrinterConfiguration draft = model().state().draft;
    // The system route is the one on which the paper picker is shown.
    draft.route = Route::system;
    draft.paper = ZeltoReceiptPaper::letter;
    model().setDraft(draft);
    auto* picker = named<QComboBox>("zelto-printer-paper");
    ASSERT_NE(picker, nullptr);
    QStringList titles;
    // The expected rows come from the same list of papers the program defines, so a new paper
    // needs no change here, but its title and position must match in the picker.
    for (const ZeltoReceiptPaper paper : kZeltoReceiptPapers)
        titles << title(paper);
    EXPECT_EQ(items(picker), titles);
    EXPECT_EQ(picker->currentText(), title(ZeltoReceiptPaper::letter));

    // findText gives -1 for a missing title, which would clear the selection and fail the checks
    // that follow.
    picker->setCurrentIndex(picker->findText(title(ZeltoReceiptPaper::a4)));
    EXPECT_EQ(model().state().draft.paper, ZeltoReceiptPaper::a4);
    // The refresh the change causes keeps the list and the choice.
    EXPECT_EQ(items(picker), titles);
    EXPECT_EQ(picker->currentText(), title(ZeltoReceiptPaper::a4));
}

TEST_F(ThermalSettingsTest, ShowsWhatTheRouteAndPaperUse)
{
    open();
    // One row is a route and paper with the groups of controls expected for them. The paper
    // matters only on the system route: the raw queue row holds letter paper and still expects the
    // roll controls.
    struct Case {
        const char* name;
        Route route;
        ZeltoReceiptPaper paper;
        // Covers the confirmation, automatic printing, profile and connection check, which are
        // expected on the routes that send ESC/POS directly and not on the system route.
        bool escPOS;
        bool paperPicker;
        // The width fields and the guide preview: expected for thermal paper on the system route
        // and for the other routes whatever the paper.
        bool roll;
        // Narrower than roll: a system printer on a roll shows its widths but neither the column
        // count nor the printed guide.
        bool columns;
    };
    const Case cases[] = {
        {"system on letter", Route::system, ZeltoReceiptPaper::letter, false, true, false, false},
        {"system on A4", Route::system, ZeltoReceiptPaper::a4, false, true, false, false},
        {"system on a roll", Route::system, ZeltoReceiptPaper::thermal, false, true, true, false},
        {"raw queue", Route::raw, ZeltoReceiptPaper::letter, true, false, true, true},
        {"direct USB", Route::usb, ZeltoReceiptPaper::thermal, true, false, true, true},
        {"network", Route::tcp, ZeltoReceiptPaper::thermal, true, false, true, true},
        {"serial", Route::serial, ZeltoReceiptPaper::thermal, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the current draft, so fields not set here carry over from the row before.
        // Any field an expectation depends on has to be set in this loop.
        ZeltoPrinterConfiguration draft = model().state().draft;
        draft.route = c.route;
        draft.paper = c.paper;
        // The notice about the width kept in the firmware is expected below for ESC/POS routes
        // while the print area is not being set.
        draft.thermal.setPrintArea = false;
        model().setDraft(draft);
        EXPECT_TRUE(visible("zelto-printer-route"));
        EXPECT_EQ(shown(QStringLiteral("La impresora acepta tickets ESC/POS")), c.escPOS);
        EXPECT_EQ(shown(QStringLiteral("Imprimir automáticamente al registrar la venta")), c.escPOS);
        EXPECT_EQ(visible("zelto-printer-paper"), c.paperPicker);
        for (const char* rollControl : {"zelto-printer-roll", "zelto-printer-roll-width", "zelto-printer-printable-width",
                                        "zelto-printer-effective-width", "zelto-printer-preview-width-guide"})
            EXPECT_EQ(visible(rollControl), c.roll) << rollControl;
        EXPECT_EQ(visible("zelto-printer-columns"), c.columns);
        EXPECT_EQ(visible("zelto-printer-print-width-guide"), c.columns);
        EXPECT_EQ(shown(QStringLiteral("La impresora conserva el ancho configurado en su firmware.")), c.escPOS);
        EXPECT_EQ(visible("zelto-printer-profile"), c.escPOS);
        EXPECT_EQ(visible("thermal-usb-check"), c.escPOS);
        EXPECT_TRUE(visible("thermal-usb-test"));
        EXPECT_TRUE(visible("zelto-printer-save"));
        // Either text is accepted because the machine running the test may or may not have
        // printers installed. What is checked is that one of them appears on the system route and
        // neither does elsewhere.
        EXPECT_EQ(shown(QStringLiteral("Sin impresoras instaladas")) || shown(QStringLiteral("Instaladas")),
                  c.route == Route::system);
        EXPECT_EQ(visible("zelto-printer-refresh"), c.route != Route::tcp);
    }
}

TEST_F(ThermalSettingsTest, WidthsAreSavedNormalisedAndUnreadableOnesKeepSaveOn)
{
    // Saving before opening makes the draft equal to the stored configuration, so Save starts
    // disabled and a test print is already allowed.
    printer.save(network.route());
    open();
    auto* roll = named<QLineEdit>("zelto-printer-roll-width");
    auto* save = named<QPushButton>("zelto-printer-save");
    EXPECT_EQ(roll->text(), QStringLiteral("80"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(named<QPushButton>("thermal-usb-test")->isEnabled());
    EXPECT_EQ(named<QLabel>("zelto-printer-effective-width")->text(),
              QStringLiteral("80 mm de rollo · 72 mm imprimibles · 48 columnas"));

    // A decimal comma is accepted while typing. The field keeps the typed form until the save,
    // then shows 57.5 with a point, while the roll picker already matches its 57.5 mm row.
    retype(roll, QStringLiteral("57,5"));
    EXPECT_EQ(named<QComboBox>("zelto-printer-roll")->currentText(), QStringLiteral("57.5 mm"));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(printer.configuration().thermal.rollWidthMM, 57.5);
    EXPECT_EQ(roll->text(), QStringLiteral("57.5"));
    EXPECT_FALSE(save->isEnabled());

    // Text that reads as no width: something to save, nothing to test.
    retype(roll, QStringLiteral("57."));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(named<QPushButton>("thermal-usb-test")->isEnabled());
    EXPECT_FALSE(named<QPushButton>("thermal-usb-check")->isEnabled());
    EXPECT_FALSE(visible("zelto-printer-effective-width"));
    // The picker stays on the last width that could be read instead of following the unfinished
    // text.
    EXPECT_EQ(named<QComboBox>("zelto-printer-roll")->currentText(), QStringLiteral("57.5 mm"));
    // Save has to stay clickable here because pressing it is what tells the user why the width is
    // refused. The stored 57.5 is left alone, and the typed text stays in the field to be
    // corrected.
    save->click();
    EXPECT_EQ(model().state().failure,
              QString::fromUtf8(ZeltoThermalSettingsModel::kRollWidthRefused));
    EXPECT_EQ(printer.configuration().thermal.rollWidthMM, 57.5);
    EXPECT_EQ(roll->text(), QStringLiteral("57."));

    // A custom width gets its own row; a preset chosen writes its text.
    retype(roll, QStringLiteral("81"));
    EXPECT_EQ(items(named<QComboBox>("zelto-printer-roll")).last(), QStringLiteral("81 mm · Personalizado"));
    auto* picker = named<QComboBox>("zelto-printer-roll");
    // The link works both ways: typing moves the picker, and picking 80 mm rewrites the text field
    // that held 81.
    picker->setCurrentIndex(picker->findText(QStringLiteral("80 mm")));
    EXPECT_EQ(roll->text(), QStringLiteral("80"));
    EXPECT_EQ(items(picker).size(), 15);
}

TEST_F(ThermalSettingsTest, AnotherDestinationMustBeConfirmedAgainEvenAfterComingBack)
{
    printer.save(network.route());
    open();
    // labelled() returns a plain widget, so the cast also proves that the text belongs to a
    // checkbox and not to a label.
    auto* confirmed = qobject_cast<QCheckBox*>(labelled(QStringLiteral("La impresora acepta tickets ESC/POS")));
    ASSERT_NE(confirmed, nullptr);
    EXPECT_TRUE(confirmed->isChecked());
    auto* route = named<QComboBox>("zelto-printer-route");
    // The confirmation belongs to one destination. Leaving for USB clears it, and returning to the
    // same network route does not bring it back, since the draft does not remember earlier
    // answers.
    route->setCurrentIndex(route->findText(title(Route::usb)));
    EXPECT_FALSE(confirmed->isChecked());
    route->setCurrentIndex(route->findText(title(Route::tcp)));
    EXPECT_EQ(model().state().draft.route, Route::tcp);
    EXPECT_FALSE(confirmed->isChecked());
    EXPECT_FALSE(model().state().draft.escPOSConfirmed);

    // The port alone is another destination too.
    confirmed->setChecked(true);
    // The route stays on the network here, so the cleared box can only come from the edited port.
    retype(named<QLineEdit>("zelto-printer-port"), QStringLiteral("9101"));
    EXPECT_FALSE(confirmed->isChecked());
}

TEST_F(ThermalSettingsTest, ListsRawQueuesAndTheSystemsPrinters)
{
    PrivateCupsd cups;
    REQUIRE_CUPSD(cups);
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("raw58"), network.port()));
    ASSERT_TRUE(cups.addDriverQueue(QStringLiteral("laser"), network.port()));
    ZeltoPrinterConfiguration saved;
    saved.route = Route::raw;
    // This queue is never created below the private CUPS server, so the pane opens with a saved
    // choice that discovery cannot find.
    saved.queue = QStringLiteral("ausente");
    saved.escPOSConfirmed = true;
    printer.save(saved);
    open();
    // This picker is found by its accessible name. The first picker is just a starting value,
    // replaced when the loop meets the right one; the row comparison below would expose a wrong
    // one.
    auto* queue = pane->findChild<QComboBox*>();
    for (QComboBox* picker : pane->findChildren<QComboBox*>())
        if (picker->accessibleName() == QStringLiteral("Cola RAW"))
            queue = picker;
    // Stopping on a failure too ends the wait early, and the next line then reports the failure
    // itself and not a timeout.
    ASSERT_TRUE(waitFor([&] { return !model().state().queues.isEmpty() || model().state().discoveryFailure; }));
    EXPECT_EQ(model().state().discoveryFailure, std::nullopt);
    // The missing saved queue keeps a row of its own so that opening the pane does not silently
    // drop it from the draft. The laser queue is absent because it has a driver, and this list is
    // for raw queues.
    EXPECT_EQ(items(queue), (QStringList{QStringLiteral("Seleccionar"), QStringLiteral("Cola guardada · no disponible"),
                                         QStringLiteral("raw58")}));
    EXPECT_EQ(queue->currentText(), QStringLiteral("Cola guardada · no disponible"));
    EXPECT_EQ(model().state().draft.queue, QStringLiteral("ausente"));
    EXPECT_FALSE(shown(QStringLiteral("Agrega al sistema una cola configurada para datos RAW. Las colas con "
                                      "controlador se usan desde Impresión del sistema.")));

    // The system's route lists every installed printer, driver or not.
    auto* route = named<QComboBox>("zelto-printer-route");
    route->setCurrentIndex(route->findText(title(Route::system)));
    // Installed printers are filled in after the route changes, so the list has to be waited for
    // and not read at once.
    ASSERT_TRUE(waitFor([&] { return !model().state().installed.isEmpty(); }));
    // The expected order has laser first although raw58 was added first.
    EXPECT_EQ(model().state().installed, (QStringList{QStringLiteral("laser"), QStringLiteral("raw58")}));
    EXPECT_TRUE(shown(QStringLiteral("laser, raw58")));
}

TEST_F(ThermalSettingsTest, AQueueThatRejectsJobsChecksRed)
{
    PrivateCupsd cups;
    REQUIRE_CUPSD(cups);
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("raw58"), network.port()));
    ZeltoPrinterConfiguration saved;
    saved.route = Route::raw;
    saved.queue = QStringLiteral("raw58");
    saved.escPOSConfirmed = true;
    printer.save(saved);
    open();
    auto* check = named<QPushButton>("thermal-usb-check");
    check->click();
    ASSERT_TRUE(waitFor([&] { return model().state().outcome.has_value(); }));
    EXPECT_TRUE(model().state().outcome->accepted);
    EXPECT_EQ(named<QLabel>("thermal-test-result")->text(), QStringLiteral("Conexión verificada."));

    // From here the queue still exists but refuses jobs, so the same check must give a different
    // answer.
    ASSERT_TRUE(cups.run(QStringLiteral("cupsreject"), {QStringLiteral("raw58")}));
    check->click();
    // The accepted outcome of the first check may still be in the state right after the click.
    // Waiting for any outcome could read that old one, so the wait asks for a refused one.
    ASSERT_TRUE(waitFor([&] { return model().state().outcome && !model().state().outcome->accepted; }));
    auto* result = named<QLabel>("thermal-test-result");
    EXPECT_EQ(result->text(), QStringLiteral("La cola RAW está pausada o rechaza trabajos."));
    EXPECT_TRUE(result->styleSheet().contains(QStringLiteral("#d70015")));
    // Checking a raw queue asks the print system about it; neither check opened a connection to
    // the printer behind the queue.
    EXPECT_EQ(network.connections(), 0);
}

TEST_F(ThermalSettingsTest, ASaveBetweenPressingATestAndItsSendStopsTheSend)
{
    printer.save(network.route());
    open();
    // The click only starts the test. Nothing between here and the second save waits or processes
    // events, which leaves room for the configuration to change before the send.
    named<QPushButton>("thermal-usb-test")->click();
    // Saved elsewhere before the test leaves.
    ZeltoPrinterConfiguration moved = printer.configuration();
    moved.port = network.port() + 1;
    printer.save(moved);
    ASSERT_TRUE(waitFor([&] { return model().state().failure.has_value(); }));
    EXPECT_EQ(model().state().failure, QString::fromUtf8(ZeltoThermalSettingsModel::kConfigurationChanged));
    EXPECT_FALSE(printer.isBusy());
    EXPECT_EQ(network.connections(), 0);
    // Nothing was sent, so the next test print has no reason to ask about a possible duplicate.
    EXPECT_FALSE(model().state().priorTestMayHavePrinted);
}

TEST_F(ThermalSettingsTest, ATestThatMayHavePrintedIsRepeatedOnlyAfterAQuestion)
{
    printer.save(network.route());
    open();
    named<QPushButton>("thermal-usb-test")->click();
    ASSERT_TRUE(waitFor([&] { return model().state().outcome.has_value(); }));
    // Even a test that ended with an outcome sets this flag, because paper may have come out. It
    // is what makes the next print ask first.
    EXPECT_TRUE(model().state().priorTestMayHavePrinted);
    ASSERT_TRUE(network.waitForFinishedConnections(1));
    EXPECT_TRUE(printedRows(network.received()).contains(QStringLiteral("PRUEBA DE IMPRESIÓN")));

    // A different print from the first one, yet it still asks: the question depends on an earlier
    // send, not on which button is pressed.
    named<QPushButton>("zelto-printer-print-width-guide")->click();
    QMessageBox* question = pane->repeatConfirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("¿Volver a enviar la prueba?"));
    // The send button carries the name of the print being held back, so the user sees what will go
    // out.
    auto* send = question->findChild<QPushButton*>(QStringLiteral("zelto-printer-repeat-send"));
    EXPECT_EQ(send->text(), QStringLiteral("Imprimir guía de ancho"));
    question->reject();
    // Lets the closing of the question reach the model, which then forgets the pending print. The
    // connection count stays at 1, so refusing sent nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(model().state().repeatTest, std::nullopt);
    EXPECT_EQ(network.connections(), 1);

    named<QPushButton>("zelto-printer-print-width-guide")->click();
    pane->repeatConfirmation()->findChild<QPushButton*>(QStringLiteral("zelto-printer-repeat-send"))->click();
    // Waits for both ends: the loopback side has finished the second connection and the printer
    // object is idle again.
    ASSERT_TRUE(waitFor([&] { return network.finishedConnections() == 2 && !printer.isBusy(); }));
    EXPECT_TRUE(printedRows(network.received()).filter(QStringLiteral("Área imprimible")).size() == 1);
}

TEST_F(ThermalSettingsTest, TheWindowsProfileSetsTheTicketCommandsOnly)
{
    open();
    // A row gives the line and the code page expected on it. Seven data bits carry only values 0
    // to 127, so that serial line falls back to ASCII and selects no code page. The network row
    // also holds 7 data bits, yet expects CP858, because that setting matters only on the serial
    // route.
    struct Case {
        const char* name;
        Route route;
        int64_t dataBits;
        ZeltoThermalProfile::CodePage codePage;
        bool selects;
    };
    const Case cases[] = {
        {"7-bit serial line", Route::serial, 7, ZeltoThermalProfile::CodePage::ascii, false},
        {"8-bit serial line", Route::serial, 8, ZeltoThermalProfile::CodePage::cp858, true},
        {"network", Route::tcp, 7, ZeltoThermalProfile::CodePage::cp858, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoPrinterConfiguration draft = model().state().draft;
        draft.route = c.route;
        draft.serial.dataBits = c.dataBits;
        // Resets the profile for each row, so what the previous row applied cannot make this one
        // pass.
        draft.thermal = ZeltoThermalProfile::legacy();
        // Marker values with opposite fates: the 42 columns must survive the profile, while the
        // code page index of 7 must be cleared.
        draft.thermal.columns = 42;
        draft.thermal.codePageIndex = 7;
        model().setDraft(draft);
        model().applyWindowsProfile();
        const ZeltoThermalProfile& profile = model().state().draft.thermal;
        EXPECT_EQ(profile.codePage, c.codePage);
        EXPECT_EQ(profile.selectCodePage, c.selects);
        EXPECT_EQ(profile.codePageIndex, std::nullopt);
        EXPECT_TRUE(profile.setPrintArea);
        EXPECT_EQ(profile.cut, ZeltoThermalProfile::Cut::full);
        EXPECT_EQ(profile.feedLines, 3);
        EXPECT_EQ(profile.rollWidthMM, 58);
        EXPECT_EQ(profile.columns, 42);
        EXPECT_EQ(model().state().draft.route, c.route);
    }
}

TEST_F(ThermalSettingsTest, AFailedLookupKeepsTheListItFoundBefore)
{
    int calls = 0;
    ZeltoThermalSettingsModel::Lookups lookups;
    // Succeeds on the first call and throws from the second on, so opening the pane finds a port
    // and pressing refresh fails. The explicit return type is needed for the braced list to become
    // a vector.
    lookups.serial = [&calls]() -> std::vector<ZeltoThermalSerial::Port> {
        if (++calls == 1)
            return {ZeltoThermalSerial::Port{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("ttyUSB0"),
                                             ZeltoThermalSerial::Port::Kind::usb}};
        throw ZeltoError::invalid(QStringLiteral("No se pudieron listar los puertos."));
    };
    ZeltoPrinterConfiguration saved;
    saved.route = Route::serial;
    saved.serialID = QStringLiteral("/dev/ttyUSB0");
    saved.escPOSConfirmed = true;
    printer.save(saved);
    open(lookups);
    // The first lookup must have delivered its port before refresh is pressed, or there would be
    // no earlier list to keep.
    ASSERT_TRUE(waitFor([&] { return !model().state().serial.empty(); }));
    named<QPushButton>("zelto-printer-refresh")->click();
    ASSERT_TRUE(waitFor([&] { return model().state().discoveryFailure.has_value(); }));
    EXPECT_EQ(model().state().discoveryFailure, QStringLiteral("No se pudieron listar los puertos."));
    EXPECT_TRUE(visible("zelto-printer-discovery-failure"));
    // The failure is shown next to the old result: the one port is still listed and can still be
    // chosen.
    EXPECT_EQ(model().state().serial.size(), 1u);
}

TEST_F(ThermalSettingsTest, EachGuidePreviewIsANewSheet)
{
    open();
    ZeltoPrinterConfiguration draft = model().state().draft;
    // Thermal paper makes the preview button available whichever route the draft starts on.
    draft.paper = ZeltoReceiptPaper::thermal;
    model().setDraft(draft);
    named<QPushButton>("zelto-printer-preview-width-guide")->click();
    QDialog* first = pane->widthGuideSheet();
    ASSERT_NE(first, nullptr);
    const QUuid firstID = model().state().widthGuide->id;
    // Pressed again with the first sheet still open. The new identifier shows that the guide was
    // made afresh and the old sheet was not merely raised.
    named<QPushButton>("zelto-printer-preview-width-guide")->click();
    ASSERT_NE(pane->widthGuideSheet(), nullptr);
    EXPECT_NE(model().state().widthGuide->id, firstID);
    // Closing the sheet has to clear the guide in the model as well; the events are processed so
    // that this has happened before the checks.
    pane->widthGuideSheet()->findChild<QPushButton*>(QStringLiteral("zelto-printer-width-guide-close"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().state().widthGuide, std::nullopt);
    EXPECT_EQ(pane->widthGuideSheet(), nullptr);

    // A width that does not read shows why and opens nothing.
    retype(named<QLineEdit>("zelto-printer-printable-width"), QStringLiteral("abc"));
    named<QPushButton>("zelto-printer-preview-width-guide")->click();
    EXPECT_EQ(model().state().failure, QString::fromUtf8(ZeltoThermalSettingsModel::kPrintableWidthRefused));
    EXPECT_EQ(pane->widthGuideSheet(), nullptr);
}

TEST_F(ThermalSettingsTest, EachProfileAndSerialPickerOpensOnItsChoicesAndPicksEveryOne)
{
    // A string view carries its length and need not end in a null character, so the size is passed
    // along with the pointer.
    const auto text = [](std::string_view raw) { return QString::fromLatin1(raw.data(), qsizetype(raw.size())); };
    // Ties a picker to the draft field behind it. Titles and values run in parallel: for parity,
    // row 1 is shown as "Par" and must store "even".
    struct Case {
        const char* name;
        QStringList titles;
        // The draft's field each row stands for, as text.
        QStringList values;
        // Reads the field back as text, which lets numbers and enumerations share one comparison
        // with values.
        std::function<QString(const ZeltoPrinterConfiguration&)> read;
    };
    const QStringList rates{QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
                            QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400"),
                            QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("230400")};
    const std::vector<Case> cases{
        {"zelto-printer-code-page",
         {QStringLiteral("ASCII"), QStringLiteral("CP850"), QStringLiteral("CP858")},
         {QStringLiteral("ascii"), QStringLiteral("cp850"), QStringLiteral("cp858")},
         [&](const ZeltoPrinterConfiguration& d) { return text(rawValue(d.thermal.codePage)); }},
        {"zelto-printer-cut",
         {QStringLiteral("Sin corte"), QStringLiteral("Completo"), QStringLiteral("Parcial")},
         {QStringLiteral("none"), QStringLiteral("full"), QStringLiteral("partial")},
         [&](const ZeltoPrinterConfiguration& d) { return text(rawValue(d.thermal.cut)); }},
        {"zelto-printer-baud-rate", rates, rates,
         [](const ZeltoPrinterConfiguration& d) { return QString::number(d.serial.baudRate); }},
        {"zelto-printer-data-bits",
         {QStringLiteral("7"), QStringLiteral("8")},
         {QStringLiteral("7"), QStringLiteral("8")},
         [](const ZeltoPrinterConfiguration& d) { return QString::number(d.serial.dataBits); }},
        {"zelto-printer-stop-bits",
         {QStringLiteral("1"), QStringLiteral("2")},
         {QStringLiteral("1"), QStringLiteral("2")},
         [](const ZeltoPrinterConfiguration& d) { return QString::number(d.serial.stopBits); }},
        {"zelto-printer-parity",
         {QStringLiteral("Ninguna"), QStringLiteral("Par"), QStringLiteral("Impar")},
         {QStringLiteral("none"), QStringLiteral("even"), QStringLiteral("odd")},
         [&](const ZeltoPrinterConfiguration& d) { return text(rawValue(d.serial.parity)); }},
        {"zelto-printer-flow-control",
         {QStringLiteral("Ninguno"), QStringLiteral("RTS/CTS"), QStringLiteral("XON/XOFF")},
         {QStringLiteral("none"), QStringLiteral("hardware"), QStringLiteral("software")},
         [&](const ZeltoPrinterConfiguration& d) { return text(rawValue(d.serial.flowControl)); }},
    };
    open();
    ZeltoPrinterConfiguration draft = model().state().draft;
    draft.route = Route::serial;
    model().setDraft(draft);
    // These two buttons unfold the sections that hold the pickers, and the serial section needs
    // the serial route set above. Without them the visibility check in the loop would fail.
    named<QToolButton>("zelto-printer-profile")->click();
    named<QToolButton>("zelto-printer-serial-settings")->click();
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* picker = named<QComboBox>(c.name);
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->isVisibleTo(pane.get()));
        // What the draft holds is what the picker shows.
        EXPECT_EQ(picker->currentIndex(), c.values.indexOf(c.read(model().state().draft)));
        // The choices are made in order and stay in the draft, so a picker is left on its last row
        // when the next one is tested.
        for (qsizetype row = 0; row < c.titles.size(); ++row) {
            picker->showPopup();
            QAbstractItemView* list = picker->view();
            ASSERT_TRUE(list->isVisible());
            EXPECT_EQ(items(picker), c.titles);
            // Moving the current row in the popup only highlights it; the Return key is what
            // commits the choice and closes the list. This follows the user's path, which
            // setCurrentIndex on the picker itself would bypass.
            list->setCurrentIndex(list->model()->index(int(row), 0));
            QTest::keyClick(list, Qt::Key_Return);
            EXPECT_FALSE(list->isVisible());
            EXPECT_EQ(c.read(model().state().draft), c.values[row]);
            // The refresh the choice causes keeps the list and the choice.
            EXPECT_EQ(picker->currentText(), c.titles[row]);
            EXPECT_EQ(items(picker), c.titles);
        }
    }
}
