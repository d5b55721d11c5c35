#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "printing/ZeltoPrinterConfiguration.h"
#include "printing/ZeltoThermalPrinter.h"
#include "printing/ZeltoThermalSerial.h"
#include "printing/ZeltoThermalUSB.h"

class QPdfDocument;

// What the printer settings pane edits and does: a draft of the printer's
// configuration with the two widths as typed, checked against the saved one,
// saved only through the printer; the destinations each route can use; the
// connection check, the test pages and the width guide. Tests always use the
// saved configuration, and a save made between pressing a test and its send
// stops the send. Device lookups run off the main thread; an answer that
// comes after the pane is gone changes nothing.
class ZeltoThermalSettingsModel final : public QObject {
    Q_OBJECT

public:
    using Route = ZeltoPrinterConfiguration::Route;
    using Outcome = ZeltoThermalPrinter::Outcome;

    enum class PrintTest { sample, widthGuide };

    // A width-guide document to show; each preview is a new one.
    struct WidthGuide {
        QUuid id;
        std::shared_ptr<QPdfDocument> document;

        bool operator==(const WidthGuide& other) const { return id == other.id; }
    };

    struct State {
        ZeltoPrinterConfiguration draft;
        QString rollWidthInput;
        QString printableWidthInput;
        std::optional<Outcome> outcome;
        std::optional<QString> failure;
        std::optional<QString> discoveryFailure;
        bool priorTestMayHavePrinted = false;
        std::optional<PrintTest> repeatTest;
        std::optional<WidthGuide> widthGuide;
        std::vector<ZeltoThermalUSB::Printer> usb;
        std::vector<ZeltoThermalSerial::Port> serial;
        QStringList queues;
        // The printers installed in the system, sorted.
        QStringList installed;

        bool operator==(const State&) const = default;
    };

    // Where the destinations are found; empty members mean the system's.
    // The first three run on a worker thread.
    struct Lookups {
        std::function<QStringList()> queues;
        std::function<std::vector<ZeltoThermalUSB::Printer>()> usb;
        std::function<std::vector<ZeltoThermalSerial::Port>()> serial;
        std::function<QStringList()> installed;
    };

    static constexpr const char* kRollWidthRefused = "Escribe el ancho del rollo en milímetros, por ejemplo 57.5 o 57,5.";
    static constexpr const char* kPrintableWidthRefused =
        "Escribe el área imprimible en milímetros o deja el campo vacío.";
    static constexpr const char* kConfigurationChanged = "La configuración cambió. Revisa el destino antes de imprimir.";

    explicit ZeltoThermalSettingsModel(ZeltoThermalPrinter& printer, Lookups lookups = {},
                                       QObject* parent = nullptr);
    ~ZeltoThermalSettingsModel() override;

    const State& state() const { return m_state; }
    ZeltoThermalPrinter& printer() const { return m_printer; }

    // "Imprimir prueba" or "Imprimir guía de ancho".
    static QString buttonTitle(PrintTest test);

    // The draft with the typed widths applied; throws the width's message.
    ZeltoPrinterConfiguration resolvedDraft() const;
    // Something to save, or a width that does not read.
    bool hasChanges() const;

    // The draft as the controls changed it. A route or destination other
    // than the saved ones must be confirmed again as ESC/POS, and choosing a
    // USB printer ends the carried-over setup.
    void setDraft(const ZeltoPrinterConfiguration& draft);
    void setRollWidthInput(const QString& text);
    void setPrintableWidthInput(const QString& text);

    void loadSavedConfiguration();
    void save();
    // Finds the destinations of the draft's route; a later call supersedes an
    // earlier one, whose list still counts but whose failure does not.
    QCoro::Task<> discover();
    void verify();
    // Asks before repeating a test that may have printed.
    void requestTest(PrintTest test);
    void printTest(PrintTest test);
    // The repeat confirmation answered: the test, or nothing.
    void confirmRepeat();
    void dismissRepeat();
    void previewWidthGuide();
    void closeWidthGuide();
    void applyWindowsProfile();

Q_SIGNALS:
    void changed();

private:
    void replace(State state);
    void update(const std::function<void(State&)>& change);
    static QCoro::Task<> sendTest(QPointer<ZeltoThermalSettingsModel> model, ZeltoPrinterConfiguration copy,
                                  PrintTest test);
    static QCoro::Task<> checkConnection(QPointer<ZeltoThermalSettingsModel> model);

    ZeltoThermalPrinter& m_printer;
    Lookups m_lookups;
    State m_state;
    uint64_t m_discovery = 0;
};
