#pragma once

#include <optional>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "printing/ZeltoThermalSettingsModel.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The "Tickets e impresora" pane: how receipts reach a printer, the receipt
// printer's destination, paper and ticket profile, the connection check,
// the test pages and the last send. It edits a draft and saves only on
// "Guardar"; while the printer sends, nothing in it can be changed.
class ZeltoThermalSettings final : public QWidget {
    Q_OBJECT

public:
    // The settings window's pane over the program's printer.
    explicit ZeltoThermalSettings(ZeltoThermalPrinter& printer, QWidget* parent = nullptr);
    // The same with destinations found elsewhere (tests).
    ZeltoThermalSettings(ZeltoThermalPrinter& printer, ZeltoThermalSettingsModel::Lookups lookups,
                         QWidget* parent = nullptr);
    ~ZeltoThermalSettings() override;

    ZeltoThermalSettingsModel& model() { return *m_model; }
    // The width-guide sheet while it is shown.
    QDialog* widthGuideSheet() const { return m_guideSheet; }
    // The repeat confirmation while it is shown.
    QMessageBox* repeatConfirmation() const { return m_repeatBox; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Route = ZeltoPrinterConfiguration::Route;

    void build();
    QWidget* buildConnection();
    QWidget* buildPaper();
    QWidget* buildProfile();
    QWidget* buildSerial();
    QWidget* buildActions();
    QWidget* buildLastDispatch();
    void edit(const std::function<void(ZeltoPrinterConfiguration&)>& change);
    void startDiscovery();
    void refresh();
    void refreshDestinations();
    void refreshPaper();
    void refreshProfile();
    void refreshSerial();
    void refreshActions();
    void refreshLastDispatch();
    void presentRepeat();
    void presentWidthGuide();

    ZeltoThermalSettingsModel* m_model;
    bool m_loaded = false;
    bool m_refreshing = false;
    std::optional<Route> m_discoveredRoute;
    std::optional<QUuid> m_shownGuide;
    QPointer<QDialog> m_guideSheet;
    QPointer<QMessageBox> m_repeatBox;

    QWidget* m_content = nullptr;
    // Connection.
    QComboBox* m_route = nullptr;
    QFormLayout* m_connection = nullptr;
    QLabel* m_defaultPrinter = nullptr;
    QLabel* m_driver = nullptr;
    QLabel* m_installed = nullptr;
    QLabel* m_systemHint = nullptr;
    QComboBox* m_queue = nullptr;
    QLabel* m_rawHint = nullptr;
    QComboBox* m_usbDevice = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QComboBox* m_serialPort = nullptr;
    QPushButton* m_refresh = nullptr;
    QToolButton* m_serialToggle = nullptr;
    QWidget* m_serialGroup = nullptr;
    QCheckBox* m_escPOS = nullptr;
    QCheckBox* m_automatic = nullptr;
    QLabel* m_discoveryFailure = nullptr;
    // Paper.
    QGroupBox* m_paperSection = nullptr;
    QFormLayout* m_paperForm = nullptr;
    QComboBox* m_paper = nullptr;
    QComboBox* m_roll = nullptr;
    QLineEdit* m_rollWidth = nullptr;
    QLineEdit* m_printableWidth = nullptr;
    QSpinBox* m_columns = nullptr;
    QLabel* m_effective = nullptr;
    QLabel* m_firmwareNote = nullptr;
    QPushButton* m_previewGuide = nullptr;
    QPushButton* m_printGuide = nullptr;
    // ESC/POS profile.
    QWidget* m_profileSection = nullptr;
    QToolButton* m_profileToggle = nullptr;
    QWidget* m_profileGroup = nullptr;
    QFormLayout* m_profileForm = nullptr;
    QComboBox* m_codePage = nullptr;
    QCheckBox* m_selectCodePage = nullptr;
    QCheckBox* m_manualIndex = nullptr;
    QSpinBox* m_codePageIndex = nullptr;
    QCheckBox* m_printArea = nullptr;
    QComboBox* m_cut = nullptr;
    QSpinBox* m_feed = nullptr;
    QLabel* m_feedLabel = nullptr;
    // Serial line.
    QComboBox* m_baud = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_stopBits = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_flow = nullptr;
    // Actions and the last send.
    QPushButton* m_check = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_outcome = nullptr;
    QGroupBox* m_lastSection = nullptr;
    QFormLayout* m_lastForm = nullptr;
    QLabel* m_lastDate = nullptr;
    QLabel* m_lastRoute = nullptr;
    QLabel* m_lastTarget = nullptr;
    QLabel* m_lastMessage = nullptr;
};
