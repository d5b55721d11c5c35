/*
 * Keeps the editable state behind the receipt printer settings: a draft configuration, the two
 * width texts as typed, the lists found for each kind of connection, and the results of the last
 * action. State changes go through update() and replace(), which signal changed() when something
 * differs. Loading copies the printer's saved configuration into the draft, resolvedDraft() joins
 * the draft with the typed widths, and save() hands the result to the printer and loads it back.
 * Test pages use the saved configuration, so they are refused while the draft differs from it.
 * Lookups, checks and sends that wait are coroutines, which write back only if the model still
 * exists.
 */
#include "printing/ZeltoThermalSettingsModel.h"

#include <algorithm>

#include <QPdfDocument>
#include <QTimer>

#include "domain/ZeltoError.h"
#include "printing/ZeltoPaperWidthInput.h"
#include "printing/ZeltoReceiptPDF.h"
#include "printing/ZeltoSystemPrint.h"
#include "printing/ZeltoThermalQueue.h"
#include "printing/ZeltoThermalTicket.h"
#include "printing/ZeltoThermalWorker.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

using ZeltoOperationWidgets::failureText;
using Route = ZeltoPrinterConfiguration::Route;

// Fills only the lookups left empty, so a caller can replace one and keep the system's for the
// rest. It runs in the constructor's initializer, so discover() can call any of them without
// testing for null.
ZeltoThermalSettingsModel::Lookups withSystemLookups(ZeltoThermalSettingsModel::Lookups lookups)
{
    if (!lookups.queues)
        lookups.queues = [] { return ZeltoThermalQueue::names(); };
    if (!lookups.usb)
        lookups.usb = [] { return ZeltoThermalUSB::printers(); };
    if (!lookups.serial)
        lookups.serial = [] { return ZeltoThermalSerial::listPorts(); };
    if (!lookups.installed)
        lookups.installed = [] { return ZeltoSystemPrint::installedPrinters(); };
    return lookups;
}

}  // namespace

ZeltoThermalSettingsModel::ZeltoThermalSettingsModel(ZeltoThermalPrinter& printer, Lookups lookups, QObject* parent)
    : QObject(parent), m_printer(printer), m_lookups(withSystemLookups(std::move(lookups)))
{
}

ZeltoThermalSettingsModel::~ZeltoThermalSettingsModel() = default;

QString ZeltoThermalSettingsModel::buttonTitle(PrintTest test)
{
    return test == PrintTest::sample ? QStringLiteral("Imprimir prueba") : QStringLiteral("Imprimir guía de ancho");
}

