#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/workspace/ZeltoConnectedCodeScan.h"
#include "entry/ZeltoCameraDevices.h"

class QLineEdit;
class QToolButton;
class ZeltoScanQuantityControl;

// The catalog's code row: the code field (a keyboard-wedge scanner's Return
// submits it), the look-up button, the per-scan quantity and the camera
// button. Each ends in one scan (ZeltoConnectedCodeScan) while the catalog
// is idle; the catalog's busy flag, results and notice stay the catalog's,
// reached through the row's inputs.
class ZeltoConnectedCodeRow final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ZeltoConnectedCodeScan::Steps steps;
        // The catalog's one busy flag, shared with its other loads.
        std::function<bool()> isBusy;
        std::function<void(bool)> setBusy;
        // The article found by the last scan (none: the whole page again).
        std::function<void(const std::optional<ZeltoConnectedProduct>&)> showLookup;
        std::function<void(const std::optional<QString>&)> showNotice;
    };

    explicit ZeltoConnectedCodeRow(Inputs inputs, QWidget* parent = nullptr);

    QString code() const;
    int64_t scanQuantity() const { return m_scanQuantity; }
    // The keyboard to the code field, where a USB reader types; once the
    // row shows, when it is out of sight yet (the catalog still loading).
    void focusCode();
    // The catalog's busy flag changed: the buttons follow it.
    void busyChanged();
    // A code the camera scanner read: it replaces what was typed and is
    // looked up at once.
    void onScan(const QString& text);
    // What the camera scanner sheet is made with (the system's unless set).
    void setCameraDevices(ZeltoCameraDevices devices) { m_cameraDevices = std::move(devices); }
    // Starts a scan of the field's code; ignored while the catalog is busy
    // or the field is blank.
    static QCoro::Task<> scan(QPointer<ZeltoConnectedCodeRow> self);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setScanQuantity(int64_t quantity);

    Inputs m_inputs;
    int64_t m_scanQuantity = 1;
    bool m_focusWhenShown = false;
    QLineEdit* m_code = nullptr;
    QToolButton* m_lookUp = nullptr;
    ZeltoScanQuantityControl* m_quantity = nullptr;
    QToolButton* m_camera = nullptr;
    ZeltoCameraDevices m_cameraDevices = ZeltoCameraDevices::system();
};
