#pragma once

#include <functional>

#include <QDialog>

#include "entry/ZeltoCameraDevices.h"
#include "entry/camera/ZeltoCameraScannerModel.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class ZeltoCameraPreview;

// The sheet that reads one product code with the camera, hands it to the
// host and closes. It touches the camera only when asked to, and however it
// closes, the camera stops with it. `onScan` runs at most once, on the main
// thread, just before the sheet closes itself.
class ZeltoCameraScanner final : public QDialog {
    Q_OBJECT

public:
    using OnScan = std::function<void(const QString& code)>;

    ZeltoCameraScanner(OnScan onScan, const ZeltoCameraDevices& devices, QWidget* parent = nullptr);

    const ZeltoCameraScannerModel& model() const { return *m_model; }

protected:
    void done(int result) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void activate();

    OnScan m_onScan;
    ZeltoCameraScannerModel* m_model;
    QStackedLayout* m_area;
    ZeltoCameraPreview* m_preview;
    QWidget* m_spinner;
    QWidget* m_symbol;
    QLabel* m_status;
    QPushButton* m_stop;
    QPushButton* m_activate;
};