// An equal state is dropped without a signal, so a listener that writes the same value back while
// handling changed() does not start a loop. The state is assigned before the signal, so listeners
// read the new one.
void ZeltoThermalSettingsModel::replace(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

// The change works on a copy: if it throws, the state stays as it was, and setting several fields
// in one call gives a single signal. Do not call update() from inside a change, because the outer
// copy was taken earlier and would overwrite the inner result.
void ZeltoThermalSettingsModel::update(const std::function<void(State&)>& change)
{
    State next = m_state;
    change(next);
    replace(std::move(next));
}

ZeltoPrinterConfiguration ZeltoThermalSettingsModel::resolvedDraft() const
{
    ZeltoPrinterConfiguration resolved = m_state.draft;
    const std::optional<double> roll = ZeltoPaperWidthInput::parse(m_state.rollWidthInput);
    if (!roll)
        throw ZeltoError::invalid(QString::fromUtf8(kRollWidthRefused));
    resolved.thermal.rollWidthMM = *roll;
    // Blank is a valid choice here and clears the optional width, while other text must parse. The
    // roll width has no such exemption.
    if (m_state.printableWidthInput.trimmed().isEmpty()) {
        resolved.thermal.printableWidthMM.reset();
    } else {
        const std::optional<double> printable = ZeltoPaperWidthInput::parse(m_state.printableWidthInput);
        if (!printable)
            throw ZeltoError::invalid(QString::fromUtf8(kPrintableWidthRefused));
        resolved.thermal.printableWidthMM = *printable;
    }
    return resolved;
}

// Width text that is refused counts as a change, since it cannot match anything saved. This also
// keeps printTest() from running while a width is unreadable.
bool ZeltoThermalSettingsModel::hasChanges() const
{
    try {
        return resolvedDraft() != m_printer.configuration();
    } catch (const ZeltoError&) {
        return true;
    }
}

void ZeltoThermalSettingsModel::setDraft(const ZeltoPrinterConfiguration& draft)
{
    const ZeltoPrinterConfiguration& saved = m_printer.configuration();
    const ZeltoPrinterConfiguration& before = m_state.draft;
    ZeltoPrinterConfiguration next = draft;
    // The legacy flag goes with the device it was set for, so picking another one drops it.
    // Clearing the device leaves the flag alone.
    if (next.usbID != before.usbID && !next.usbID.isEmpty())
        next.legacyCLA58 = false;
    const bool routeChanged = next.route != before.route;
    const bool targetChanged = next.targetKey() != before.targetKey();
    // A confirmation holds for one destination. With queue A saved and confirmed, moving to queue
    // B clears it; ticking it again on B stays, because that edit changes neither route nor
    // target. Going back to A does not clear the flag, but does not restore it either.
    if ((routeChanged || targetChanged) && (next.route != saved.route || next.targetKey() != saved.targetKey()))
        next.escPOSConfirmed = false;
    update([&](State& state) { state.draft = next; });
}

void ZeltoThermalSettingsModel::setRollWidthInput(const QString& text)
{
    update([&](State& state) { state.rollWidthInput = text; });
}

void ZeltoThermalSettingsModel::setPrintableWidthInput(const QString& text)
{
    update([&](State& state) { state.printableWidthInput = text; });
}

void ZeltoThermalSettingsModel::loadSavedConfiguration()
{
    const ZeltoPrinterConfiguration saved = m_printer.configuration();
    update([&](State& state) {
        state.draft = saved;
        state.rollWidthInput = ZeltoPaperWidthInput::editable(saved.thermal.rollWidthMM);
        // The texts must be refilled along with the draft, because resolvedDraft() takes the
        // widths from them and ignores the draft's own numbers.
        state.printableWidthInput =
            saved.thermal.printableWidthMM ? ZeltoPaperWidthInput::editable(*saved.thermal.printableWidthMM) : QString();
    });
}

// On failure the draft and texts stay as typed and only the message is set. On success the last
// outcome is cleared, but priorTestMayHavePrinted is kept, so a repeated test still asks first.
void ZeltoThermalSettingsModel::save()
{
    try {
        m_printer.save(resolvedDraft());
    } catch (const std::exception& error) {
        update([&](State& state) { state.failure = failureText(error); });
        return;
    }
    loadSavedConfiguration();
    update([](State& state) {
        state.failure.reset();
        state.outcome.reset();
    });
}

QCoro::Task<> ZeltoThermalSettingsModel::discover()
{
    // Numbers each lookup so that a late failure can be recognized: if a USB lookup is 1 and a
    // serial one then starts as 2, an error from 1 is dropped. Results are stored regardless,
    // since each route has its own list.
    const uint64_t generation = ++m_discovery;
    const Route route = m_state.draft.route;
    update([](State& state) { state.discoveryFailure.reset(); });
    QPointer<ZeltoThermalSettingsModel> self(this);
    // Copied into the coroutine, because the model may be gone after a wait; from there on only
    // locals and the guarded pointer are used.
    const Lookups lookups = m_lookups;
    try {
        switch (route) {
        case Route::system: {
            QStringList installed = lookups.installed();
            // Plain QString order compares character codes, so "Oficina" comes before "caja".
            std::sort(installed.begin(), installed.end());
            update([&](State& state) { state.installed = installed; });
            break;
        }
        case Route::raw: {
            QCoro::Task<QStringList> lookup = ZeltoThermalWorker::run<QStringList>(lookups.queues);
            const QStringList queues = co_await lookup;
            if (self)
                self->update([&](State& state) { state.queues = queues; });
            break;
        }
        case Route::usb: {
            QCoro::Task<std::vector<ZeltoThermalUSB::Printer>> lookup =
                ZeltoThermalWorker::run<std::vector<ZeltoThermalUSB::Printer>>(lookups.usb);
            const std::vector<ZeltoThermalUSB::Printer> printers = co_await lookup;
            if (self)
                self->update([&](State& state) { state.usb = printers; });
            break;
        }
        case Route::serial: {
            QCoro::Task<std::vector<ZeltoThermalSerial::Port>> lookup =
                ZeltoThermalWorker::run<std::vector<ZeltoThermalSerial::Port>>(lookups.serial);
            const std::vector<ZeltoThermalSerial::Port> ports = co_await lookup;
            if (self)
                self->update([&](State& state) { state.serial = ports; });
            break;
        }
        case Route::tcp:
            break;
        }
    } catch (const std::exception& error) {
        // A lookup overtaken by another, or by the pane's end, says nothing.
        const QString message = failureText(error);
        if (self && self->m_discovery == generation)
            self->update([&](State& state) { state.discoveryFailure = message; });
    }
}

void ZeltoThermalSettingsModel::verify()
{
    // The returned task can be dropped, because a QCoro coroutine starts at once and runs on
    // without it.
    checkConnection(this);
}

// The model must exist on entry; it is tested again only after the wait. The previous outcome
// stays visible until the new one arrives.
QCoro::Task<> ZeltoThermalSettingsModel::checkConnection(QPointer<ZeltoThermalSettingsModel> model)
{
    model->update([](State& state) { state.failure.reset(); });
    QCoro::Task<Outcome> checking = model->m_printer.verifyConnection();
    const Outcome outcome = co_await checking;
    if (model)
        model->update([&](State& state) { state.outcome = outcome; });
}

void ZeltoThermalSettingsModel::requestTest(PrintTest test)
{
    if (m_state.priorTestMayHavePrinted) {
        // Nothing is sent yet: the test is parked until confirmRepeat() prints it or
        // dismissRepeat() forgets it.
        update([&](State& state) { state.repeatTest = test; });
        return;
    }
    printTest(test);
}

void ZeltoThermalSettingsModel::confirmRepeat()
{
    // Read before the reset, which empties it. A second confirmation then finds no test and prints
    // nothing.
    const std::optional<PrintTest> test = m_state.repeatTest;
    update([](State& state) { state.repeatTest.reset(); });
    if (test)
        printTest(*test);
}

void ZeltoThermalSettingsModel::dismissRepeat()
{
    update([](State& state) { state.repeatTest.reset(); });
}

void ZeltoThermalSettingsModel::printTest(PrintTest test)
{
    if (hasChanges())
        return;
    update([](State& state) { state.failure.reset(); });
    const ZeltoPrinterConfiguration copy = m_printer.configuration();
    if (copy.route != Route::system) {
        // Sent from the event loop, after whatever is already waiting there:
        // a save that comes first stops it.
        QTimer::singleShot(0, this, [self = QPointer<ZeltoThermalSettingsModel>(this), copy, test] {
            if (self)
                sendTest(self, copy, test);
        });
        return;
    }
    // The width guide prints only on a receipt printer; here it is previewed.
    if (test != PrintTest::sample)
        return;
    // This path records no outcome and leaves priorTestMayHavePrinted untouched, so system prints
    // never lead to the repeat question.
    try {
        ZeltoSystemPrint::run(ZeltoReceiptPDF::test(copy.paper, copy.thermal));
    } catch (const std::exception& error) {
        update([&](State& state) { state.failure = failureText(error); });
    }
}

QCoro::Task<> ZeltoThermalSettingsModel::sendTest(QPointer<ZeltoThermalSettingsModel> model,
                                                  ZeltoPrinterConfiguration copy, PrintTest test)
{
    QByteArray ticket;
    try {
        // The copy was taken when the test was requested. A difference now means the ticket would
        // no longer match the printer's settings, so it ends as a failure before anything is sent.
        if (model->m_printer.configuration() != copy)
            throw ZeltoError::invalid(QString::fromUtf8(kConfigurationChanged));
        ticket = ZeltoThermalTicket::test(copy.thermal, test == PrintTest::widthGuide);
    } catch (const std::exception& error) {
        model->update([&](State& state) { state.failure = failureText(error); });
        co_return;
    }
    QCoro::Task<Outcome> sending = model->m_printer.send(std::move(ticket));
    const Outcome outcome = co_await sending;
    if (model)
        model->update([&](State& state) {
            state.outcome = outcome;
            // Follows the latest test sent: one that surely printed nothing lets the next go out
            // without asking.
            state.priorTestMayHavePrinted = outcome.mayHavePrinted;
        });
}

void ZeltoThermalSettingsModel::previewWidthGuide()
{
    try {
        // Uses the draft, so widths can be previewed before they are saved, unlike a printed test.
        const ZeltoPrinterConfiguration resolved = resolvedDraft();
        std::shared_ptr<QPdfDocument> document = ZeltoSystemPrint::open(ZeltoReceiptPDF::widthGuide(resolved.thermal));
        if (!document)
            throw ZeltoError::invalid(QStringLiteral("No se pudo abrir la guía de ancho."));
        update([&](State& state) {
            state.failure.reset();
            // A new id marks each preview as a separate guide, even when the widths are the same.
            state.widthGuide = WidthGuide{QUuid::createUuid(), std::move(document)};
        });
    } catch (const std::exception& error) {
        update([&](State& state) { state.failure = failureText(error); });
    }
}

void ZeltoThermalSettingsModel::closeWidthGuide()
{
    update([](State& state) { state.widthGuide.reset(); });
}

void ZeltoThermalSettingsModel::applyWindowsProfile()
{
    update([](State& state) {
        ZeltoThermalProfile profile = state.draft.thermal;
        // Seven data bits carry codes up to 127 only, while CP858 puts accented letters and the
        // euro sign (213) above that. Such a line therefore gets ASCII and no code page selection.
        const bool sevenBitSerial = state.draft.route == Route::serial && state.draft.serial.dataBits == 7;
        profile.codePage = sevenBitSerial ? ZeltoThermalProfile::CodePage::ascii : ZeltoThermalProfile::CodePage::cp858;
        profile.selectCodePage = !sevenBitSerial;
        profile.codePageIndex.reset();
        profile.setPrintArea = true;
        profile.cut = ZeltoThermalProfile::Cut::full;
        profile.feedLines = 3;
        // Starting from the current profile keeps the fields not set here. Only the draft changes;
        // save() is still needed.
        state.draft.thermal = profile;
    });
}
